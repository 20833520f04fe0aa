// The six serial primitives over a DeviceState. Every other part of the
// system reaches the device through these (and the platform's TickCount and
// IdleWait for its waits).
//
// Calling order: InitDeviceState, OpenPort, ApplyCommState; then any mix of
// ReadPort, WritePort, BytesInQueue; then ClosePort. ReadPort, WritePort and
// BytesInQueue return 0 when there is no port.
#pragma once

#include <cstdint>

#include "device/device_state.h"

// Opens "COM<portNumber>" for overlapped I/O with inQueueSize / 4096 queues,
// purges it and sets the default timeouts. 1 when open, 0 when it cannot be
// opened (the record then holds no handle).
int32_t OpenPort(DeviceState* d);

// Applies baudRate, dataBits, parity, stopBits and flowControl. 1 when the
// driver accepted them (connected = 1); 0 otherwise, and the port is closed.
int32_t ApplyCommState(DeviceState* d);

// Copies at most min(wanted, bytes queued when the call began) bytes into
// buffer and returns their number; 0 without reading when nothing is queued.
uint32_t ReadPort(DeviceState* d, uint8_t* buffer, uint32_t wanted);

// Writes count bytes; returns the number the driver reports as written.
uint32_t WritePort(DeviceState* d, const uint8_t* bytes, int32_t count);

// Bytes waiting in the driver's input queue; 0 without a port or when the
// driver call fails. Clears the port's pending error flags.
uint32_t BytesInQueue(DeviceState* d);

// connected = 0, lower DTR, purge both directions, close the port and the
// two I/O events. Safe on a record that holds none of them. Returns 1.
int32_t ClosePort(DeviceState* d);

// Polls BytesInQueue until it reaches `wanted` or more than `limitMs` have
// passed since the call began (unsigned tick difference), yielding through
// the platform's idle wait on each turn. True when the count was reached.
bool WaitForQueue(DeviceState* d, uint32_t wanted, uint32_t limitMs);

// The limit of every wait for the device, in ms.
constexpr uint32_t kWaitLimitMs = 5000;
