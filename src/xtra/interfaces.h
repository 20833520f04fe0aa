// The two interface objects an instance hands to its host, and their
// constructors (run by DllGetInterface).
//
// Each object is allocated from its owner's HostAllocator and holds
// `owner` and `refCount`. A new object starts with refCount 1 and takes two
// references on its owner (one for the counted reference, one for its own
// lifetime); AddRef adds one on the owner and one to refCount; Release drops
// one of each, and when refCount reaches 0 the object is freed, liveObjects
// drops, and the lifetime reference on the owner is returned as well.
// QueryInterface is forwarded to the owner's header operations.
#pragma once

#include <cstdint>

#include "nyx/host.h"

namespace xtra {

// Interface objects alive in this module (DllCanUnloadNow).
uint32_t LiveObjects();

// Constructors: 0 and the object in *out, or 0x80040002 with *out = null.
nyx::HostCode NYX_STDCALL NewRegistrationInterface(nyx::HostObjectHeader* owner, void** out);
nyx::HostCode NYX_STDCALL NewScriptingInterface(nyx::HostObjectHeader* owner, void** out);

}  // namespace xtra
