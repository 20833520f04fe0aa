// Operations behind the connection methods: the constant tables (port
// names, baud rates, escape functions, purge flags, error codes) and the
// work of each method over the link's record (LinkState). Two also touch
// the capture's record and take the whole DeviceState: SetupConnection (a
// new line state loses the frame sync) and ReadCommError (syncStatus 9
// overrides the driver's flags); OpenConnection works on the instance (it
// may allocate the record). No host values here; the handlers in
// handlers.cpp read the arguments and store the results.
//
// Resource rules: OpenNyxConnection first closes a port this record still
// holds (configured or not), and returns the capture and
// channel buffers of the earlier open, so re-opening never leaks nor finds
// its own port busy. CloseNyxConnection also closes a port that was opened
// but never configured. New capture and channel buffers are zero-filled
// over their whole size (host blocks arrive uninitialised).
#pragma once

#include <cstdint>

#include "device/device_state.h"
#include "nyx/abi.h"

namespace host {
struct XtraInstance;
}

namespace serial {

// Position of name in "COM1" .. "COM<edition::kPortCount>" (exact,
// case-sensitive), or 0 when it is none of them.
int32_t PortNumberFromName(const char* name);
// One of the 13 accepted rates 110 .. 256000.
bool IsBaudRate(int32_t baud);
// EscapeCommFunction code of func 1..8, 0 for any other func.
uint32_t EscapeCode(int32_t func);
// PurgeComm flags of flag 0..2 (15, 5, 10), 0 for any other flag.
uint32_t PurgeFlags(int32_t flag);
// GetCommError's code 0..9 from the driver's CE_* flags and syncStatus:
// the highest-coded flag present wins; syncStatus 9 overrides all.
int32_t CommErrorCode(uint32_t ceFlags, uint8_t syncStatus);
// The XON/XOFF pair for SetNyxFlowCtrl mode 3: xChar < 1 gives 17/19;
// otherwise XON is the low byte of xChar (0 falls back to 17) and XOFF is
// XON + 2 (mod 256), so the two always differ and 17 yields 17/19.
void ChooseXonXoff(int32_t xChar, uint8_t* xon, uint8_t* xoff);

// OpenNyxConnection's work; the handler makes its result and host code.
enum class OpenOutcome {
    kOpened,       // the port is open and the capture buffers are allocated
    kNotOpened,    // no record could be made, or the port cannot be opened
    kOutOfMemory,  // the port is open, a capture buffer could not be allocated
};
OpenOutcome OpenConnection(host::XtraInstance* self, const char* portName, int32_t inQueue);
// SetupNyxConnection: stores the values that are in their tables, applies
// the line state; true when the driver accepted it.
bool SetupConnection(device::DeviceState* d, int32_t baud, int32_t size, int32_t parity, int32_t stop);
// The six settings GetNyxInit reports (the driver's when it answers).
struct InitReport {
    int32_t inQueue, baud, dataBits, parity, stopBits;
};
InitReport ReadSettings(const device::LinkState* link);
// The driver controls of a connected port: false when the link is not
// connected, an argument is outside its table, or the driver refuses.
bool SetFlowControl(device::LinkState* link, int32_t bFlow, int32_t xChar);
bool SetTimeouts(const device::LinkState* link, int32_t time, int32_t factor);
bool Escape(const device::LinkState* link, int32_t func);
bool Flush(const device::LinkState* link);
bool Purge(device::LinkState* link, int32_t flag);
int32_t ReadCommError(device::DeviceState* d);
// ReadNyxByte's transfer: n (1..kReadCap) bytes into buffer; when fewer
// are queued it first waits up to kWaitLimitMs for n (*timedOut is then
// true when they did not come). Returns the bytes read, maybe fewer than n.
uint32_t ReadBytes(device::LinkState* link, uint8_t* buffer, uint32_t n, bool* timedOut);

// ReadNyxByte's request cap.
constexpr int32_t kReadCap = 4096;

}  // namespace serial
