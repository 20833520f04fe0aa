// ScriptingInterface of the first edition: its operation table holds only
// QueryInterface, AddRef, Release and Call; Call runs the handler of
// selectors 1..39 directly and answers any other selector but 0 with
// 0x800407D0, printing nothing. An exception from a handler (only an
// allocation failure can raise one) ends the call with 0x80040002.
#include "acquisition/handlers.h"
#include "dsp/handlers.h"
#include "host/instance.h"
#include "serial/handlers.h"
#include "stats/handlers.h"
#include "xtra/interface_object.h"
#include "xtra/interfaces.h"
#include "xtra/methods1.h"

namespace xtra {
namespace {

#define NYX_HANDLER_ENTRY_(selector, name) &lingo::name,
const LingoHandler kHandlers[] = {NYX_METHODS_1(NYX_HANDLER_ENTRY_)};
#undef NYX_HANDLER_ENTRY_

constexpr uint32_t kMethodCount = sizeof kHandlers / sizeof kHandlers[0];
static_assert(kMethodCount == 39, "the first edition has 39 methods");

#define NYX_SELECTOR_(selector, name) selector,
constexpr uint32_t kSelectors[] = {NYX_METHODS_1(NYX_SELECTOR_)};
#undef NYX_SELECTOR_
constexpr bool InSelectorOrder() {
    for (uint32_t k = 0; k < kMethodCount; ++k)
        if (kSelectors[k] != k + 1) return false;
    return true;
}
static_assert(InSelectorOrder(), "methods1.h lists selectors 1..39 in order");

struct ScriptingObject1 final : InterfaceObject<nyx::ScriptingInterface> {
    nyx::HostCode NYX_STDCALL Call(nyx::CallRecord* call) override {
        if (!call) return nyx::kErrBadArgument;
        const uint32_t selector = call->selector;
        if (selector == 0) return nyx::kOk;
        if (selector > kMethodCount) return nyx::kErrSelectorRange;
        // Some handlers use standard containers; an allocation failure there
        // must reach the host as a code, not as an exception through its call.
        try {
            return kHandlers[selector - 1](reinterpret_cast<XtraInstance*>(owner), call);
        } catch (...) {
            return nyx::kErrOutOfMemory;
        }
    }
};

}  // namespace

nyx::HostCode NYX_STDCALL NewScriptingInterface(nyx::HostObjectHeader* owner, void** out) {
    if (!out) return nyx::kErrBadArgument;
    if (!owner) {
        *out = nullptr;
        return nyx::kErrBadArgument;
    }
    return ConstructInterface<ScriptingObject1>(owner, out);
}

}  // namespace xtra
