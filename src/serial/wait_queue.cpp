// WaitForQueue: the one polling loop behind every wait for the device.
#include "serial/serial_port.h"

#include "platform/platform.h"

namespace serial {

bool WaitForQueue(device::LinkState* link, uint32_t wanted, uint32_t limitMs) {
    const uint32_t start = platform::TickCount();
    for (;;) {
        const uint32_t queued = BytesInQueue(link);
        if (queued >= wanted) return true;
        // Unsigned difference: correct across the 2^32 ms wrap.
        const uint32_t spent = platform::TickCount() - start;
        if (spent > limitMs) return false;
        // Each turn sleeps at most until the limit has passed (spent > limitMs).
        const uint32_t left = limitMs - spent;
        platform::port::IdleWait(link->portHandle, queued, wanted, left == UINT32_MAX ? left : left + 1);
    }
}

}  // namespace serial
