// ScriptingInterface, one dispatcher for both editions over the method list
// of the edition being built (editions/methods.h). Its operation table is
// QueryInterface, AddRef, Release, Call, then one operation per method in
// selector order where the edition lists them (NyxScript2: 1 .. 52; the
// first edition's table ends at Call). Call runs the handler of selector s
// (entry s - 1 of the list, the same handler as slot 3 + s); selector 0
// (`new`) runs nothing; any other selector answers as the edition says
// (edition::kUnknownSelectorText, edition::kUnknownSelectorCode). An
// exception from a handler (only an allocation failure can raise one) ends
// the call with 0x80040002.
#include "acquisition/handlers.h"
#include "device/edition.h"
#include "dsp/handlers.h"
#include "editions/methods.h"
#include "host/host_io.h"
#include "host/instance.h"
#include "serial/handlers.h"
#include "stats/handlers.h"
#include "xtra/interface_object.h"
#include "xtra/interfaces.h"

namespace xtra {
namespace {

#define NYX_HANDLER_ENTRY_(selector, name, ...) &lingo::name,
const LingoHandler kHandlers[] = {NYX_EDITION_METHODS(NYX_HANDLER_ENTRY_)};
#undef NYX_HANDLER_ENTRY_

constexpr uint32_t kMethodCount = sizeof kHandlers / sizeof kHandlers[0];
static_assert(kMethodCount == (edition::kEdition == 1 ? 39u : 52u), "39 methods in NyxScript, 52 in NyxScript2");

// The list is in selector order: entry k serves selector k + 1.
#define NYX_SELECTOR_(selector, ...) selector,
constexpr uint32_t kSelectors[] = {NYX_EDITION_METHODS(NYX_SELECTOR_)};
#undef NYX_SELECTOR_
constexpr bool InSelectorOrder() {
    for (uint32_t k = 0; k < kMethodCount; ++k)
        if (kSelectors[k] != k + 1) return false;
    return true;
}
static_assert(InSelectorOrder(), "the method list gives selectors 1, 2, ... in order");

struct ScriptingObject final : InterfaceObject<nyx::ScriptingInterface> {
    XtraInstance* Instance() { return reinterpret_cast<XtraInstance*>(owner); }

    nyx::HostCode NYX_STDCALL Call(nyx::CallRecord* call) override {
        if (!call) return nyx::kErrBadArgument;
        const uint32_t selector = call->selector;
        if (selector == 0) return nyx::kOk;  // `new`: the result stays as the host prepared it
        if (selector <= kMethodCount) {
            // Some handlers use standard containers; an allocation failure there
            // must reach the host as a code, not as an exception through its call.
            try {
                return kHandlers[selector - 1](Instance(), call);
            } catch (...) {
                return nyx::kErrOutOfMemory;
            }
        }
        if (edition::kUnknownSelectorText != nullptr) hostio::Print(Instance(), edition::kUnknownSelectorText);
        return edition::kUnknownSelectorCode;
    }

#define NYX_HANDLER_SLOT_(selector, name, ...) \
    virtual nyx::HostCode NYX_STDCALL name(nyx::CallRecord* call) { return lingo::name(Instance(), call); }
    NYX_EDITION_SLOTS(NYX_HANDLER_SLOT_)
#undef NYX_HANDLER_SLOT_
};

}  // namespace

nyx::HostCode NYX_STDCALL NewScriptingInterface(nyx::HostObjectHeader* owner, void** out) {
    return NewInterface<ScriptingObject>(owner, out);
}

}  // namespace xtra
