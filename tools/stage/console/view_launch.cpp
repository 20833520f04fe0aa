#include "stage/console/view_launch.h"

#include <vector>

namespace stage {
namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ViewLauncher::Start(const std::string& file, const std::string& port, std::string* error) {
    const std::string program = ExecutableDir() + "/" + ProgramFileName("nyx-view");
    if (!IsRegularFile(program)) {
        *error = "--view: " + program + " is missing (build the target nyx-view)";
        return false;
    }
    std::vector<std::string> args{file.empty() ? "NyxData.txt" : file};
    if (BaseName(args[0]) == "NyxTemp.txt") args.push_back("--first-edition");
    if (!port.empty()) {
        args.push_back("--port");
        args.push_back(port);
    }
    if (!StartProgram(program, args, &child_, error)) {
        *error = "--view: " + *error;
        return false;
    }
    return true;
}

void ViewLauncher::Stop() { StopProgram(&child_); }

bool ViewLauncher::Running() const { return child_.pid != 0 || child_.handle != nullptr; }

}  // namespace stage
