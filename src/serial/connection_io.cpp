// ReadNyxByte's wait-then-read.
#include "serial/connection_ops.h"
#include "serial/serial_port.h"

namespace serial {

uint32_t ReadBytes(device::LinkState* link, uint8_t* buffer, uint32_t n, bool* timedOut) {
    *timedOut = false;
    if (BytesInQueue(link) < n) *timedOut = !WaitForQueue(link, n, kWaitLimitMs);
    return ReadPort(link, buffer, n);
}

}  // namespace serial
