// serial_wait_probe: one way of waiting for the device, run against a real
// COM port (natively NYX_COM5, under Wine the prefix's com5), so that
// pace_bench.py can put the plug-in's wait beside the alternatives in one
// run and measure what each costs (its own CPU, and under Wine the
// wineserver's, which the script reads from /proc).
//
// Usage: serial_wait_probe STRATEGY SCENARIO SECONDS
//   STRATEGY  plugin     WaitForQueue: the platform's idle wait, what every
//                        method of the plug-in uses
//             tick       a queue query and a 1 ms sleep per turn (Sleep(1)
//                        on Windows): the plug-in's wait before this backend
//             busy       queue queries without a pause
//             chartime20 (Windows) a turn as long as the missing bytes need
//                        at the line's rate (GetCommState each turn), 1 to
//                        20 ms: the plug-in's first wait of that kind
//             commevent  (Windows) an overlapped WaitCommEvent(EV_RXCHAR)
//                        bounded by the time left, per turn
//   SCENARIO  silent     one wait for a byte that never comes, SECONDS long
//             pace       SECONDS of RecordNyxSample's loop: when fewer than
//                        896 bytes are queued wait for 931 (5000 ms at most),
//                        then read 896
// Prints "go" once the port is open, "end" when the waiting is over, then
// one line: strategy scenario wall_s blocks timeouts bytes_read.
// Opens COM5 at 9600 8N1 with an 8192-byte input queue.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "device/device_state.h"
#include "platform/platform.h"
#include "serial/serial_port.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

void SleepMs(uint32_t ms) {
#ifdef _WIN32
    Sleep(ms);
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#endif
}

// The loop every strategy shares: the deadline test of WaitForQueue.
template <typename Turn>
bool Poll(device::LinkState* link, uint32_t wanted, uint32_t limitMs, Turn turn) {
    const uint32_t start = platform::TickCount();
    for (;;) {
        const uint32_t queued = serial::BytesInQueue(link);
        if (queued >= wanted) return true;
        const uint32_t spent = platform::TickCount() - start;
        if (spent > limitMs) return false;
        turn(queued, limitMs - spent + 1);
    }
}

#ifdef _WIN32
HANDLE H(device::LinkState* link) { return reinterpret_cast<HANDLE>(link->portHandle); }

// A turn as long as the missing bytes need at the line's rate, 1 ms at
// least and capMs at most (the plug-in's turn with another cap).
void CharTimeTurn(device::LinkState* link, uint32_t queued, uint32_t wanted, uint32_t left, uint32_t capMs) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    DWORD ms = 1;
    if (wanted > queued && GetCommState(H(link), &dcb) && dcb.BaudRate > 0) {
        const ULONGLONG bits = 1u + dcb.ByteSize + (dcb.Parity ? 1u : 0u) + 1u;
        const ULONGLONG need = ULONGLONG{wanted - queued} * bits * 1000u / dcb.BaudRate;
        ms = need < 1 ? 1 : need > capMs ? capMs : static_cast<DWORD>(need);
    }
    Sleep(ms < left ? ms : left);
}

// Arms WaitCommEvent once and waits for it (or the time left); a wait that
// ends without an event is cancelled so the next turn can arm it again.
struct CommEventTurn {
    HANDLE port;
    OVERLAPPED ov{};
    bool armed = false;
    DWORD mask = 0;
    explicit CommEventTurn(HANDLE h) : port(h) {
        ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        SetCommMask(port, EV_RXCHAR);
    }
    ~CommEventTurn() {
        if (armed) {
            CancelIo(port);
            DWORD n = 0;
            GetOverlappedResult(port, &ov, &n, TRUE);
        }
        CloseHandle(ov.hEvent);
    }
    void operator()(uint32_t left) {
        if (!armed) {
            ResetEvent(ov.hEvent);
            if (WaitCommEvent(port, &mask, &ov)) return;  // an event at once
            if (GetLastError() != ERROR_IO_PENDING) {
                Sleep(1);  // not supported: fall back to a tick
                return;
            }
            armed = true;
        }
        if (WaitForSingleObject(ov.hEvent, left) == WAIT_OBJECT_0) {
            DWORD n = 0;
            GetOverlappedResult(port, &ov, &n, FALSE);
            armed = false;
        }
    }
};
#endif

bool Wait(const char* strategy, device::LinkState* link, uint32_t wanted, uint32_t limitMs) {
    if (!std::strcmp(strategy, "plugin")) return serial::WaitForQueue(link, wanted, limitMs);
    if (!std::strcmp(strategy, "tick")) return Poll(link, wanted, limitMs, [](uint32_t, uint32_t) { SleepMs(1); });
    if (!std::strcmp(strategy, "busy")) return Poll(link, wanted, limitMs, [](uint32_t, uint32_t) {});
#ifdef _WIN32
    if (!std::strcmp(strategy, "chartime20"))
        return Poll(link, wanted, limitMs, [&](uint32_t q, uint32_t left) { CharTimeTurn(link, q, wanted, left, 20); });
    if (!std::strcmp(strategy, "commevent")) {
        CommEventTurn turn(H(link));
        return Poll(link, wanted, limitMs, [&](uint32_t, uint32_t left) { turn(left); });
    }
#endif
    std::fprintf(stderr, "unknown strategy %s\n", strategy);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: serial_wait_probe STRATEGY silent|silent1|pace SECONDS\n");
        return 2;
    }
    const char* strategy = argv[1];
    const char* scenario = argv[2];
    const double seconds = std::atof(argv[3]);
    device::DeviceState d{};
    device::InitDeviceState(nullptr, &d);
    d.link.portNumber = 5;
    d.link.inQueueSize = 8192;
    if (!serial::OpenPort(&d.link) || !serial::ApplyCommState(&d.link)) {
        std::fprintf(stderr, "cannot open COM5 (error %u)\n", platform::port::LastError());
        return 1;
    }
    unsigned blocks = 0, timeouts = 0;
    unsigned long bytes = 0;
    std::printf("go\n");  // the measured stretch starts (pace_bench.py)
    std::fflush(stdout);
    const auto t0 = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
    if (!std::strcmp(scenario, "silent") || !std::strcmp(scenario, "silent1")) {
        const uint32_t wanted = scenario[6] == '1' ? 1 : 931;
        timeouts += Wait(strategy, &d.link, wanted, static_cast<uint32_t>(seconds * 1000)) ? 0 : 1;
    } else {
        static uint8_t block[896];
        while (elapsed() < seconds) {
            if (serial::BytesInQueue(&d.link) < 896 && !Wait(strategy, &d.link, 931, 5000)) {
                ++timeouts;
                continue;
            }
            const uint32_t n = serial::ReadPort(&d.link, block, 896);
            bytes += n;
            blocks += n == 896 ? 1 : 0;
        }
    }
    const double wall = elapsed();
    std::printf("end\n");
    std::fflush(stdout);
    SleepMs(300);  // still running while pace_bench.py takes its last reading
    serial::ClosePort(&d.link);
    std::printf("%s %s %.3f %u %u %lu\n", strategy, scenario, wall, blocks, timeouts, bytes);
    return 0;
}
