// serial_wait_bench: what a wait for the device costs, and what the input
// queue carries.
//
// Opens a pseudo-terminal, maps COM5 to its slave (NYX_COM5) and measures,
// for WaitForQueue (the idle-waiting poll every method uses), a loop of a
// queue query and a 1 ms sleep per turn (the wait before the backend had its
// own queue), and a plain busy loop over the queue count, in the same run:
//   silent line   CPU time per second of waiting (nothing arrives);
//   100 ms bytes  CPU time per second, and the wake-up latency from the
//                 byte's write on the master to the wait's return.
// CPU is the whole process's (the backend's reader thread included).
// Throughput: 16 MiB written on the master as fast as it takes them, read
// through the port (reader thread, 64 KiB queue with XON/XOFF input flow
// control so nothing is dropped, ReadPort of 4096 bytes after each wait)
// against read() on the slave of a second pseudo-terminal. Usage: serial_wait_bench [seconds]
#include <fcntl.h>
#include <termios.h>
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
double Cpu() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

// The reference: the same queue poll with no pause between polls.
bool BusyWait(device::LinkState* link, uint32_t wanted, uint32_t limitMs) {
    const uint32_t start = platform::TickCount();
    while (serial::BytesInQueue(link) < wanted)
        if (platform::TickCount() - start > limitMs) return false;
    return true;
}

// The wait as it was: a queue query and a 1 ms sleep per turn.
bool TickWait(device::LinkState* link, uint32_t wanted, uint32_t limitMs) {
    const uint32_t start = platform::TickCount();
    while (serial::BytesInQueue(link) < wanted) {
        if (platform::TickCount() - start > limitMs) return false;
        const timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
    return true;
}

using WaitFn = bool (*)(device::LinkState*, uint32_t, uint32_t);

struct Result {
    double cpuPerSecond = 0;  // CPU seconds per wall second of waiting
    double medianLatencyMs = 0;
    double maxLatencyMs = 0;
};

Result Silent(device::LinkState* link, WaitFn wait, double seconds) {
    const double w0 = Wall(), c0 = Cpu();
    wait(link, 1, static_cast<uint32_t>(seconds * 1000));
    return Result{(Cpu() - c0) / (Wall() - w0), 0, 0};
}

Result Ticking(device::LinkState* link, int master, WaitFn wait, double seconds) {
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
    platform::port::PurgeComm(link->portHandle, platform::port::kPurgeRxClear);  // nothing left from the phase before
    const double w0 = Wall(), c0 = Cpu();
    while (Wall() - w0 < seconds) {
        if (!wait(link, 1, 5000)) break;
        if (sentAt > 0) latencies.push_back((Wall() - sentAt) * 1000.0);
        uint8_t b;
        serial::ReadPort(link, &b, 1);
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

constexpr size_t kFlood = 16u << 20;

// Writes kFlood bytes on `master` as fast as the other side takes them.
std::thread Flood(int master) {
    return std::thread([master] {
        std::vector<char> chunk(65536, 'f');
        for (size_t done = 0; done < kFlood;) {
            const ssize_t n = write(master, chunk.data(), std::min(chunk.size(), kFlood - done));
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    });
}

// MB/s through the port: waits and ReadPort of up to 4096 bytes.
double ThroughPort(device::LinkState* link, int master) {
    std::vector<uint8_t> buf(4096);
    std::thread writer = Flood(master);
    const double w0 = Wall();
    size_t got = 0;
    while (got < kFlood && serial::WaitForQueue(link, 1, 5000)) got += serial::ReadPort(link, buf.data(), 4096);
    const double mbs = got / (Wall() - w0) / 1e6;
    writer.join();
    return mbs;
}

// MB/s of read() on the slave of a pseudo-terminal of its own (raw).
double ThroughRead() {
    const int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) return 0;
    const int s = open(ptsname(m), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(s, &t);
    cfmakeraw(&t);
    tcsetattr(s, TCSANOW, &t);
    std::vector<char> buf(4096);
    std::thread writer = Flood(m);
    const double w0 = Wall();
    size_t got = 0;
    while (got < kFlood) {
        const ssize_t n = read(s, buf.data(), buf.size());
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    const double mbs = got / (Wall() - w0) / 1e6;
    writer.join();
    close(s);
    close(m);
    return mbs;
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
    device::DeviceState d{};
    device::InitDeviceState(nullptr, &d);
    d.link.portNumber = 5;
    if (!serial::OpenPort(&d.link) || !serial::ApplyCommState(&d.link)) {
        std::fprintf(stderr, "cannot open the pseudo-terminal as COM5 (error %u)\n", platform::port::LastError());
        return 1;
    }

    const Result idleSilent = Silent(&d.link, serial::WaitForQueue, seconds);
    const Result tickSilent = Silent(&d.link, TickWait, seconds);
    const Result busySilent = Silent(&d.link, BusyWait, seconds);
    const Result idleTick = Ticking(&d.link, master, serial::WaitForQueue, seconds);
    const Result tickTick = Ticking(&d.link, master, TickWait, seconds);
    const Result busyTick = Ticking(&d.link, master, BusyWait, seconds);

    std::printf("%-28s %13s %13s %13s %9s %9s\n", "", "WaitForQueue", "1 ms tick", "busy loop", "/tick", "/busy");
    auto row = [](const char* name, double a, double b, double c, const char* unit, double scale) {
        std::printf("%-28s %11.4f%-2s %11.4f%-2s %11.4f%-2s %9.4f %9.4f\n", name, a * scale, unit, b * scale, unit,
                    c * scale, unit, a / b, a / c);
    };
    row("silent: CPU per second", idleSilent.cpuPerSecond, tickSilent.cpuPerSecond, busySilent.cpuPerSecond, "%", 100);
    row("100 ms bytes: CPU per second", idleTick.cpuPerSecond, tickTick.cpuPerSecond, busyTick.cpuPerSecond, "%", 100);
    row("100 ms bytes: median wake", idleTick.medianLatencyMs, tickTick.medianLatencyMs, busyTick.medianLatencyMs,
        "ms", 1);
    row("100 ms bytes: worst wake", idleTick.maxLatencyMs, tickTick.maxLatencyMs, busyTick.maxLatencyMs, "ms", 1);

    // XON/XOFF input flow control: a full queue holds bytes back rather than
    // dropping them, so every byte written is read; a 64 KiB queue.
    d.link.flowControl = 4;
    serial::ApplyCommState(&d.link);
    platform::port::SetupComm(d.link.portHandle, 65536, 4096);
    const double port = ThroughPort(&d.link, master);
    const double raw = ThroughRead();
    std::printf("\nthroughput, 16 MiB flood: through the port %.1f MB/s, read() on a pseudo-terminal %.1f MB/s, "
                "ratio %.3f\n", port, raw, port / raw);
    serial::ClosePort(&d.link);
    close(master);
    return 0;
}
