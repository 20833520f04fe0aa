// What the stage needs from the operating system, one file per platform
// (platform_posix.cpp, platform_win32.cpp): loading plug-in modules, the
// folder of the executable, listing plug-in files, binary standard output,
// running a helper program with text on its standard input (and the name
// it knows a file by), and the environment.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace stage {

struct Module {
    void* handle = nullptr;
};

// ".so" natively, ".x32" on Windows.
const char* PluginExtension();
bool OpenModule(const std::string& path, Module* module, std::string* error);
void* FindExport(const Module& module, const char* name);
void CloseModule(Module* module);

std::string ExecutableDir();
// Sorted paths of the plug-in files in dir (none when it does not exist).
std::vector<std::string> ListPluginFiles(const std::string& dir);
bool IsRegularFile(const std::string& path);
std::string CanonicalPath(const std::string& path);

// The name under which the program opens a file named on its command line.
// Under Wine an absolute Unix path ("/home/me/x.ls": one "/" first) becomes
// its Windows name through Wine's drive mapping (Z:\home\me\x.ls): Windows
// itself would take it as a path on the current drive, which is C: when the
// current folder is in the prefix's drive_c. Any other argument, and every
// argument natively and on Windows, stays as it is.
std::string CommandLinePath(const std::string& arg);

// Line ends as written (LF) on standard output and error on every platform,
// so outputs compare byte for byte between the builds.
void SetBinaryOutput();
bool SetEnv(const std::string& name, const std::string& value);

// The input line(s) that make a program write "done" into the file at
// `path` (a name it can open) once it has carried out everything before.
using DoneCommand = std::string (*)(const std::string& path);

// Runs `program` (found on the PATH, no shell) with `input` on its standard
// input and its standard output sent to standard error. Returns false with
// a message when it cannot start or exits unsuccessfully; *missing tells
// that the program was not found.
// The Windows build under Wine, when no Windows program of that name is on
// the PATH, runs the Linux one (/usr/bin, /usr/local/bin) instead: Wine
// starts it without pipes or a process handle, so it reads `input` from a
// temporary file named on its command line, with `done`'s lines appended,
// and the stage waits (up to 30 s) for the done file. Without `done` the
// Linux program counts as missing.
bool RunWithInput(const std::string& program, const std::string& input, bool* missing, std::string* error,
                  DoneCommand done = nullptr);
// The name under which `program`, run by RunWithInput, opens `path`: the
// path itself, except for a Linux program started from Wine (the absolute
// Unix path).
std::string HelperFilePath(const std::string& program, const std::string& path);

// A program the stage started and leaves running beside it (the live view).
struct Child {
    long long pid = 0;       // natively
    void* handle = nullptr;  // on Windows, the process handle
    void* job = nullptr;     // on Windows, the job that ends it with the stage
};
// Starts the program at `path` with `args` (no shell; each argument passed
// as it is), its standard output sent to the stage's standard error so
// that what it prints never mixes with the script's output, and ended by
// the system when the stage dies. False with a message when it cannot
// start (natively: when it cannot be run, the child exits with 127).
bool StartProgram(const std::string& path, const std::vector<std::string>& args, Child* child, std::string* error);
// Asks it to end (SIGTERM; TerminateProcess on Windows) and waits for it.
void StopProgram(Child* child);
// The program file name as the platform gives it ("nyx-view", "nyx-view.exe").
std::string ProgramFileName(const std::string& name);
bool StandardInputIsTerminal();

}  // namespace stage
