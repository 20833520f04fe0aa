// Runs the built nyx-stage (from NYX_BIN) as a child process with a script
// file and captures its exit status, standard output and standard error.
// Under Wine the Unix paths are given to Windows through the Z: drive.
#pragma once

#include <string>
#include <vector>

namespace stagetest {

struct RunResult {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out, err;
};

// The stage binary; "" when NYX_BIN is not set.
std::string StagePath();
// Plug-ins of this build (FAKE_DIR beside the test binary).
std::string FakePath(const char* stem);
std::string RealXtraPath(const char* name);
bool Exists(const std::string& path);
// Writes `script` (when not empty) to a temporary file passed as the last
// argument, then runs the stage with args.
RunResult RunStage(const std::vector<std::string>& args, const std::string& script = "");
std::string TempPath(const std::string& name);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace stagetest
