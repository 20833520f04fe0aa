// The platform layer: in platform::port, a serial driver shaped like the
// Win32 communications API with its idle wait; in platform::, a millisecond
// tick counter and the simple beep. (Regular files: files.h.)
//
// The build picks one backend (win32/, posix/ or, for tests, fake/); callers
// never include OS headers. (Names that <windows.h> defines as macros, such
// as CreateFile and CreateEvent, are avoided.) Names, flags and error codes
// follow Win32 so the serial code reads like the Win32 calls it makes. A
// port is the only thing the caller holds: whatever a backend needs to carry
// out a transfer (on Windows, the overlapped I/O of its port) lives inside
// the port, so a transfer is one call that returns when it has finished.
//
// Every call is made on the host's thread. A port call that fails sets the
// value that port::LastError() returns (Win32 error codes), like GetLastError.
#pragma once

#include <cstdint>

namespace platform {
namespace port {

// An open serial port: what the backend keeps for it (on Windows the
// handle with the records of its transfers, on POSIX the descriptor with
// its input queue).
struct Port;

// COMMTIMEOUTS.
struct CommTimeouts {
    uint32_t readIntervalTimeout;
    uint32_t readTotalTimeoutMultiplier;
    uint32_t readTotalTimeoutConstant;
    uint32_t writeTotalTimeoutMultiplier;
    uint32_t writeTotalTimeoutConstant;
};

// sizeof(DCB) on Win32: what a line state's dcbLength holds.
constexpr uint32_t kDcbLength = 28;
// The usual software flow-control characters, DC1 (XON) and DC3 (XOFF).
constexpr uint8_t kXonChar = 17;
constexpr uint8_t kXoffChar = 19;

// The DCB members used by the serial code (our own struct; the win32 backend
// copies them in and out of a real DCB, keeping every other member).
struct LineState {
    uint32_t dcbLength;  // kDcbLength, as the Win32 DCB
    uint32_t baudRate;
    uint8_t byteSize;
    uint8_t parity;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stopBits;  // 0 one, 1 one and a half, 2 two
    bool fBinary;
    bool fParity;
    bool fOutxCtsFlow;
    bool fOutxDsrFlow;
    uint8_t fDtrControl;  // kDtrControl*
    uint8_t fRtsControl;  // kRtsControl*
    bool fOutX;
    bool fInX;
    uint16_t xonLim;
    uint16_t xoffLim;
    uint8_t xonChar;
    uint8_t xoffChar;
};

// COMSTAT members used.
struct CommStatus {
    uint32_t inQueue;   // cbInQue
    uint32_t outQueue;  // cbOutQue
};

// Win32 values.
constexpr uint32_t kPurgeTxAbort = 0x0001;
constexpr uint32_t kPurgeRxAbort = 0x0002;
constexpr uint32_t kPurgeTxClear = 0x0004;
constexpr uint32_t kPurgeRxClear = 0x0008;

constexpr uint32_t kCeRxOver = 0x0001;
constexpr uint32_t kCeOverrun = 0x0002;
constexpr uint32_t kCeRxParity = 0x0004;
constexpr uint32_t kCeFrame = 0x0008;
constexpr uint32_t kCeBreak = 0x0010;
constexpr uint32_t kCeTxFull = 0x0100;
constexpr uint32_t kCeIoe = 0x0400;
constexpr uint32_t kCeMode = 0x8000;

constexpr uint32_t kSetXoff = 1;
constexpr uint32_t kSetXon = 2;
constexpr uint32_t kSetRts = 3;
constexpr uint32_t kClrRts = 4;
constexpr uint32_t kSetDtr = 5;
constexpr uint32_t kClrDtr = 6;
constexpr uint32_t kSetBreak = 8;
constexpr uint32_t kClrBreak = 9;

constexpr uint8_t kDtrControlDisable = 0;
constexpr uint8_t kDtrControlEnable = 1;
constexpr uint8_t kDtrControlHandshake = 2;
constexpr uint8_t kRtsControlDisable = 0;
constexpr uint8_t kRtsControlEnable = 1;
constexpr uint8_t kRtsControlHandshake = 2;

constexpr uint32_t kMaxDword = 0xFFFFFFFFu;

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorNotReady = 21;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorNotSupported = 50;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorBrokenPipe = 109;
constexpr uint32_t kErrorIoIncomplete = 996;
constexpr uint32_t kErrorTimeout = 1460;

// Win32 error code of the last failed call on this thread.
uint32_t LastError();

// ---- serial driver --------------------------------------------------------

// Opens "COMn" (n = 1 ..) exclusively, with what its transfers need. Null
// on failure (LastError: 2 when the port does not exist, 5 when it is
// already open; on Windows also the error of creating the port's I/O
// events, the port being closed again then).
Port* OpenComm(const char* comName);
bool SetupComm(Port* port, uint32_t inQueue, uint32_t outQueue);
bool PurgeComm(Port* port, uint32_t flags);
bool SetCommTimeouts(Port* port, const CommTimeouts* timeouts);
bool GetCommTimeouts(Port* port, CommTimeouts* timeouts);
bool GetCommState(Port* port, LineState* state);
bool SetCommState(Port* port, const LineState* state);
// Reads and clears the error flags; fills status (may be null) with the
// queue counts. Fails when port is null or the device has gone.
bool ClearCommError(Port* port, uint32_t* errors, CommStatus* status);
bool EscapeCommFunction(Port* port, uint32_t function);
bool FlushFileBuffers(Port* port);
// Transfers. Each returns once the transfer has finished: it has completed,
// or the port's timeouts (SetCommTimeouts) or an error have ended it. A
// transfer the driver takes on and carries out later (Windows: it goes
// pending) is waited for inside the call, again for as long as the driver
// says it is not complete yet (kErrorIoIncomplete).
//   true:  *transferred holds the bytes moved, maybe fewer than count when
//          the timeouts ended the transfer (a read that found nothing: 0).
//          Wine's report of a read ended by its total timeout as a failure
//          (kErrorTimeout) counts as this.
//   false: the transfer failed and LastError() says why. *transferred is
//          0 when the call failed before the driver had taken the transfer
//          on (every failure on POSIX); when a transfer the driver had
//          taken on failed in its completion, it is the count that wait
//          reported (the bytes moved before the failure, often 0). The
//          port's error flags stay as the failure set them; the caller
//          clears them (ClearCommError).
// transferred may be null.
bool ReadFile(Port* port, void* buffer, uint32_t count, uint32_t* transferred);
bool WriteFile(Port* port, const void* bytes, uint32_t count, uint32_t* transferred);
// Closes the port and everything the backend made for it.
bool CloseHandle(Port* port);

// ---- waiting for input ----------------------------------------------------

// One turn of a polling loop that waits for the port's input queue to hold
// `wanted` bytes (it held `queued` at the caller's last look), for at most
// `maxMs` ms: the caller's time left. Returns when the bytes may be there
// (no later than a device on the line can have sent them, give or take a
// wake-up), when the time is up, or earlier; the caller looks again and
// keeps its own deadline, so results and time limits do not depend on how
// long a turn lasts.
//   POSIX:   sleeps until the reader thread has queued `wanted` bytes
//            (condition variable; no fixed tick; see input_queue.cpp).
//   Windows: sleeps as long as the missing bytes need at the line's rate,
//            1 ms at least, 100 at most, shorter when the device has been
//            sending faster than its line (see system_win32.cpp).
//   Without a port nothing can arrive: it sleeps the whole maxMs.
void IdleWait(Port* port, uint32_t queued, uint32_t wanted, uint32_t maxMs);
// A turn of about a millisecond, for a loop that waits for its next byte
// and keeps its own deadline: IdleWait(port, 0, 1, 1).
inline void IdleWait(Port* port) { IdleWait(port, 0, 1, 1); }

// Ports open in this process (a library with one open must not be unloaded:
// the POSIX backend runs a reader thread per port).
uint32_t PortsOpen();

}  // namespace port

// ---- time, sound ----------------------------------------------------------

// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount:
// always subtract two readings as uint32_t.
uint32_t TickCount();

// The system's simple beep (MessageBeep(0xFFFFFFFF)).
void SimpleBeep();

}  // namespace platform
