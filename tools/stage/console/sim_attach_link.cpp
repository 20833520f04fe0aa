#include <cstdio>
#include <memory>

#include "sim/sim_link.h"
#include "stage/console/sim_attach.h"
#include "stage/platform/platform.h"

namespace stage {

struct SimDevices::Impl {
    std::vector<std::unique_ptr<sim::SimLink>> links;
};

SimDevices::SimDevices() : impl_(new Impl) {}
SimDevices::~SimDevices() {
    Stop();
    delete impl_;
}

bool SimDevices::Start(const std::vector<std::string>& ports, const std::vector<std::string>& options,
                       std::string* error) {
    if (ports.empty()) return true;
    sim::LinkOptions base;
    for (const std::string& o : options) {
        std::string why;
        if (!sim::ParseSimOption(o, &base, &why)) {
            *error = "--sim-opt " + o + ": " + why;
            return false;
        }
    }
    for (const std::string& port : ports) {
        std::unique_ptr<sim::SimLink> link(new sim::SimLink);
        std::string path, why;
        if (!link->Start(base, &path, &why)) {
            *error = "--sim " + port + ": " + why;
            return false;
        }
        for (const std::string& w : link->Warnings())
            std::fprintf(stderr, "nyx-stage: --sim %s: warning: %s\n", port.c_str(), w.c_str());
        SetEnv("NYX_" + port, path);
        impl_->links.push_back(std::move(link));
    }
    return true;
}

void SimDevices::Stop() {
    for (auto& l : impl_->links) l->Stop();
    impl_->links.clear();
}

}  // namespace stage
