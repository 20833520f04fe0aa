// Internal to the POSIX backend: the port record behind port::Port, its
// input queue with the reader thread that fills it (input_queue.cpp), and
// the termios2 helpers of line_posix.cpp (kept in their own file because the
// kernel's termios2 header and <termios.h> cannot be included together).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace platform {
namespace port {

// Error counters of TIOCGICOUNT (running totals kept by the driver).
struct LineCounters {
    uint32_t frame, overrun, parity, brk, bufOverrun;
};

// The port's input queue, as a Windows driver keeps one: a ring of the size
// SetupComm asked for (the kernel's own tty buffer stops at 4095 bytes). The
// reader thread moves bytes from the descriptor into it as they arrive; the
// host's thread takes them out. Every member below `mu` is guarded by it.
struct InputQueue {
    std::mutex mu;
    std::condition_variable changed;  // bytes arrived, room freed, or stop
    uint8_t* ring = nullptr;          // new[], `capacity` bytes
    uint32_t capacity = 0;
    uint32_t head = 0;                // index of the oldest byte
    uint32_t count = 0;               // bytes queued
    uint64_t received = 0;            // bytes read from the descriptor so far, by either thread, kept or dropped
    bool overflow = false;            // bytes were dropped since the last ClearCommError (CE_RXOVER)
    bool gone = false;                // the descriptor hung up or failed: the device has gone
    int goneErrno = 0;                // the read's errno then (0 for a hang-up)
    bool holdWhenFull = false;        // input flow control on: leave bytes to the kernel instead of dropping
    uint32_t bytesPerSecond = 960;    // the line's rate (SetCommState): how long the reader may pause
    uint32_t waitingFor = 0;          // count the host thread sleeps for (WaitQueued); 0 = none
    uint32_t waitSerial = 0;          // counts WaitQueued calls: a new one ends the reader's pause
    bool stop = false;                // the port is closing: the reader ends
};

struct Port {
    int fd = -1;
    int wakeFd = -1;  // eventfd: interrupts the reader's poll when the port closes
    CommTimeouts timeouts{};
    // DCB members termios cannot hold (DTR/DSR handshake, limits, flags):
    // remembered so GetCommState returns what SetCommState was given.
    LineState shadow{};
    bool haveCounters = false;
    LineCounters counters{};  // totals at the last ClearCommError
    InputQueue in;
    std::thread reader;
};

namespace posix {

// The pace a device delivers at, for the reader's pauses: a device faster
// than its line (a pseudo-terminal has no baud rate) must not be left so
// long that the kernel's 4095-byte buffer fills. Counts every byte that came,
// whichever thread read it: when the host's own read (Refresh) took the
// bytes that woke the reader, the reader finds none, and the pace it knew
// still holds.
struct DevicePace {
    uint64_t seen = 0;      // `received` at the last estimate
    bool started = false;   // a first reading has been noted
    uint32_t sinceMs = 0;   // when that was (TickCount)
    int capMs = 200;        // longest pause: the time `napBytes` take at the last pace
    // `received`: the queue's running total; `nowMs`: TickCount() now
    // (readings are subtracted as uint32_t, so the wrap does no harm).
    void Note(uint64_t received, uint32_t nowMs, uint32_t napBytes, int maxMs);
};

void SetLastError(uint32_t error);
// Win32 code for an errno value of a serial call.
uint32_t ErrorFromErrno(int e);

// ---- input queue (input_queue.cpp) ----
// Allocates the default 4096-byte queue and starts the reader thread; false
// when either fails (the port is then unchanged and holds no thread).
bool StartReader(Port* port);
// Stops and joins the reader, frees the queue. Safe when none was started.
void StopReader(Port* port);
// New capacity (SetupComm); keeps the oldest bytes that fit. False when the
// memory cannot be had (the queue is then unchanged).
bool ResizeQueue(Port* port, uint32_t capacity);
// Moves what the descriptor holds now into the queue (the reader thread
// may be pausing between reads), so a count taken next is exact.
void Refresh(Port* port);
// Takes up to `count` queued bytes; their number.
uint32_t TakeQueued(Port* port, uint8_t* buffer, uint32_t count);
// Empties the queue together with the kernel's input buffer, so no byte
// that arrived before the call is queued after it.
int PurgeInput(Port* port);
// Sleeps until `wanted` bytes are queued or `maxMs` have passed.
void WaitQueued(Port* port, uint32_t wanted, uint32_t maxMs);

// ---- line (line_posix.cpp) ----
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
// Bytes written but not yet sent by the driver (TIOCOUTQ); 0 when unknown.
uint32_t OutputQueued(int fd);

}  // namespace posix
}  // namespace port
}  // namespace platform
