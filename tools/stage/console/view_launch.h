// nyx-stage --view: the live view of the capture file the script records,
// in nyx-view, a program of its own started beside the stage (the folder
// of the stage's executable). A process of its own rather than a thread of
// the stage: the script's waits and the plug-in's timing stay the stage's
// alone, a fault of the view cannot end a recording, and the view is the
// same program a Wine or Director user starts by hand.
#pragma once

#include <string>

#include "stage/platform/platform.h"

namespace stage {

class ViewLauncher {
public:
    ~ViewLauncher() { Stop(); }
    // file "" means NyxData.txt in the current folder (where the script's
    // recording writes it); a file named NyxTemp.txt is taken as a first-
    // edition capture. port "" leaves nyx-view's default.
    bool Start(const std::string& file, const std::string& port, std::string* error);
    void Stop();
    bool Running() const;

private:
    Child child_;
};

}  // namespace stage
