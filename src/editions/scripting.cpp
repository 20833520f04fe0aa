// The scripting object of the edition being built: the shell's dispatcher
// (xtra/interfaces.h) over the handler table built from the edition's
// method list (methods.h). Its operation table is QueryInterface, AddRef,
// Release, Call, then one operation per method in selector order where the
// edition lists them (NyxScript2: 1 .. 52; the first edition's table ends
// at Call). Slot 3 + s runs the same handler as Call with selector s.
#include "acquisition/handlers.h"
#include "device/edition.h"
#include "dsp/handlers.h"
#include "editions/methods.h"
#include "editions/shell.h"
#include "serial/handlers.h"
#include "stats/handlers.h"
#include "xtra/interfaces.h"

namespace editions {
namespace {

// The last column of an entry names the subsystem folder, whose namespace
// holds the handler: X(selector, name, subsystem) in the first edition's
// list, X(selector, name, line, subsystem) in the second's.
#define NYX_LAST1_(a) a
#define NYX_LAST2_(a, b) b
#define NYX_PICK_(_1, _2, which, ...) which
#define NYX_LAST_(...) NYX_PICK_(__VA_ARGS__, NYX_LAST2_, NYX_LAST1_, )(__VA_ARGS__)
#define NYX_HANDLER_(name, ...) NYX_LAST_(__VA_ARGS__)::name

#define NYX_HANDLER_ENTRY_(selector, name, ...) &NYX_HANDLER_(name, __VA_ARGS__),
const host::LingoHandler kHandlers[] = {NYX_EDITION_METHODS(NYX_HANDLER_ENTRY_)};
#undef NYX_HANDLER_ENTRY_

constexpr uint32_t kMethodCount = sizeof kHandlers / sizeof kHandlers[0];
static_assert(kMethodCount == (device::edition::kEdition == 1 ? 39u : 52u), "39 methods in NyxScript, 52 in NyxScript2");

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

struct ScriptingObject final : xtra::ScriptingObject<kHandlers, kMethodCount> {
#define NYX_HANDLER_SLOT_(selector, name, ...) \
    virtual nyx::HostCode NYX_STDCALL name(nyx::CallRecord* call) { return NYX_HANDLER_(name, __VA_ARGS__)(Instance(), call); }
    NYX_EDITION_SLOTS(NYX_HANDLER_SLOT_)
#undef NYX_HANDLER_SLOT_
};

}  // namespace

nyx::HostCode NYX_STDCALL NewScriptingInterface(nyx::HostObjectHeader* owner, void** out) {
    return xtra::NewInterface<ScriptingObject>(owner, out);
}

}  // namespace editions
