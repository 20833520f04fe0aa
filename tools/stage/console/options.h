// The stage's command line (see UsageText for the whole of it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stage {

struct Options {
    std::vector<std::string> xtras;       // --xtra FILE
    bool noFolder = false;                // --no-xtras-folder
    bool json = false;                    // --json
    uint64_t failAlloc = 0;               // --fail-alloc N (0: never)
    bool checkValues = false;             // --check-values
    std::vector<std::string> sims;        // --sim COMn
    std::vector<std::string> simOptions;  // --sim-opt KEY=VALUE
    std::vector<std::string> statements;  // -e STATEMENT
    std::string script;                   // SCRIPT
    std::string methodTable;              // --method-table NAME
    std::string classInfo;                // --class-info NAME
    bool view = false;                    // --view or --view=FILE
    std::string viewFile;                 // FILE of --view=FILE ("": NyxData.txt here)
    std::string viewPort;                 // --view-port N ("": nyx-view's default)
    bool help = false;
};

// False with a one-line message for an unknown option, a missing or bad
// value, or a second script.
bool ParseOptions(int argc, char** argv, Options* out, std::string* error);
const char* UsageText();

}  // namespace stage
