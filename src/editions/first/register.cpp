// Register of the first edition. The four host services are acquired only
// to make sure the host offers them, and are released on every path. The
// table text is a compile-time constant: nothing is allocated.
#include "editions/first/ids.h"
#include "editions/first/method_text.h"
#include "editions/shell.h"
#include "nyx/ids.h"
#include "platform/platform.h"

namespace editions {
namespace {

// The host's check of the table length (the text is always shorter).
constexpr uint32_t kTableLimit1 = 2042;
static_assert(sizeof(kMethodText1) - 1 <= kTableLimit1, "first-edition table stays under the host's limit");

struct Services {
    void* held[4] = {nullptr, nullptr, nullptr, nullptr};
    ~Services() {
        for (void* s : held)
            if (s) static_cast<nyx::Unknown*>(s)->Release();
    }
};

// A service the host does not offer: one beep, and a failure code even when
// the call that left its output empty reported success.
nyx::HostCode BeepMissingService(nyx::HostCode code) {
    platform::SimpleBeep();
    return code != nyx::kOk ? code : nyx::kErrNoInterface;
}

}  // namespace

nyx::HostCode Register(nyx::HostObjectHeader* owner, nyx::HostRegistrar* registrar, void* xtraDictionary) {
    if (!owner || !registrar) return nyx::kErrBadArgument;
    nyx::HostCallback* callback = owner->callback;
    if (!callback) return BeepMissingService(nyx::kErrNoInterface);

    Services services;
    const nyx::Guid* queried[3] = {&nyx::kIidHostValues, &nyx::kIidHostMessages, &nyx::kIidHostLists};
    for (int i = 0; i < 3; ++i) {
        const nyx::HostCode code = callback->QueryInterface(queried[i], &services.held[i]);
        if (!services.held[i]) return BeepMissingService(code);
    }
    const nyx::HostCode created = callback->CreateObject(&nyx::kClsidHostFile, &nyx::kIidHostFile, &services.held[3]);
    if (!services.held[3]) return BeepMissingService(created);

    nyx::RegistryEntry* entry = nullptr;
    nyx::HostCode code = registrar->AddEntry(xtraDictionary, &editions::edition1::kClsidScripting, &nyx::kIidScripting, &entry);
    if (code == nyx::kOk && !entry) code = nyx::kErrNoInterface;
    if (code == nyx::kOk) code = entry->Put(nyx::kRegistryTypeText, kMethodText1.data(), 0, "msgTable");
    return code;  // the services are released on the way out
}

}  // namespace editions
