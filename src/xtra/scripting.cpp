// The one dispatcher of both editions (interfaces.h): each edition's
// scripting object (src/editions/scripting.cpp) hands its calls here with
// the handler table built from its method list.
#include "device/edition.h"
#include "host/host_io.h"
#include "xtra/interfaces.h"

namespace xtra {

nyx::HostCode Dispatch(host::XtraInstance* self, const host::LingoHandler* handlers, uint32_t count, nyx::CallRecord* call) {
    if (!call) return nyx::kErrBadArgument;
    const uint32_t selector = call->selector;
    if (selector == 0) return nyx::kOk;  // `new`: the result stays as the host prepared it
    if (selector <= count) {
        // Some handlers use standard containers; an allocation failure there
        // must reach the host as a code, not as an exception through its call.
        try {
            return handlers[selector - 1](self, call);
        } catch (...) {
            return nyx::kErrOutOfMemory;
        }
    }
    if (device::edition::kUnknownSelectorText != nullptr) host::Print(self, device::edition::kUnknownSelectorText);
    return device::edition::kUnknownSelectorCode;
}

}  // namespace xtra
