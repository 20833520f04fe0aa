// Register of the second edition. The first failure ends it with its code;
// the text block is freed whether or not Put succeeded. The RegistryEntry
// stays with the host (it is not released here).
#include <cstdio>
#include <cstring>

#include "editions/second/ids.h"
#include "editions/second/method_text.h"
#include "editions/shell.h"
#include "nyx/ids.h"

namespace editions {

nyx::HostCode Register(nyx::HostObjectHeader* owner, nyx::HostRegistrar* registrar, void* xtraDictionary) {
    if (!owner || !registrar) return nyx::kErrBadArgument;
    nyx::RegistryEntry* entry = nullptr;
    const nyx::HostCode added = registrar->AddEntry(xtraDictionary, &editions::edition2::kClsidScripting, &nyx::kIidScripting, &entry);
    if (added != nyx::kOk) return added;
    if (!entry) return nyx::kErrNoInterface;  // success without an entry: nothing to store into

    char version[256];
    int n = std::snprintf(version, sizeof version, kVersionPattern2, kVersionFields2[0], kVersionFields2[1],
                          kVersionFields2[2], kVersionFields2[3]);
    if (n < 0) n = 0;
    const size_t versionLength = static_cast<size_t>(n) < sizeof version ? static_cast<size_t>(n) : sizeof version - 1;

    if (!owner->allocator) return nyx::kErrOutOfMemory;
    char* text = static_cast<char*>(owner->allocator->Alloc(kTableBytes2));
    if (!text) return nyx::kErrOutOfMemory;
    // Both parts fit (static_assert in second/method_text.h); the copies are
    // bounded by the block all the same.
    size_t used = versionLength < kTableBytes2 - 1 ? versionLength : kTableBytes2 - 1;
    std::memcpy(text, version, used);
    size_t fixed = sizeof kFixedText2 - 1;
    if (fixed > kTableBytes2 - 1 - used) fixed = kTableBytes2 - 1 - used;
    std::memcpy(text + used, kFixedText2, fixed);
    text[used + fixed] = '\0';

    const nyx::HostCode put = entry->Put(nyx::kRegistryTypeText, text, 0, "msgTable");
    owner->allocator->Free(text);
    return put;
}

}  // namespace editions
