// The six serial primitives over the link's part of the device record.
// Every other part of the system reaches the device through these (and the
// platform's TickCount and IdleWait for its waits).
//
// Calling order: ResetLink (InitDeviceState), OpenPort, ApplyCommState; then
// any mix of ReadPort, WritePort, BytesInQueue; then ClosePort. ReadPort,
// WritePort and BytesInQueue return 0 when there is no port.
#pragma once

#include <cstdint>

#include "device/link_state.h"

namespace serial {

// Opens "COM<portNumber>" with inQueueSize / 4096 queues, purges it and sets
// the default timeouts. True when open, false when it cannot be opened (the
// record then holds no handle).
bool OpenPort(device::LinkState* link);

// Applies baudRate, dataBits, parity, stopBits and flowControl. True when
// the driver accepted them and reports the four line settings back as given
// (connected = 1): true means they are in force. False otherwise (refused,
// or accepted but not applied), and the port is closed.
bool ApplyCommState(device::LinkState* link);

// Copies at most min(wanted, bytes queued when the call began) bytes into
// buffer and returns their number; 0 without reading when nothing is queued.
// A read that fails clears the port's error flags and returns the count
// the driver reported for it (platform::port::ReadFile). *acrossLoss (may be
// null) is set when the bytes read may span bytes the driver lost to an
// overflow (LinkState::lossAhead was above 0): they are then not known to
// be a contiguous stretch of what the device sent.
uint32_t ReadPort(device::LinkState* link, uint8_t* buffer, uint32_t wanted, bool* acrossLoss = nullptr);

// Writes count bytes; returns the number the driver reports as written. A
// write that fails clears the port's error flags and returns the count the
// driver reported for it (platform::port::WriteFile).
uint32_t WritePort(device::LinkState* link, const uint8_t* bytes, int32_t count);

// Bytes waiting in the driver's input queue; 0 without a port or when the
// driver call fails. The driver's error flags it clears are held in the
// link (heldErrors, lossAhead), so the script's GetCommError still sees them.
uint32_t BytesInQueue(device::LinkState* link);

// GetCommError's query: the flags held since the last call together with
// the driver's current ones, which both go: each is reported once. 0
// without a port or when the driver call fails.
uint32_t TakeCommErrors(device::LinkState* link);

// After an input purge (PurgeComm with PURGE_RXCLEAR): the flags the driver
// still holds are kept for GetCommError, and no loss lies ahead any more,
// since the bytes that led up to it were discarded.
void NoteInputPurged(device::LinkState* link);

// connected = 0, lower DTR, purge both directions, close the port. Safe on
// a record that holds none; cannot fail.
void ClosePort(device::LinkState* link);

// Polls BytesInQueue until it reaches `wanted` or more than `limitMs` have
// passed since the call began (unsigned tick difference), yielding through
// the platform's idle wait on each turn. True when the count was reached.
bool WaitForQueue(device::LinkState* link, uint32_t wanted, uint32_t limitMs);

// The limit of every wait for the device, in ms.
constexpr uint32_t kWaitLimitMs = 5000;

}  // namespace serial
