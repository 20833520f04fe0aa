#include "stage/loader/stage.h"

#include <cstdio>
#include <cstdlib>

#include "stage/host/format.h"
#include "stage/platform/platform.h"

namespace stage {

Stage::Stage() = default;

Stage::~Stage() { Shutdown(); }

void Stage::SetJson(bool json) {
    json_ = json;
    host.messageOut = json ? stderr : stdout;
}

bool Stage::Load(const std::string& path, std::string* error) {
    std::string canonical = CanonicalPath(path);
    for (const auto& p : plugins_)
        if (p->canonicalPath == canonical) return true;
    std::unique_ptr<Plugin> p = LoadPlugin(&host, path, error);
    if (!p) return false;
    plugins_.push_back(std::move(p));
    return true;
}

bool Stage::LoadFolder(std::string* error) {
    std::string dir = ExecutableDir() + "/Xtras";
    for (const std::string& path : ListPluginFiles(dir))
        if (!Load(path, error)) return false;
    return true;
}

Plugin* Stage::FindXtra(const std::string& name) const {
    for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it)
        if (SameName((*it)->table.xtraName, name)) return it->get();
    return nullptr;
}

void Stage::Put(const LValue& v) {
    std::string line = json_ ? JsonValue(v) : "-- " + DisplayValue(v, host.floatPrecision);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

bool Stage::Shutdown() {
    if (down_) return true;
    down_ = true;
    // Lingo instances still alive (and those held by leaked values) are torn
    // down by UnloadPlugin while their module is loaded; what the plug-ins
    // still hold afterwards is reported by CheckAtExit.
    for (auto it = plugins_.rbegin(); it != plugins_.rend(); ++it) UnloadPlugin(&host, it->get());
    bool clean = host.CheckAtExit();
    // For the allocation-failure sweep: how many host allocations this run
    // made, i.e. every N that --fail-alloc N can reach.
    if (const char* report = std::getenv("NYX_STAGE_ALLOC_REPORT"); report && *report == '1')
        std::fprintf(stderr, "nyx-stage: host allocations: %llu\n",
                     static_cast<unsigned long long>(host.memory.Allocations()));
    host.values.Clear();
    plugins_.clear();
    std::fflush(stdout);
    // Misuse reported during the run counts as well.
    return clean && host.diag.Count() == 0;
}

}  // namespace stage
