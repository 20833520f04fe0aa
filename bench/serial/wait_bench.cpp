// serial_wait_bench: what a wait for the device costs.
//
// Opens a pseudo-terminal, maps COM5 to its slave (NYX_COM5) and measures,
// for WaitForQueue (the idle-waiting poll every method uses) and for a
// plain busy loop over the queue count in the same run:
//   silent line   CPU time per second of waiting (nothing arrives);
//   100 ms bytes  CPU time per second, and the wake-up latency from the
//                 byte's write on the master to the wait's return.
// Prints both and their ratios. Usage: serial_wait_bench [seconds]
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "device/device_state.h"
#include "platform/platform.h"
#include "serial/serial_port.h"

namespace {

double Seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double Wall() { return Seconds(CLOCK_MONOTONIC); }
double Cpu() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }

// The reference: the same queue poll with no pause between polls.
bool BusyWait(DeviceState* d, uint32_t wanted, uint32_t limitMs) {
    const uint32_t start = platform::TickCount();
    while (BytesInQueue(d) < wanted)
        if (platform::TickCount() - start > limitMs) return false;
    return true;
}

using WaitFn = bool (*)(DeviceState*, uint32_t, uint32_t);

struct Result {
    double cpuPerSecond = 0;  // CPU seconds per wall second of waiting
    double medianLatencyMs = 0;
    double maxLatencyMs = 0;
};

Result Silent(DeviceState* d, WaitFn wait, double seconds) {
    const double w0 = Wall(), c0 = Cpu();
    wait(d, 1, static_cast<uint32_t>(seconds * 1000));
    return Result{(Cpu() - c0) / (Wall() - w0), 0, 0};
}

Result Ticking(DeviceState* d, int master, WaitFn wait, double seconds) {
    std::atomic<double> sentAt{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            timespec pause{0, 100 * 1000000};
            nanosleep(&pause, nullptr);
            if (stop) break;
            sentAt = Wall();
            const char b = 'x';
            if (write(master, &b, 1) != 1) break;
        }
    });
    std::vector<double> latencies;
    const double w0 = Wall(), c0 = Cpu();
    while (Wall() - w0 < seconds) {
        if (!wait(d, 1, 5000)) break;
        latencies.push_back((Wall() - sentAt) * 1000.0);
        uint8_t b;
        ReadPort(d, &b, 1);
    }
    const double cpu = (Cpu() - c0) / (Wall() - w0);
    stop = true;
    writer.join();
    std::sort(latencies.begin(), latencies.end());
    Result r{cpu, 0, 0};
    if (!latencies.empty()) {
        r.medianLatencyMs = latencies[latencies.size() / 2];
        r.maxLatencyMs = latencies.back();
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("posix_openpt");
        return 1;
    }
    setenv("NYX_COM5", ptsname(master), 1);
    DeviceState d{};
    if (InitDeviceState(nullptr, &d) != 1) return 1;
    d.link.portNumber = 5;
    if (!OpenPort(&d) || !ApplyCommState(&d)) {
        std::fprintf(stderr, "cannot open the pseudo-terminal as COM5 (error %u)\n", platform::LastError());
        return 1;
    }

    const Result idleSilent = Silent(&d, WaitForQueue, seconds);
    const Result busySilent = Silent(&d, BusyWait, seconds);
    const Result idleTick = Ticking(&d, master, WaitForQueue, seconds);
    const Result busyTick = Ticking(&d, master, BusyWait, seconds);

    std::printf("%-28s %14s %14s %10s\n", "", "WaitForQueue", "busy loop", "ratio");
    std::printf("%-28s %13.4f%% %13.4f%% %10.5f\n", "silent: CPU per second", idleSilent.cpuPerSecond * 100,
                busySilent.cpuPerSecond * 100, idleSilent.cpuPerSecond / busySilent.cpuPerSecond);
    std::printf("%-28s %13.4f%% %13.4f%% %10.5f\n", "100 ms bytes: CPU per second", idleTick.cpuPerSecond * 100,
                busyTick.cpuPerSecond * 100, idleTick.cpuPerSecond / busyTick.cpuPerSecond);
    std::printf("%-28s %12.3fms %12.3fms %10.3f\n", "100 ms bytes: median wake", idleTick.medianLatencyMs,
                busyTick.medianLatencyMs, idleTick.medianLatencyMs / busyTick.medianLatencyMs);
    std::printf("%-28s %12.3fms %12.3fms %10.3f\n", "100 ms bytes: worst wake", idleTick.maxLatencyMs,
                busyTick.maxLatencyMs, idleTick.maxLatencyMs / busyTick.maxLatencyMs);
    ClosePort(&d);
    close(master);
    return 0;
}
