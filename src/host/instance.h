// XtraInstance: the per-instance object of the scripting class.
//
// The host allocates it (zero-filled, with its object header filled in) and
// passes it to the create routine; the Xtra's own fields follow the header.
// On 32-bit Windows it is 52 bytes: 24 of header and seven pointers.
#pragma once

#include "nyx/host.h"

namespace device {
struct DeviceState;
}
namespace stats {
struct RangeStats;
}

namespace host {

struct XtraInstance {
    nyx::HostObjectHeader header;
    nyx::HostValues* values;
    nyx::HostMessages* messages;
    nyx::HostLists* lists;
    nyx::HostFile* file;
    nyx::HostStream* fileStream;  // only during SaveNyxComm
    device::DeviceState* device;
    stats::RangeStats* rangeStats;
};
#if NYX_ABI_32
static_assert(sizeof(XtraInstance) == 52, "XtraInstance is 52 bytes (32-bit)");
#endif

// A Lingo handler: reads its arguments from the call record, stores one
// result value, returns a host code (0 unless its method says otherwise).
using LingoHandler = nyx::HostCode (*)(XtraInstance* self, nyx::CallRecord* call);

}  // namespace host
