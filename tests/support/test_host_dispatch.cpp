// Host::CallSelector: calls through the instance's real ScriptingInterface,
// so it pulls in the dispatcher and every handler (a library of its own).
#include <vector>

#include "test_host.h"
#include "xtra/interfaces.h"

namespace testhost {

nyx::Value Host::CallSelector(XtraInstance* x, uint32_t selector, std::initializer_list<nyx::Value> args,
                              nyx::HostCode* code) {
    std::vector<nyx::Value> argv;
    argv.push_back(Void());  // `me`
    argv.insert(argv.end(), args.begin(), args.end());
    nyx::CallRecord rec{};
    rec.selector = selector;
    rec.result = Void();
    rec.argCount = static_cast<int32_t>(argv.size());
    rec.args = argv.data();

    void* object = nullptr;
    nyx::HostCode c = xtra::NewScriptingInterface(&x->header, &object);
    if (c == nyx::kOk && object) {
        auto* scripting = static_cast<nyx::ScriptingInterface*>(object);
        c = scripting->Call(&rec);
        scripting->Release();
    }
    if (code) *code = c;
    for (nyx::Value& v : argv) Release(v);
    return rec.result;
}

}  // namespace testhost
