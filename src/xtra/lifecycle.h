// Create and destroy routines of the scripting class, as handed to the host
// by DllGetClassForm.
//
// Create fills the Xtra's fields of a zero-filled instance whose host header
// is set: the DeviceState and RangeStats records (zero-filled, host memory)
// and the host services values, messages, lists and file. The first failure
// returns its code at once and leaves what was acquired so far; destroy then
// frees and releases exactly the fields that are set, so it is safe after a
// failed or partial create. Destroy also closes a port the record still
// holds (connected, or opened but never configured) before freeing buffers.
//
// This file knows nothing of the dispatcher, so tests of any subsystem can
// link it without every handler.
#pragma once

#include "nyx/host.h"

namespace xtra {

nyx::HostCode NYX_STDCALL CreateInstance(nyx::HostObjectHeader* instance);
void NYX_STDCALL DestroyInstance(nyx::HostObjectHeader* instance);

}  // namespace xtra
