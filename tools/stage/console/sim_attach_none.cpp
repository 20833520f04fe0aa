#include "stage/console/sim_attach.h"

namespace stage {

struct SimDevices::Impl {};

SimDevices::SimDevices() : impl_(nullptr) {}
SimDevices::~SimDevices() {}

bool SimDevices::Start(const std::vector<std::string>& ports, const std::vector<std::string>& options,
                       std::string* error) {
    if (ports.empty() && options.empty()) return true;
    *error = "--sim and --sim-opt need the native build with the simulator";
    return false;
}

void SimDevices::Stop() {}

}  // namespace stage
