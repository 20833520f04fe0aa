// Tick counter, beep and idle wait on Windows.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

uint32_t TickCount() { return GetTickCount(); }

void SimpleBeep() { MessageBeep(0xFFFFFFFF); }

namespace {
// The longest turn. Only a device faster than its line could have sent more
// meanwhile (a pseudo-terminal can: the simulator at --speed 4 sends 3.5 KB/s
// at "9600 baud"); 20 ms of that fits Wine's 4095-byte queue with room.
constexpr DWORD kMaxTurnMs = 20;
}  // namespace

// No wait on the port's input is usable under Wine (WaitCommEvent is
// cancelled after ~300 ms), so a turn is a Sleep. It lasts as long as the
// missing bytes need at the line's rate (start bit, data bits, parity, one
// stop bit): a device on the line cannot deliver them sooner, so the caller
// looks again no later than they can have come. 1 ms at least, kMaxTurnMs
// at most, never past the caller's time left. Against Sleep(1) on every turn
// this wakes ~50 times a second on a silent line instead of ~1000; see
// bench/README.md for the figures.
void IdleWait(Port* port, uint32_t queued, uint32_t wanted, uint32_t maxMs) {
    DWORD ms = maxMs;  // no port: nothing can arrive before the time is up
    if (port) {
        ms = 1;
        DCB d{};
        d.DCBlength = sizeof d;
        if (wanted > queued && ::GetCommState(reinterpret_cast<HANDLE>(port), &d) && d.BaudRate > 0) {
            const ULONGLONG bits = 1u + d.ByteSize + (d.Parity ? 1u : 0u) + 1u;
            const ULONGLONG need = ULONGLONG{wanted - queued} * bits * 1000u / d.BaudRate;
            ms = need < 1 ? 1 : need > kMaxTurnMs ? kMaxTurnMs : static_cast<DWORD>(need);
        }
    }
    Sleep(ms < maxMs ? ms : maxMs);
}

}  // namespace platform
