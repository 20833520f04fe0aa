// One run of the stage: the host, the loaded plug-ins, and where output
// goes. Put prints a value as the message window does (or as JSON);
// plug-in messages go to standard output, or to standard error with --json.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stage/host/stage_host.h"
#include "stage/host/value.h"
#include "stage/loader/plugin.h"

namespace stage {

class Stage {
public:
    Stage();
    ~Stage();

    void SetJson(bool json);
    bool Json() const { return json_; }
    // Loads one plug-in file (a file already loaded is skipped). A plug-in
    // whose Xtra name is already taken replaces the earlier one for Lingo.
    bool Load(const std::string& path, std::string* error);
    // The Xtras folder beside the executable.
    bool LoadFolder(std::string* error);
    Plugin* FindXtra(const std::string& name) const;
    void Put(const LValue& v);
    // Tears everything down and runs the exit checks; true when nothing was
    // reported during the whole run.
    bool Shutdown();

    StageHost host;

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    bool json_ = false;
    bool down_ = false;
};

}  // namespace stage
