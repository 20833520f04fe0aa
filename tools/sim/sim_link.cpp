// The pseudo-terminal side of the simulator (see sim_link.h).
//
// Descriptor ownership: the stream thread uses the master and the device-side
// descriptor while it runs; Stop and Disconnect join the thread before they
// close them. Every use of a descriptor and of the log holds mu.
#include "sim/sim_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// Time for bytes written to the master to reach the device side's queue
// (the kernel pushes them from a work queue), before that queue's count is
// trusted to be complete.
constexpr int kSettleMs = 20;

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    s.reserve(n * 3);
    char h[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(h, sizeof h, i ? " %02x" : "%02x", p[i]);
        s += h;
    }
    return s;
}

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

int PacingWaitMs(int64_t sent, double rate, double elapsed, bool modelDone) {
    int timeoutMs = 20;
    if (modelDone) return timeoutMs;  // nothing will be due: only serve the host
    double next = static_cast<double>(sent) / rate - elapsed;
    if (next < 0.02) timeoutMs = static_cast<int>(std::ceil(next * 1000.0));
    if (timeoutMs < 0) timeoutMs = 0;
    return timeoutMs;
}

struct SimLink::Impl {
    LinkOptions options;
    DeviceModel model{SimOptions{}};
    int master = -1;
    int slave = -1;  // kept open so the master never sees EIO/HUP before a host opens
    int wake = -1;   // eventfd that interrupts the thread's poll
    std::string devicePath;
    bool linkMade = false;
    FILE* log = nullptr;
    FILE* beatLog = nullptr;  // the R peaks sent; only the thread writes it
    int64_t beatsLogged = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::atomic<int64_t> framesSent{0};
    mutable std::mutex mu;
    LineSettings last;  // guarded by mu
    bool haveLast = false;
    bool hostPurged = false;  // guarded by mu: the host flushed its input once

    void Log(const char* tag, const std::string& text) {  // mu held
        if (!log) return;
        std::fprintf(log, "%s %s\n", tag, text.c_str());
        std::fflush(log);
    }

    // The R peaks of the frames sent so far (frames 0 .. sent-1 end at
    // sent / 128 s).
    void LogBeats(int64_t sent) {
        if (!beatLog) return;
        const double end = static_cast<double>(sent) / kFramesPerSecond;
        for (;;) {
            const double t = model.BeatTime(beatsLogged);
            if (!(t < end)) break;
            std::fprintf(beatLog, "%.6f\n", t);
            ++beatsLogged;
        }
        std::fflush(beatLog);
    }

    void CloseBeatLog() {
        if (beatLog) std::fclose(beatLog);
        beatLog = nullptr;
    }

    void WriteSettingsFile(const LineSettings& s) {
        if (options.settingsPath.empty()) return;
        std::string tmp = options.settingsPath + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f) return;
        std::fprintf(f, "%s\n", FormatSettings(s).c_str());
        std::fclose(f);
        std::rename(tmp.c_str(), options.settingsPath.c_str());
    }

    // The settings are polled, the host's purges come as packet-mode events:
    // read the events first, so a purge the host made before changing the
    // settings is logged before the change even when both fell between two
    // turns of the loop (as the open does: purge, then SetCommState).
    void CheckSettings() {  // mu held
        Receive();
        LineSettings s;
        if (master < 0 || !QueryLineSettings(master, &s)) return;
        if (haveLast && s == last) return;
        last = s;
        haveLast = true;
        Log("SET", FormatSettings(s));
        WriteSettingsFile(s);
    }

    // Writes what fits in the host's queue; the rest is lost like bytes a
    // UART receives while its buffer is full.
    void Send(const std::vector<uint8_t>& bytes) {  // mu held
        if (master < 0 || bytes.empty()) return;
        int queued = 0;
        if (ioctl(slave, FIONREAD, &queued) != 0) queued = 0;
        size_t room = queued < kHostQueueLimit ? static_cast<size_t>(kHostQueueLimit - queued) : 0;
        size_t n = bytes.size() < room ? bytes.size() : room;
        size_t done = 0;
        while (done < n) {
            ssize_t w = ::write(master, bytes.data() + done, n - done);
            if (w > 0) {
                done += static_cast<size_t>(w);
            } else if (w < 0 && errno == EINTR) {
                continue;
            } else {
                break;  // EAGAIN: the kernel buffer is full; count the rest as lost
            }
        }
        if (done > 0) Log("TX", Hex(bytes.data(), done));
        if (done < bytes.size()) Log("LOST", std::to_string(bytes.size() - done));
    }

    // Reads what the host wrote and the packet-mode events of the master.
    void Receive() {  // mu held
        uint8_t buf[4096];
        for (;;) {
            ssize_t r = ::read(master, buf, sizeof buf);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return;
            if (buf[0] == TIOCPKT_DATA) {
                if (r > 1) Log("RX", Hex(buf + 1, static_cast<size_t>(r - 1)));
                continue;
            }
            uint8_t st = buf[0];
            if (st & TIOCPKT_FLUSHREAD) {
                Log("EV", "flush-read");
                hostPurged = true;
            }
            if (st & TIOCPKT_FLUSHWRITE) Log("EV", "flush-write");
            if (st & TIOCPKT_STOP) Log("EV", "stop");
            if (st & TIOCPKT_START) Log("EV", "start");
        }
    }

    int Queued() const {  // mu held: bytes sent that the host has not read yet
        int queued = 0;
        if (slave < 0 || ioctl(slave, FIONREAD, &queued) != 0) return 0;
        return queued;
    }

    void CloseDescriptors() {  // mu held
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        master = slave = -1;
    }

    // Streams until the frame or time limit, then keeps serving the host's
    // writes and settings changes until Stop (or until closeAfter closes the
    // port).
    void Run() {
        const double rate = kFramesPerSecond * options.speed;
        Clock::time_point t0 = Clock::now();
        std::vector<uint8_t> chunk;
        bool streaming = true;
        bool holding = options.holdUntilOpen;
        while (!stop.load()) {
            if (holding) {
                std::lock_guard<std::mutex> lock(mu);
                if (hostPurged) {
                    holding = false;
                    t0 = Clock::now();  // frame 0 is due now
                    Log("EV", "host-open");
                }
            }
            double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
            int timeoutMs = 20;  // settings changes are noticed within this time
            if (streaming && options.seconds >= 0 && elapsed >= options.seconds) {
                std::lock_guard<std::mutex> lock(mu);
                Log("EV", "end");
                streaming = false;
                running.store(false);
            }
            if (streaming && !holding) {
                // Frames 0 .. due-1 are due now.
                int64_t due = static_cast<int64_t>(std::floor(elapsed * rate)) + 1;
                if (options.frames >= 0 && due > options.frames) due = options.frames;
                if (options.closeAfterFrames >= 0 && due > options.closeAfterFrames)
                    due = options.closeAfterFrames;
                chunk.clear();
                while (model.FramesSent() < due && model.NextFrame(chunk)) {
                }
                const int64_t sent = model.FramesSent();
                framesSent.store(sent);
                LogBeats(sent);
                std::unique_lock<std::mutex> lock(mu);
                Send(chunk);
                if (options.closeAfterFrames >= 0 && sent >= options.closeAfterFrames) {
                    // Let the host read the last frames first (at most 2 s):
                    // closing the master discards what the host has not read.
                    // The kernel moves written bytes to the device side's
                    // queue a moment later, so look only after a pause.
                    lock.unlock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
                    lock.lock();
                    for (int i = 0; i < 400 && !stop.load() && Queued() > 0; ++i) {
                        Receive();
                        lock.unlock();
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        lock.lock();
                    }
                    Receive();
                    CheckSettings();
                    CloseDescriptors();
                    Log("EV", "disconnect");
                    running.store(false);
                    return;
                }
                if (options.frames >= 0 && sent >= options.frames) {
                    Log("EV", "end");
                    streaming = false;
                    running.store(false);
                } else {
                    timeoutMs = PacingWaitMs(sent, rate, elapsed, sent < due);
                }
            }
            {
                std::lock_guard<std::mutex> lock(mu);
                CheckSettings();
            }
            pollfd fds[2] = {{master, POLLIN | POLLPRI, 0}, {wake, POLLIN, 0}};
            int pr = ::poll(fds, 2, timeoutMs);
            if (pr > 0 && (fds[0].revents & (POLLIN | POLLPRI))) {
                std::lock_guard<std::mutex> lock(mu);
                Receive();
            }
        }
        std::lock_guard<std::mutex> lock(mu);
        if (master >= 0) {
            Receive();
            CheckSettings();
        }
        running.store(false);
    }

    void JoinThread() {
        stop.store(true);
        if (wake >= 0) {
            uint64_t one = 1;
            ssize_t w = ::write(wake, &one, sizeof one);
            (void)w;
        }
        if (thread.joinable()) thread.join();
        running.store(false);
    }
};

SimLink::SimLink() : impl_(new Impl) {}

SimLink::~SimLink() {
    Stop();
    delete impl_;
}

bool SimLink::Start(const LinkOptions& options, std::string* devicePath, std::string* error) {
    Impl& m = *impl_;
    if (m.thread.joinable() || m.master >= 0) {
        if (error) *error = "simulator already started";
        return false;
    }
    auto fail = [&](const std::string& message) {
        std::lock_guard<std::mutex> lock(m.mu);
        m.CloseDescriptors();
        if (m.wake >= 0) ::close(m.wake);
        m.wake = -1;
        if (m.log) std::fclose(m.log);
        m.log = nullptr;
        m.CloseBeatLog();
        if (error) *error = message;
        return false;
    };
    if (!(options.speed > 0.0)) return fail("speed must be positive");
    m.options = options;
    std::string why;
    if (!LoadReplay(&m.options, &why)) return fail(why);
    m.model = DeviceModel(m.options.device);
    m.stop.store(false);
    m.framesSent.store(0);
    m.haveLast = false;
    m.hostPurged = false;

    m.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m.master < 0) return fail(Errno("posix_openpt"));
    if (grantpt(m.master) != 0) return fail(Errno("grantpt"));
    if (unlockpt(m.master) != 0) return fail(Errno("unlockpt"));
    char name[128];
    if (ptsname_r(m.master, name, sizeof name) != 0) return fail(Errno("ptsname_r"));
    m.devicePath = name;
    m.slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m.slave < 0) return fail(Errno("open device side"));
    // The device side starts raw (no echo, no line editing, no CR/LF
    // translation), as a serial port does; the host applies its own settings.
    termios t{};
    if (tcgetattr(m.slave, &t) != 0) return fail(Errno("tcgetattr"));
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(m.slave, TCSANOW, &t) != 0) return fail(Errno("tcsetattr"));
    int on = 1;
    if (ioctl(m.master, TIOCPKT, &on) != 0) return fail(Errno("TIOCPKT"));
    int fl = fcntl(m.master, F_GETFL);
    if (fl < 0 || fcntl(m.master, F_SETFL, fl | O_NONBLOCK) != 0) return fail(Errno("fcntl"));
    fcntl(m.master, F_SETFD, FD_CLOEXEC);
    m.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m.wake < 0) return fail(Errno("eventfd"));

    if (!options.logPath.empty()) {
        m.log = std::fopen(options.logPath.c_str(), "w");
        if (!m.log) return fail(Errno(("log " + options.logPath).c_str()));
    }
    m.beatsLogged = 0;
    if (!options.beatLogPath.empty()) {
        m.beatLog = std::fopen(options.beatLogPath.c_str(), "w");
        if (!m.beatLog) return fail(Errno(("beat log " + options.beatLogPath).c_str()));
    }
    if (!options.linkPath.empty()) {
        ::unlink(options.linkPath.c_str());  // a stale link from an earlier run
        if (::symlink(name, options.linkPath.c_str()) != 0)
            return fail(Errno(("symlink " + options.linkPath).c_str()));
        m.linkMade = true;
    }
    {
        std::lock_guard<std::mutex> lock(m.mu);
        m.CheckSettings();
    }
    if (devicePath) *devicePath = m.devicePath;
    m.running.store(true);
    m.thread = std::thread([&m] { m.Run(); });
    return true;
}

void SimLink::Stop() {
    Impl& m = *impl_;
    m.JoinThread();
    std::lock_guard<std::mutex> lock(m.mu);
    m.CloseDescriptors();
    if (m.wake >= 0) ::close(m.wake);
    m.wake = -1;
    if (m.linkMade) {
        char target[256];
        ssize_t n = ::readlink(m.options.linkPath.c_str(), target, sizeof target - 1);
        if (n >= 0) {
            target[n] = '\0';
            if (m.devicePath == target) ::unlink(m.options.linkPath.c_str());
        }
        m.linkMade = false;
    }
    if (m.log) std::fclose(m.log);
    m.log = nullptr;
    m.CloseBeatLog();
}

void SimLink::Disconnect() {
    Impl& m = *impl_;
    m.JoinThread();
    std::lock_guard<std::mutex> lock(m.mu);
    if (m.master < 0) return;
    m.Receive();
    m.CloseDescriptors();
    m.Log("EV", "disconnect");
}

bool SimLink::Running() const { return impl_->running.load(); }

int64_t SimLink::FramesSent() const { return impl_->framesSent.load(); }

LineSettings SimLink::Settings() const {
    Impl& m = *impl_;
    std::lock_guard<std::mutex> lock(m.mu);
    LineSettings s;
    if (m.master >= 0 && QueryLineSettings(m.master, &s)) return s;
    return m.last;
}

bool SimLink::Drain(int timeoutMs) {
    Impl& m = *impl_;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m.mu);
            if (m.slave < 0) return false;
            int queued = 0;
            if (ioctl(m.slave, FIONREAD, &queued) != 0) return false;
            if (queued == 0) return true;
        }
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace sim
