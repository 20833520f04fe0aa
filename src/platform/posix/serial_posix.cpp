// The serial driver over a POSIX terminal device (termios). "COMn" is the
// path in $NYX_COMn when set, else /dev/ttyS<n-1> (Wine's mapping).
// A read takes what the port's input queue holds (input_queue.cpp fills
// it); a write returns once its bytes have left the kernel's output queue
// or its total timeout has passed. Nothing is carried out after the call
// returns, so a failed transfer always reports 0 bytes.
//
// Where bytes count as "sent": on a UART, when TIOCOUTQ no longer holds
// them. On a pseudo-terminal TIOCOUTQ always reads 0 and tcdrain returns at
// once: a byte the kernel accepted already sits in the device side's read
// buffer (measured: 13874 bytes accepted, 4095 readable at once, the rest
// delivered as the device reads; all of it still readable after the port
// closes). Only a TCOFLUSH from this side would throw it away there.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <new>

#include "platform/posix/posix_port.h"

namespace platform {
namespace port {

namespace posix {

namespace {
// Per thread, as Win32's last-error value is. Initial-exec: the plug-in is
// loaded with dlopen, and a dynamically allocated TLS block of a library is
// what LeakSanitizer's tracer trips over at exit once threads (the port
// readers) have come and gone; four bytes fit the static TLS reserve.
__attribute__((tls_model("initial-exec"))) thread_local uint32_t lastError = 0;
}

void SetLastError(uint32_t error) { lastError = error; }

uint32_t ErrorFromErrno(int e) {
    switch (e) {
        case ENOENT: case ENXIO: case ENODEV: case ENOTDIR: return kErrorFileNotFound;
        case EACCES: case EPERM: case EBUSY: case EWOULDBLOCK: return kErrorAccessDenied;
        case EBADF: return kErrorInvalidHandle;
        case ENOTTY: case ENOSYS: case EOPNOTSUPP: return kErrorNotSupported;
        case EINVAL: return kErrorInvalidParameter;
        case ETIMEDOUT: return kErrorTimeout;
        default: return kErrorGenFailure;  // EIO and the rest: the device failed
    }
}

}  // namespace posix

using posix::ErrorFromErrno;
using posix::SetLastError;

namespace {

bool Fail(uint32_t error) {
    SetLastError(error);
    return false;
}
bool FailErrno(int e) { return Fail(ErrorFromErrno(e)); }

bool Valid(Port* port) {
    if (port && port->fd >= 0) return true;
    return Fail(kErrorInvalidHandle);
}

// n of "COMn" (1 ..), or 0 when the name is not of that form.
int ComNumber(const char* name) {
    if (!name || std::strncmp(name, "COM", 3) != 0 || name[3] < '1' || name[3] > '9') return 0;
    long n = 0;
    for (const char* p = name + 3; *p; ++p) {
        if (*p < '0' || *p > '9' || n > 9999) return 0;
        n = n * 10 + (*p - '0');
    }
    return static_cast<int>(n);
}

// The device side has gone (the other end of a pseudo-terminal closed, a
// USB adapter was pulled): the descriptor reports a hang-up.
bool HungUp(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Ports open in this process (DllCanUnloadNow must not let the library go
// while a reader thread runs its code).
std::atomic<uint32_t> openPorts{0};

}  // namespace

uint32_t LastError() { return posix::lastError; }

Port* OpenComm(const char* comName) {
    const int n = ComNumber(comName);
    if (n == 0) {
        SetLastError(kErrorFileNotFound);
        return nullptr;
    }
    char var[16];
    std::snprintf(var, sizeof var, "NYX_COM%d", n);
    char path[256];
    const char* mapped = std::getenv(var);
    if (mapped && *mapped) std::snprintf(path, sizeof path, "%s", mapped);
    else std::snprintf(path, sizeof path, "/dev/ttyS%d", n - 1);

    const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    // No sharing, as on Windows: flock also holds against root (TIOCEXCL does not).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        close(fd);
        SetLastError(e == EWOULDBLOCK ? kErrorAccessDenied : ErrorFromErrno(e));
        return nullptr;
    }
    if (!isatty(fd)) {  // not a serial device: as if there were no such port
        close(fd);
        SetLastError(kErrorFileNotFound);
        return nullptr;
    }
    if (int e = posix::MakeRaw(fd)) {
        close(fd);
        SetLastError(ErrorFromErrno(e));
        return nullptr;
    }
    Port* port = new (std::nothrow) Port;
    if (!port) {
        close(fd);
        SetLastError(kErrorGenFailure);
        return nullptr;
    }
    port->fd = fd;
    if (!posix::StartReader(port)) {
        close(fd);
        delete port;
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    ++openPorts;
    LineState& s = port->shadow;
    s.dcbLength = kDcbLength;
    s.fBinary = true;
    s.fDtrControl = kDtrControlEnable;
    s.fRtsControl = kRtsControlEnable;
    s.xonLim = 2048;
    s.xoffLim = 512;
    port->haveCounters = posix::ReadCounters(fd, &port->counters);
    return port;
}

bool SetupComm(Port* port, uint32_t inQueue, uint32_t outQueue) {
    // The input queue is ours (input_queue.cpp); the kernel sizes its output
    // queue itself, so that request is accepted as given.
    if (!Valid(port)) return false;
    if (inQueue == 0) return Fail(kErrorInvalidParameter);
    if (!posix::ResizeQueue(port, inQueue)) return Fail(kErrorNotEnoughMemory);
    return true;
}

bool PurgeComm(Port* port, uint32_t flags) {
    if (!Valid(port)) return false;
    if (flags & ~uint32_t{kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear})
        return Fail(kErrorInvalidParameter);
    // Nothing is ever outstanding, so the abort flags have nothing to abort.
    if (flags & kPurgeRxClear)
        if (int e = posix::PurgeInput(port)) return FailErrno(e);
    // Output: a completed write has left the driver, so only bytes still in
    // the kernel's output queue are discarded. When it is empty nothing is
    // flushed: on a pseudo-terminal TCOFLUSH would discard what the device
    // side received and has not read yet (bytes reported as written).
    if ((flags & kPurgeTxClear) && posix::OutputQueued(port->fd) > 0)
        if (int e = posix::FlushQueues(port->fd, false, true)) return FailErrno(e);
    return true;
}

bool SetCommTimeouts(Port* port, const CommTimeouts* timeouts) {
    if (!Valid(port)) return false;
    if (!timeouts) return Fail(kErrorInvalidParameter);
    port->timeouts = *timeouts;
    return true;
}

bool GetCommTimeouts(Port* port, CommTimeouts* timeouts) {
    if (!Valid(port)) return false;
    if (!timeouts) return Fail(kErrorInvalidParameter);
    *timeouts = port->timeouts;
    return true;
}

bool GetCommState(Port* port, LineState* state) {
    if (!Valid(port)) return false;
    if (!state) return Fail(kErrorInvalidParameter);
    LineState s = port->shadow;
    if (int e = posix::ReadLine(port->fd, &s)) return FailErrno(e);
    *state = s;
    return true;
}

bool SetCommState(Port* port, const LineState* state) {
    if (!Valid(port)) return false;
    if (!state) return Fail(kErrorInvalidParameter);
    const LineState& s = *state;
    // What a Windows serial driver refuses with ERROR_INVALID_PARAMETER.
    const bool badSize = s.byteSize < 5 || s.byteSize > 8;
    const bool badStop = s.stopBits > 2 || (s.stopBits == 1 && s.byteSize != 5) || (s.stopBits == 2 && s.byteSize == 5);
    const bool badXChars = (s.fOutX || s.fInX) && s.xonChar == s.xoffChar;
    if (s.baudRate == 0 || badSize || s.parity > 4 || badStop || badXChars) return Fail(kErrorInvalidParameter);
    if (int e = posix::WriteLine(port->fd, s)) return FailErrno(e);
    port->shadow = s;
    {
        // Input flow control on: a full queue holds bytes back rather than
        // dropping them (input_queue.cpp).
        std::lock_guard<std::mutex> lock(port->in.mu);
        port->in.holdWhenFull = s.fInX || s.fRtsControl == kRtsControlHandshake;
        const uint32_t bitsPerByte = 1u + s.byteSize + (s.parity ? 1u : 0u) + (s.stopBits ? 2u : 1u);
        port->in.bytesPerSecond = s.baudRate / bitsPerByte;
        port->in.changed.notify_all();
    }
    // As a Windows driver does: DTR and RTS follow the line state's control
    // modes ("enable" raises, "disable" lowers; handshake leaves them to the
    // hardware). A pseudo-terminal has no modem lines, so failures are ignored.
    int raise = 0, lower = 0;
    if (s.fDtrControl == kDtrControlEnable) raise |= TIOCM_DTR;
    if (s.fDtrControl == kDtrControlDisable) lower |= TIOCM_DTR;
    if (s.fRtsControl == kRtsControlEnable) raise |= TIOCM_RTS;
    if (s.fRtsControl == kRtsControlDisable) lower |= TIOCM_RTS;
    if (raise) (void)ioctl(port->fd, TIOCMBIS, &raise);
    if (lower) (void)ioctl(port->fd, TIOCMBIC, &lower);
    return true;
}

bool ClearCommError(Port* port, uint32_t* errors, CommStatus* status) {
    if (!Valid(port)) return false;
    posix::Refresh(port);
    {
        std::lock_guard<std::mutex> lock(port->in.mu);
        if (port->in.gone) return Fail(kErrorNotReady);
    }
    if (HungUp(port->fd)) return Fail(kErrorNotReady);
    uint32_t flags = 0;
    LineCounters now{};
    if (port->haveCounters && posix::ReadCounters(port->fd, &now)) {
        const LineCounters& was = port->counters;
        if (now.frame != was.frame) flags |= kCeFrame;
        if (now.overrun != was.overrun) flags |= kCeOverrun;
        if (now.parity != was.parity) flags |= kCeRxParity;
        if (now.brk != was.brk) flags |= kCeBreak;
        if (now.bufOverrun != was.bufOverrun) flags |= kCeRxOver;
        port->counters = now;
    }
    {
        std::lock_guard<std::mutex> lock(port->in.mu);
        if (port->in.overflow) flags |= kCeRxOver;  // reported once, then cleared
        port->in.overflow = false;
        if (status) status->inQueue = port->in.count;
    }
    if (status) status->outQueue = posix::OutputQueued(port->fd);
    if (errors) *errors = flags;
    return true;
}

bool EscapeCommFunction(Port* port, uint32_t function) {
    if (!Valid(port)) return false;
    int bits = 0;
    unsigned long request = 0;
    switch (function) {
        case kSetDtr: request = TIOCMBIS; bits = TIOCM_DTR; break;
        case kClrDtr: request = TIOCMBIC; bits = TIOCM_DTR; break;
        case kSetRts: request = TIOCMBIS; bits = TIOCM_RTS; break;
        case kClrRts: request = TIOCMBIC; bits = TIOCM_RTS; break;
        case kSetXoff: return posix::SuspendOutput(port->fd, true) ? FailErrno(errno) : true;
        case kSetXon: return posix::SuspendOutput(port->fd, false) ? FailErrno(errno) : true;
        case kSetBreak: return ioctl(port->fd, TIOCSBRK) == 0 ? true : FailErrno(errno);
        case kClrBreak: return ioctl(port->fd, TIOCCBRK) == 0 ? true : FailErrno(errno);
        default: return Fail(kErrorInvalidParameter);
    }
    if (ioctl(port->fd, request, &bits) != 0) {
        // A pseudo-terminal has no modem lines: Windows drivers say "not supported".
        const int e = errno;
        return Fail(e == EINVAL || e == ENOTTY ? kErrorNotSupported : ErrorFromErrno(e));
    }
    return true;
}

bool FlushFileBuffers(Port* port) {
    if (!Valid(port)) return false;
    if (int e = posix::Drain(port->fd)) return FailErrno(e);
    return true;
}

bool ReadFile(Port* port, void* buffer, uint32_t count, uint32_t* transferred) {
    if (transferred) *transferred = 0;
    if (!Valid(port)) return false;
    if (count == 0) return true;
    const uint32_t n = posix::TakeQueued(port, static_cast<uint8_t*>(buffer), count);
    if (n == 0) {
        std::lock_guard<std::mutex> lock(port->in.mu);
        // Nothing queued: 0 bytes, unless the device has gone (the read failed).
        if (port->in.gone) return FailErrno(port->in.goneErrno ? port->in.goneErrno : EIO);
    }
    if (transferred) *transferred = n;
    return true;
}

bool WriteFile(Port* port, const void* bytes, uint32_t count, uint32_t* transferred) {
    if (transferred) *transferred = 0;
    if (!Valid(port)) return false;
    // Total timeout as on Windows: multiplier * bytes + constant; both 0
    // means no limit.
    const uint64_t limit = uint64_t{port->timeouts.writeTotalTimeoutMultiplier} * count +
                           port->timeouts.writeTotalTimeoutConstant;
    const uint32_t start = TickCount();
    // Milliseconds left of the limit (at most `cap`); 0 once it has passed.
    auto left = [&](uint32_t cap) -> uint32_t {
        if (limit == 0) return cap;
        const uint32_t spent = TickCount() - start;
        return spent >= limit ? 0 : static_cast<uint32_t>(std::min<uint64_t>(limit - spent, cap));
    };
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = write(port->fd, p + done, count - done);
        if (n > 0) {
            done += static_cast<uint32_t>(n);
            continue;
        }
        // A failure ends the call as one refused at once: 0 reported
        // (platform.h), whatever went out before it.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return FailErrno(errno);
        const uint32_t waitMs = left(100);
        if (waitMs == 0) break;  // timed out: fewer bytes, as Windows reports
        pollfd pf{port->fd, POLLOUT, 0};
        poll(&pf, 1, static_cast<int>(waitMs));
        if (pf.revents & (POLLHUP | POLLERR | POLLNVAL)) return Fail(kErrorGenFailure);
    }
    // Complete only once the bytes have left: wait for the kernel's output
    // queue to empty, a character time per byte still queued (1 ms at least,
    // 20 at most between looks). What is still queued when the time is up
    // is discarded and not reported, as a Windows write that times out.
    const uint32_t bitsPerByte = 1u + port->shadow.byteSize + (port->shadow.parity ? 1u : 0u) + 1u;
    for (uint32_t queued; (queued = posix::OutputQueued(port->fd)) > 0;) {
        const uint64_t needMs = port->shadow.baudRate
                                    ? uint64_t{queued} * bitsPerByte * 1000u / port->shadow.baudRate
                                    : 20u;
        const uint32_t waitMs = left(static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(needMs, 1), 20)));
        if (waitMs == 0) {
            const uint32_t unsent = posix::OutputQueued(port->fd);
            posix::FlushQueues(port->fd, false, true);
            done -= std::min(unsent, done);
            break;
        }
        const timespec pause{0, static_cast<long>(waitMs) * 1000000L};
        nanosleep(&pause, nullptr);
    }
    if (transferred) *transferred = done;
    return true;
}

bool CloseHandle(Port* port) {
    if (!Valid(port)) return false;
    posix::StopReader(port);  // before the descriptor goes: the thread polls it
    --openPorts;
    close(port->fd);  // also drops the flock
    port->fd = -1;
    delete port;
    return true;
}

uint32_t PortsOpen() { return openPorts.load(); }

}  // namespace port
}  // namespace platform
