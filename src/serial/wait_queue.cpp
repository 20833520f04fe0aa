// WaitForQueue: the one polling loop behind every wait for the device.
#include "serial/serial_port.h"

#include "platform/platform.h"

bool WaitForQueue(DeviceState* d, uint32_t wanted, uint32_t limitMs) {
    const uint32_t start = platform::TickCount();
    for (;;) {
        if (BytesInQueue(d) >= wanted) return true;
        // Unsigned difference: correct across the 2^32 ms wrap.
        if (platform::TickCount() - start > limitMs) return false;
        platform::IdleWait(d->link.portHandle);
    }
}
