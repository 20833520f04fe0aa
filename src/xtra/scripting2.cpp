// ScriptingInterface of the second edition. Its operation table is
// QueryInterface, AddRef, Release, Call and then one operation per method in
// selector order (1 .. 52), generated from methods2.h; Call routes selector
// s to the operation in slot 3 + s. An exception from a handler (only an
// allocation failure can raise one) ends the call with 0x80040002.
#include "acquisition/handlers.h"
#include "dsp/handlers.h"
#include "host/host_io.h"
#include "host/instance.h"
#include "serial/handlers.h"
#include "stats/handlers.h"
#include "xtra/interface_object.h"
#include "xtra/interfaces.h"
#include "xtra/methods2.h"

namespace xtra {
namespace {

struct ScriptingObject2 final : InterfaceObject<nyx::ScriptingInterface> {
    XtraInstance* Instance() { return reinterpret_cast<XtraInstance*>(owner); }

    nyx::HostCode NYX_STDCALL Call(nyx::CallRecord* call) override;

#define NYX_HANDLER_SLOT_(selector, name, line, subsystem) \
    virtual nyx::HostCode NYX_STDCALL name(nyx::CallRecord* call) { return lingo::name(Instance(), call); }
    NYX_METHODS_2(NYX_HANDLER_SLOT_)
#undef NYX_HANDLER_SLOT_
};

using Slot = nyx::HostCode (NYX_STDCALL ScriptingObject2::*)(nyx::CallRecord*);

#define NYX_SLOT_ENTRY_(selector, name, line, subsystem) &ScriptingObject2::name,
const Slot kSlots[] = {NYX_METHODS_2(NYX_SLOT_ENTRY_)};
#undef NYX_SLOT_ENTRY_

constexpr uint32_t kMethodCount = sizeof kSlots / sizeof kSlots[0];
static_assert(kMethodCount == 52, "the second edition has 52 methods");

// The table is in selector order: entry k serves selector k + 1.
#define NYX_SELECTOR_(selector, name, line, subsystem) selector,
constexpr uint32_t kSelectors[] = {NYX_METHODS_2(NYX_SELECTOR_)};
#undef NYX_SELECTOR_
constexpr bool InSelectorOrder() {
    for (uint32_t k = 0; k < kMethodCount; ++k)
        if (kSelectors[k] != k + 1) return false;
    return true;
}
static_assert(InSelectorOrder(), "methods2.h lists selectors 1..52 in order");

nyx::HostCode NYX_STDCALL ScriptingObject2::Call(nyx::CallRecord* call) {
    if (!call) return nyx::kErrBadArgument;
    const uint32_t selector = call->selector;
    if (selector == 0) return nyx::kOk;  // `new`: the result stays as the host prepared it
    if (selector <= kMethodCount) {
        // Some handlers use standard containers; an allocation failure there
        // must reach the host as a code, not as an exception through its call.
        try {
            return (this->*kSlots[selector - 1])(call);
        } catch (...) {
            return nyx::kErrOutOfMemory;
        }
    }
    hostio::Print(Instance(), "Error (kMoaMmErr_NotImplemented)!\n");
    return nyx::kOk;
}

}  // namespace

nyx::HostCode NYX_STDCALL NewScriptingInterface(nyx::HostObjectHeader* owner, void** out) {
    if (!out) return nyx::kErrBadArgument;
    if (!owner) {
        *out = nullptr;
        return nyx::kErrBadArgument;
    }
    return ConstructInterface<ScriptingObject2>(owner, out);
}

}  // namespace xtra
