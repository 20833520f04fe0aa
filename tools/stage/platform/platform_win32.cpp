#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stage/platform/platform.h"
#include "stage/platform/wine_linux.h"

namespace stage {

const char* PluginExtension() { return ".x32"; }

bool OpenModule(const std::string& path, Module* module, std::string* error) {
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE h = LoadLibraryA(path.c_str());
    DWORD e = GetLastError();
    SetErrorMode(oldMode);
    if (!h) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "LoadLibrary error %lu", static_cast<unsigned long>(e));
        *error = buf;
        return false;
    }
    module->handle = reinterpret_cast<void*>(h);
    return true;
}

void* FindExport(const Module& module, const char* name) {
    if (!module.handle) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module.handle), name));
}

void CloseModule(Module* module) {
    if (module->handle) FreeLibrary(reinterpret_cast<HMODULE>(module->handle));
    module->handle = nullptr;
}

std::string ExecutableDir() {
    char buf[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return ".";
    buf[n] = '\0';
    std::string p(buf);
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::vector<std::string> ListPluginFiles(const std::string& dir) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    std::string pattern = dir + "\\*" + PluginExtension();
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(dir + "\\" + fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

bool IsRegularFile(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string CanonicalPath(const std::string& path) {
    char buf[MAX_PATH + 1];
    DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, buf, nullptr);
    if (n == 0 || n >= MAX_PATH) return path;
    std::string p(buf, n);
    for (char& c : p) c = static_cast<char>(c == '/' ? '\\' : std::tolower(static_cast<unsigned char>(c)));
    return p;
}

std::string CommandLinePath(const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '/' || arg[1] == '/') return arg;
    std::string dos = WineDosPath(arg);
    return dos.empty() ? arg : dos;
}

void SetBinaryOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool SetEnv(const std::string& name, const std::string& value) {
    return SetEnvironmentVariableA(name.c_str(), value.c_str()) != 0 && _putenv_s(name.c_str(), value.c_str()) == 0;
}

namespace {

bool OnWindowsPath(const std::string& program) {
    char found[MAX_PATH + 1];
    DWORD n = SearchPathA(nullptr, program.c_str(), ".exe", MAX_PATH, found, nullptr);
    return n > 0 && n < MAX_PATH;
}

// The Linux program to run instead when Wine has no Windows one; "" if none.
std::string LinuxStandIn(const std::string& program) {
    return UnderWine() && !OnWindowsPath(program) ? WineLinuxProgram(program) : "";
}

}  // namespace

bool RunWithInput(const std::string& program, const std::string& input, bool* missing, std::string* error,
                  DoneCommand done) {
    *missing = false;
    std::string linux = done ? LinuxStandIn(program) : "";
    if (!linux.empty()) return RunWineLinuxProgram(linux, input, done, 30000, error);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
        *error = "cannot make a pipe";
        return false;
    }
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = readEnd;
    si.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::string commandLine = program;  // a fixed program name, never data
    BOOL ok = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(readEnd);
    if (!ok) {
        CloseHandle(writeEnd);
        *missing = true;
        *error = program + " not found";
        return false;
    }
    size_t off = 0;
    while (off < input.size()) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(input.size() - off, 65536));
        if (!WriteFile(writeEnd, input.data() + off, chunk, &n, nullptr) || n == 0) break;
        off += n;
    }
    CloseHandle(writeEnd);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (code != 0) {
        *error = program + " failed";
        return false;
    }
    return true;
}

std::string HelperFilePath(const std::string& program, const std::string& path) {
    if (LinuxStandIn(program).empty()) return path;
    std::string unix = WineUnixPath(path);
    return unix.empty() ? path : unix;
}

namespace {

// One argument as CreateProcess's command line parser reads it back:
// quoted, with backslashes before a quote (and at the end) doubled.
std::string QuoteArgument(const std::string& a) {
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + "\"";
}

}  // namespace

bool StartProgram(const std::string& path, const std::vector<std::string>& args, Child* child, std::string* error) {
    std::string commandLine = QuoteArgument(path);
    for (const std::string& a : args) commandLine += " " + QuoteArgument(a);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                        &si, &pi)) {
        *error = path + ": cannot start it (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // In a job that ends with the stage's last handle to it, so a stage that
    // is killed leaves no view behind holding its port. (Where jobs are not
    // available the child simply runs outside one.)
    if (HANDLE job = CreateJobObjectA(nullptr, nullptr)) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
            AssignProcessToJobObject(job, pi.hProcess)) {
            child->job = job;
        } else {
            CloseHandle(job);
        }
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    child->handle = pi.hProcess;
    return true;
}

void StopProgram(Child* child) {
    if (!child->handle) return;
    TerminateProcess(child->handle, 0);
    WaitForSingleObject(child->handle, 10000);
    CloseHandle(child->handle);
    child->handle = nullptr;
    if (child->job) CloseHandle(child->job);
    child->job = nullptr;
}

std::string ProgramFileName(const std::string& name) { return name + ".exe"; }

// A console, not only a character device: _isatty is true for NUL too.
bool StandardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace stage
