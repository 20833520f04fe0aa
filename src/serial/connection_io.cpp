// ReadNyxByte's wait-then-read.
#include "serial/connection_ops.h"
#include "serial/serial_port.h"

namespace serial {

uint32_t ReadBytes(DeviceState* d, uint8_t* buffer, uint32_t n, bool* timedOut) {
    *timedOut = false;
    if (BytesInQueue(d) < n) *timedOut = !WaitForQueue(d, n, kWaitLimitMs);
    return ReadPort(d, buffer, n);
}

}  // namespace serial
