// Tick counter, beep and idle wait of the POSIX backend.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/posix_port.h"

namespace platform {

// The backend's one clock: the write timeouts (serial_posix.cpp) and the
// reader's pace (input_queue.cpp) read it too.
uint32_t TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Kept to 32 bits so it wraps like GetTickCount.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void SimpleBeep() {
    // BEL to a terminal; nothing when standard error is a file or a pipe.
    if (isatty(STDERR_FILENO)) {
        const ssize_t ignored = write(STDERR_FILENO, "\a", 1);
        (void)ignored;
    }
}

namespace port {

void IdleWait(Port* port, uint32_t queued, uint32_t wanted, uint32_t maxMs) {
    if (port && port->fd >= 0) {
        // The reader thread notifies on every arrival; a port whose device
        // has gone gets nothing more, so the wait then lasts the whole time.
        posix::WaitQueued(port, wanted, maxMs);
        return;
    }
    const timespec t{static_cast<time_t>(maxMs / 1000), static_cast<long>(maxMs % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

}  // namespace port

}  // namespace platform
