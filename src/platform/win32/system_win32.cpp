// Tick counter, beep and idle wait on Windows.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/win32_port.h"

namespace platform {

uint32_t TickCount() { return GetTickCount(); }

void SimpleBeep() { MessageBeep(0xFFFFFFFF); }

namespace port {

namespace {

constexpr DWORD kMaxTurnMs = 1000;     // the longest turn
constexpr DWORD kUnknownPaceMs = 20;   // the longest turn before the device's pace is known
constexpr uint32_t kTurnBytes = 512;   // what a device may send during a turn at its pace: 1/8 of Wine's 4095-byte queue
constexpr uint32_t kLineBytes = 2048;  // and at the line's rate: half of that queue

// The pace the bytes came at in the caller's last turns on `port` (a wait
// loop looks again after each turn, and nothing takes bytes meanwhile).
struct Pace {
    Port* port = nullptr;
    LARGE_INTEGER at{};
    uint32_t queued = 0;
    double bytesPerMs = -1;  // < 0: not known yet
};
Pace pace;  // host thread only

// Notes the count seen now; the pace estimate of this port afterwards.
double Observe(Port* port, uint32_t queued) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    static LARGE_INTEGER freq{};
    if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
    if (pace.port == port && queued >= pace.queued) {
        const double ms = double(now.QuadPart - pace.at.QuadPart) * 1000.0 / double(freq.QuadPart);
        if (ms >= 1.0) {
            const double rate = (queued - pace.queued) / ms;
            // The faster of the last turn and the earlier estimate, easing
            // down: a burst is not forgotten at the next quiet turn.
            pace.bytesPerMs = pace.bytesPerMs < 0 ? rate : (rate > pace.bytesPerMs ? rate : 0.5 * (pace.bytesPerMs + rate));
            pace.at = now;
            pace.queued = queued;
        }
    } else {
        if (pace.port != port) pace.bytesPerMs = -1;
        pace.port = port;
        pace.at = now;
        pace.queued = queued;
    }
    return pace.bytesPerMs;
}

}  // namespace

// No wait on the port's input is usable under Wine: WaitCommEvent is
// cancelled after ~300 ms, and an overlapped WaitCommEvent costs far more
// than polling (bench/README.md). So a turn is a Sleep, as short as the
// results need and no shorter:
//   - no longer than the missing bytes need at the line's rate (start bit,
//     data bits, parity, stop bits): a device on the line cannot deliver
//     them sooner, so the caller looks again no later than they can have
//     come, and a wait ends as it would with Sleep(1) turns. A wait for one
//     byte therefore still turns every millisecond;
//   - no longer than kLineBytes take on the line, nor kTurnBytes at the pace
//     the bytes came in the last turns (kUnknownPaceMs until known): Wine's
//     queue is the terminal's 4095 bytes, and a pseudo-terminal device can
//     be faster than its line;
//   - 1 ms at least, kMaxTurnMs at most, never past the caller's time left.
// At device pace (896 bytes a second at 9600 baud) a RecordNyxSample wait
// for its 931 bytes turns about five times a second (turns of up to the
// 571 ms that 512 bytes take at that pace, then ever shorter ones for the
// rest) instead of ~1000; each turn is a queue query the wineserver serves.
void IdleWait(Port* port, uint32_t queued, uint32_t wanted, uint32_t maxMs) {
    DWORD ms = maxMs;  // no port: nothing can arrive before the time is up
    if (port) {
        ms = 1;
        const double bytesPerMs = Observe(port, queued);
        const uint32_t rate = win32::LineBytesPerSecond(port);
        if (wanted > queued && rate > 0) {
            const ULONGLONG need = ULONGLONG{wanted - queued} * 1000u / rate;
            const ULONGLONG line = ULONGLONG{kLineBytes} * 1000u / rate;
            DWORD safe = kUnknownPaceMs;
            if (bytesPerMs >= 0) safe = bytesPerMs * kMaxTurnMs <= kTurnBytes ? kMaxTurnMs
                                                                            : static_cast<DWORD>(kTurnBytes / bytesPerMs);
            if (line < safe) safe = static_cast<DWORD>(line);
            ms = need < safe ? static_cast<DWORD>(need) : safe;
            if (ms < 1) ms = 1;
            if (ms > kMaxTurnMs) ms = kMaxTurnMs;
        }
    }
    Sleep(ms < maxMs ? ms : maxMs);
}

}  // namespace port

}  // namespace platform
