#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "stage/platform/platform.h"

extern char** environ;

namespace stage {

const char* PluginExtension() { return ".so"; }

bool OpenModule(const std::string& path, Module* module, std::string* error) {
    dlerror();
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        *error = e ? e : "dlopen failed";
        return false;
    }
    module->handle = h;
    return true;
}

void* FindExport(const Module& module, const char* name) { return module.handle ? dlsym(module.handle, name) : nullptr; }

void CloseModule(Module* module) {
    if (module->handle) dlclose(module->handle);
    module->handle = nullptr;
}

std::string ExecutableDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = '\0';
    std::string p(buf);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::vector<std::string> ListPluginFiles(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    const std::string ext = PluginExtension();
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
            std::string path = dir + "/" + name;
            if (IsRegularFile(path)) out.push_back(path);
        }
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string CanonicalPath(const std::string& path) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
    return path;
}

std::string CommandLinePath(const std::string& arg) { return arg; }

void SetBinaryOutput() {}

bool SetEnv(const std::string& name, const std::string& value) { return setenv(name.c_str(), value.c_str(), 1) == 0; }

bool RunWithInput(const std::string& program, const std::string& input, bool* missing, std::string* error,
                  DoneCommand) {
    *missing = false;
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string name = program;
    char* argv[] = {&name[0], nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        *missing = rc == ENOENT;
        *error = program + ": " + std::strerror(rc);
        return false;
    }
    // A child that dies early must not kill the stage with SIGPIPE.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    size_t off = 0;
    while (off < input.size()) {
        ssize_t n = write(fds[1], input.data() + off, input.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    close(fds[1]);
    sigaction(SIGPIPE, &old, nullptr);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        *missing = true;
        *error = program + " not found";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = program + " failed";
        return false;
    }
    return true;
}

std::string HelperFilePath(const std::string&, const std::string& path) { return path; }

bool StartProgram(const std::string& path, const std::vector<std::string>& args, Child* child, std::string* error) {
    std::vector<std::string> words;
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // fork and exec rather than posix_spawn: the child asks the kernel for
    // SIGTERM when the stage dies (PR_SET_PDEATHSIG), so a stage that is
    // killed leaves no view behind holding its port. Between fork and exec
    // only async-signal-safe calls.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);  // the stage died before the call
        dup2(2, 1);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    child->pid = pid;
    return true;
}

void StopProgram(Child* child) {
    if (child->pid <= 0) return;
    const pid_t pid = static_cast<pid_t>(child->pid);
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    child->pid = 0;
}

std::string ProgramFileName(const std::string& name) { return name; }

bool StandardInputIsTerminal() { return isatty(0) == 1; }

}  // namespace stage
