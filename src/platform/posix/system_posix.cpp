// Tick counter, beep and idle wait of the POSIX backend.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/posix_port.h"

namespace platform {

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

void IdleWait(Port* port) {
    static const timespec kMillisecond{0, 1000000};
    if (!port || port->fd < 0) {
        nanosleep(&kMillisecond, nullptr);
        return;
    }
    // Wake on new input, at most after ~1 ms. When the descriptor is
    // readable already (bytes queued but not yet enough, or a hang-up),
    // poll would return at once: sleep the millisecond instead of spinning.
    pollfd p{port->fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 0) {
        nanosleep(&kMillisecond, nullptr);
        return;
    }
    poll(&p, 1, 1);
}

}  // namespace platform
