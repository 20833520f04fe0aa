// Internal to the POSIX backend: the port record behind platform::Port and
// the termios2 helpers of line_posix.cpp (kept in their own file because the
// kernel's termios2 header and <termios.h> cannot be included together).
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {

// Error counters of TIOCGICOUNT (running totals kept by the driver).
struct LineCounters {
    uint32_t frame, overrun, parity, brk, bufOverrun;
};

struct Port {
    int fd = -1;
    CommTimeouts timeouts{};
    // DCB members termios cannot hold (DTR/DSR handshake, limits, flags):
    // remembered so GetCommState returns what SetCommState was given.
    LineState shadow{};
    bool haveCounters = false;
    LineCounters counters{};  // totals at the last ClearCommError
};

namespace posix {

void SetLastError(uint32_t error);
// Win32 code for an errno value of a serial call.
uint32_t ErrorFromErrno(int e);

// Raw 8N1 at 9600, receiver on, modem lines ignored, reads that never block
// (VMIN 0, VTIME 0). 0 on success, else errno.
int MakeRaw(int fd);
// Reads the line settings into the DCB members termios holds (baud, size,
// parity, stop bits, CTS/RTS, XON/XOFF and their characters).
int ReadLine(int fd, LineState* state);
// Applies those members: every rate through termios2 (BOTHER where no Bxxx
// constant exists). 0, or errno (EINVAL for settings the line rejects).
int WriteLine(int fd, const LineState& state);
// Running error totals; false when the driver keeps none (pseudo-terminals).
bool ReadCounters(int fd, LineCounters* counters);
// tcflush / tcdrain / tcflow equivalents: 0 or errno.
int FlushQueues(int fd, bool input, bool output);
int Drain(int fd);
int SuspendOutput(int fd, bool suspend);

}  // namespace posix
}  // namespace platform
