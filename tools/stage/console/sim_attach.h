// --sim COMn: simulated devices behind pseudo-terminals, one per port, whose
// device paths are put in NYX_COMn before any script runs. Native builds
// with the simulator library only; elsewhere Start reports that.
#pragma once

#include <string>
#include <vector>

namespace stage {

class SimDevices {
public:
    SimDevices();
    ~SimDevices();
    bool Start(const std::vector<std::string>& ports, const std::vector<std::string>& options, std::string* error);
    void Stop();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace stage
