// Host::CallSelector: calls through the instance's real ScriptingInterface,
// so it pulls in the dispatcher and every handler (a library of its own).
#include "test_host.h"
#include "editions/shell.h"

namespace testhost {

nyx::Value Host::CallSelector(host::XtraInstance* x, uint32_t selector, std::initializer_list<nyx::Value> args,
                              nyx::HostCode* code) {
    auto call = [](void* context, nyx::CallRecord* rec) {
        auto* instance = static_cast<host::XtraInstance*>(context);
        void* object = nullptr;
        nyx::HostCode c = editions::NewScriptingInterface(&instance->header, &object);
        if (c == nyx::kOk && object) {
            auto* scripting = static_cast<nyx::ScriptingInterface*>(object);
            c = scripting->Call(rec);
            scripting->Release();
        }
        return c;
    };
    return Run(args, code, call, x, selector);
}

}  // namespace testhost
