// Test control of the fake platform backend (linked into tests instead of
// win32/ or posix/). One process-wide fake world: a clock, a set of ports
// with scheduled input, injectable failures and error flags, and records of
// everything the code under test did to the port.
//
// Time only moves when the test moves it or when the code under test calls
// IdleWait (each call advances the clock by idleStepMs, 1 ms by default), so
// a 5000 ms wait completes at once and deterministically.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace fake {

// Everything the code did to one port, for assertions.
struct PortRecord {
    bool open = false;
    int openCount = 0;
    uint32_t inQueueSize = 0;   // SetupComm
    uint32_t outQueueSize = 0;
    std::vector<uint32_t> purges;     // PurgeComm flags, in order
    std::vector<uint32_t> escapes;    // EscapeCommFunction codes, in order
    int flushes = 0;
    port::CommTimeouts timeouts{};
    port::LineState state{};      // last accepted SetCommState (or defaults)
    int setStateCalls = 0;
    std::vector<uint8_t> written;     // bytes WriteFile sent
    uint32_t readCalls = 0;           // ReadFile calls
    uint32_t completionWaits = 0;     // waits for a pending transfer's completion (PendingIo)
    std::vector<std::string_view> calls;  // names of every driver call, in order (static strings)
};

// What can be made to fail. ReadFile / WriteFile fail the call itself (0
// bytes reported); ReadCompletion / WriteCompletion fail the completion of
// a transfer that went pending (PendingIo), which reports what
// MovedBeforeFailure says; kErrorIoIncomplete there means "not complete
// yet": the call waits again, so give it a count (times >= 0). CreateEvent
// fails the creation of a port's I/O events in OpenComm, which then fails
// and leaves the port closed (the win32 backend makes two events per port).
enum class Fail {
    OpenComm, SetupComm, PurgeComm, SetCommTimeouts, GetCommTimeouts, GetCommState, SetCommState,
    ClearCommError, EscapeCommFunction, FlushFileBuffers, ReadFile, WriteFile, ReadCompletion,
    WriteCompletion, CreateEvent,
};

// Back to a clean world: clock at `startMs`, no ports, no failures.
void Reset(uint32_t startMs = 1000);

// Clock.
uint32_t Now();
void SetNow(uint32_t ms);
void Advance(uint32_t ms);
void SetIdleStep(uint32_t ms);
// Jumping idle turns: instead of one step, an IdleWait moves the clock
// straight to the first millisecond at which the port's queue holds the
// bytes the caller waits for, or by the caller's whole time left when they
// never come (at least one step). The caller sees the same bytes at the
// same clock readings as with single steps, in far fewer turns: for
// fuzzing, where a 5000 ms wait would otherwise cost 5000 turns.
void SetIdleJump(bool on);
uint64_t IdleWaits();  // IdleWait calls since Reset
// What the last IdleWait call was asked for, and the clock when it came.
struct IdleTurn {
    uint32_t queued = 0, wanted = 0, maxMs = 0;
    uint32_t atMs = 0;
};
IdleTurn LastIdleWait();

// Ports. A port must be added before OpenComm can open it.
void AddPort(const std::string& comName);
// Bytes that arrive in the input queue when the clock reaches atMs
// (at once when atMs <= Now()).
void Schedule(const std::string& comName, uint32_t atMs, const std::vector<uint8_t>& bytes);
// A steady stream: `bytes` delivered `chunk` bytes every `periodMs` from
// startMs on (chunk 7, period 7.8 ms is the device's rate; the schedule is
// computed lazily, so long streams cost nothing until read).
void Stream(const std::string& comName, uint32_t startMs, const std::vector<uint8_t>& bytes, uint32_t chunk,
            double periodMs);
uint32_t Queued(const std::string& comName);  // bytes waiting now
// From now on the port's input queue holds at most the size SetupComm gave
// it (0 before SetupComm): bytes that arrive at a full queue are dropped
// and the next ClearCommError reports CE_RXOVER, as a Windows driver does.
// Dropped() counts them.
void BoundQueue(const std::string& comName);
uint64_t Dropped(const std::string& comName);
// The device goes away: ClearCommError and reads fail from now on.
void Unplug(const std::string& comName);

// Failures: the next `times` calls of `which` fail with `error`
// (times < 0: every call from now on).
void FailCall(Fail which, uint32_t error, int times = 1);
// Error flags that the next ClearCommError reports (and then clears).
void RaiseErrors(const std::string& comName, uint32_t ceFlags);
// SetCommState rejects a LineState for which this returns true (test hook),
// e.g. to emulate a driver that refuses 5 data bits.
void RejectStates(bool (*predicate)(const port::LineState&));
// SetCommState answers success but keeps what this makes of the state it
// was given (test hook), e.g. a driver that stays at 8 data bits, as Wine's
// does on a pseudo-terminal; GetCommState then reports what was kept.
// Null: every accepted state is kept as given.
void AlterStates(void (*change)(port::LineState*));

// ReadFile / WriteFile go pending instead of completing at once: the call
// then waits for the transfer's completion (counted in completionWaits),
// which carries it out or fails (Fail::ReadCompletion, WriteCompletion).
void PendingIo(bool on);
// The bytes a failing completion has moved before it fails (at most the
// transfer's count; 0 after Reset): a read takes them from the queue, a
// write sends them, and the failed call reports them.
void MovedBeforeFailure(uint32_t bytes);

// Regular files (platform/files.h) are real files; these emulate a disk
// that fills and a failing medium. LimitFileSpace: from now on writes may
// add at most `bytes` more bytes to files (a write gets the part that fits
// and then fails, as on a full disk; bytes written over a file's existing
// contents take no space); a negative value lifts the limit.
// Cutting a file back does not give space back. FailFileReads: the next
// `times` reads fail with an I/O error (times < 0: every read).
void LimitFileSpace(int64_t bytes);
void FailFileReads(int times);
// Bytes read from regular files since Reset (a load that goes on where the
// last one stopped reads only what was appended since).
uint64_t FileBytesRead();

const PortRecord& Record(const std::string& comName);
int Beeps();

}  // namespace fake
}  // namespace platform
