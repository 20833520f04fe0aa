#include "stage_runner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#if defined(_WIN32)
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace stagetest {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

[[maybe_unused]] std::string Native(const std::string& path) {
#if defined(_WIN32)
    std::string p = path;
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
#else
    return path;
#endif
}

std::string Quote(const std::string& arg) {
#if defined(_WIN32)
    return "\"" + arg + "\"";
#else
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
#endif
}

int Counter() {
    static int n = 0;
    return ++n;
}

}  // namespace

std::string StagePath() {
    std::string bin = Env("NYX_BIN");
    if (bin.empty()) return "";
#if defined(_WIN32)
    return Native(bin + "/nyx-stage.exe");
#else
    return bin + "/nyx-stage";
#endif
}

std::string FakePath(const char* stem) {
#if defined(_WIN32)
    return Native(std::string(FAKE_DIR) + "/" + stem + ".x32");
#else
    return std::string(FAKE_DIR) + "/" + stem + ".so";
#endif
}

std::string RealXtraPath(const char* name) {
#if defined(_WIN32)
    return Native(Env("NYX_BIN") + "/Xtras/" + name + ".x32");
#else
    return Env("NYX_BIN") + "/Xtras/" + name + ".so";
#endif
}

bool Exists(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return static_cast<bool>(f);
}

std::string TempPath(const std::string& name) {
    std::string dir = Env("TMPDIR");
    if (dir.empty()) dir = "/tmp";
#if defined(_WIN32)
    return Native(dir + "/nyx-stage-test-" + std::to_string(_getpid()) + "-" + name);
#else
    return dir + "/nyx-stage-test-" + std::to_string(getpid()) + "-" + name;
#endif
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

RunResult RunStage(const std::vector<std::string>& args, const std::string& script) {
    int n = Counter();
    std::string out = TempPath("out" + std::to_string(n)), err = TempPath("err" + std::to_string(n));
    std::string cmd = Quote(StagePath());
    for (const std::string& a : args) cmd += " " + Quote(a);
    std::string scriptPath;
    if (!script.empty()) {
        scriptPath = TempPath("script" + std::to_string(n) + ".ls");
        WriteFile(scriptPath, script);
        cmd += " " + Quote(scriptPath);
    }
    cmd += " >" + Quote(out) + " 2>" + Quote(err);
#if defined(_WIN32)
    cmd = "\"" + cmd + "\"";  // cmd.exe strips one pair of outer quotes
#endif
    int rc = std::system(cmd.c_str());
    RunResult r;
#if defined(_WIN32)
    r.status = rc;
#else
    r.status = (rc != -1 && WIFEXITED(rc)) ? WEXITSTATUS(rc) : -1;
#endif
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    if (!scriptPath.empty()) std::remove(scriptPath.c_str());
    return r;
}

}  // namespace stagetest
