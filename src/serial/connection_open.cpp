// OpenNyxConnection's work: reset the record, pick the port, open it and
// allocate the capture buffers.
#include <cstdio>
#include <cstring>

#include "host/instance.h"
#include "serial/connection_ops.h"
#include "serial/serial_port.h"

namespace serial {

int32_t PortNumberFromName(const char* name) {
    if (!name) return 0;
    char candidate[8];
    for (int n = 1; n <= device::edition::kPortCount; ++n) {
        std::snprintf(candidate, sizeof candidate, "COM%d", n);
        if (std::strcmp(name, candidate) == 0) return n;
    }
    return 0;
}

OpenOutcome OpenConnection(host::XtraInstance* self, const char* portName, int32_t inQueue) {
    device::DeviceState* d = self->device;
    if (!d) {
        d = device::NewDeviceState(self);
        if (!d) return OpenOutcome::kNotOpened;
        self->device = d;
    }
    // A connection still open (configured or not) is closed, and the
    // buffers of an earlier open are returned, before the record is reset:
    // otherwise the port would stay open and the new open of it would fail.
    ClosePort(&d->link);
    device::FreeDeviceBuffers(self, d);
    device::InitDeviceState(self, d);

    const int32_t n = PortNumberFromName(portName);
    if (n > 0) d->link.portNumber = static_cast<uint8_t>(n);
    d->link.inQueueSize = inQueue < 1 ? device::kDefaultInQueueSize : inQueue;
    if (!OpenPort(&d->link)) return OpenOutcome::kNotOpened;
    if (!device::AllocateCaptureBuffers(self, &d->capture)) return OpenOutcome::kOutOfMemory;
    return OpenOutcome::kOpened;
}

}  // namespace serial
