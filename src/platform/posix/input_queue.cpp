// The input queue of a POSIX port and the reader thread that fills it.
//
// A Windows serial driver keeps an input queue of the size SetupComm asked
// for and fills it from the line whether or not anyone reads; the kernel's
// tty buffer stops at 4095 bytes. So each open port has a thread that waits
// in poll() on the descriptor and moves every byte that arrives into a ring
// of `capacity` bytes. The host's thread takes bytes out (ReadFile), counts
// them (ClearCommError), empties the ring (PurgeComm) and sleeps on the
// condition variable until enough have come (IdleWait). No other call of
// the plug-in runs on the reader thread.
//
// Full ring: without input flow control further bytes are read and dropped,
// and ClearCommError reports CE_RXOVER once, as Windows does. With XON/XOFF
// input or the RTS handshake on, the reader stops taking bytes instead, so
// the kernel's buffer fills and its own flow control throttles the sender.
//
// The device going away (EIO from read, or a hang-up) ends the thread; the
// queue keeps what had arrived and ClearCommError fails from then on.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/posix/posix_port.h"

namespace platform {
namespace posix {

namespace {

constexpr uint32_t kDefaultQueue = 4096;  // until SetupComm, as a Windows driver's default
constexpr size_t kChunk = 4096;           // one read: the most a tty hands over at once

// Appends what fits; the rest is dropped and noted. q.mu held.
void Append(InputQueue& q, const uint8_t* bytes, uint32_t n) {
    const uint32_t room = q.capacity - q.count;
    if (n > room) {
        q.overflow = true;
        n = room;
    }
    uint32_t tail = (q.head + q.count) % (q.capacity ? q.capacity : 1);
    for (uint32_t done = 0; done < n;) {
        const uint32_t run = std::min(n - done, q.capacity - tail);
        std::memcpy(q.ring + tail, bytes + done, run);
        done += run;
        tail = (tail + run) % q.capacity;
    }
    q.count += n;
}

void MarkGone(InputQueue& q, int e) {  // q.mu held
    q.gone = true;
    q.goneErrno = e;
    q.changed.notify_all();
}

void ReaderLoop(Port* port) {
    InputQueue& q = port->in;
    uint8_t chunk[kChunk];
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(q.mu);
            q.changed.wait(lock, [&] { return q.stop || !q.holdWhenFull || q.count < q.capacity; });
            if (q.stop) return;
        }
        pollfd fds[2] = {{port->fd, POLLIN, 0}, {port->wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            std::lock_guard<std::mutex> lock(q.mu);
            MarkGone(q, errno);
            return;
        }
        if (fds[1].revents) return;  // the port is closing
        if (!fds[0].revents) continue;
        std::lock_guard<std::mutex> lock(q.mu);
        if (q.stop) return;
        // The read happens under the lock (it never blocks: O_NONBLOCK), so a
        // purge sees either none or all of a chunk.
        size_t want = kChunk;
        if (q.holdWhenFull) want = std::min<size_t>(want, q.capacity - q.count);
        if (want == 0) continue;
        const ssize_t n = read(port->fd, chunk, want);
        if (n > 0) {
            Append(q, chunk, static_cast<uint32_t>(n));
            q.changed.notify_all();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n == 0 && !(fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) continue;
        MarkGone(q, n < 0 ? errno : 0);  // EIO, or a hang-up with nothing left to read
        return;
    }
}

}  // namespace

bool StartReader(Port* port) {
    InputQueue& q = port->in;
    q.ring = new (std::nothrow) uint8_t[kDefaultQueue];
    if (!q.ring) return false;
    q.capacity = kDefaultQueue;
    port->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (port->wakeFd >= 0) {
        try {
            port->reader = std::thread(ReaderLoop, port);
            return true;
        } catch (const std::system_error&) {
        }
        close(port->wakeFd);
        port->wakeFd = -1;
    }
    delete[] q.ring;
    q.ring = nullptr;
    q.capacity = 0;
    return false;
}

void StopReader(Port* port) {
    InputQueue& q = port->in;
    if (port->reader.joinable()) {
        {
            std::lock_guard<std::mutex> lock(q.mu);
            q.stop = true;
            q.changed.notify_all();
        }
        const uint64_t one = 1;
        const ssize_t ignored = write(port->wakeFd, &one, sizeof one);
        (void)ignored;
        port->reader.join();
    }
    if (port->wakeFd >= 0) close(port->wakeFd);
    port->wakeFd = -1;
    delete[] q.ring;
    q.ring = nullptr;
    q.capacity = q.count = q.head = 0;
}

bool ResizeQueue(Port* port, uint32_t capacity) {
    if (capacity == 0) return false;
    uint8_t* ring = new (std::nothrow) uint8_t[capacity];
    if (!ring) return false;
    InputQueue& q = port->in;
    std::lock_guard<std::mutex> lock(q.mu);
    const uint32_t keep = std::min(q.count, capacity);
    for (uint32_t i = 0; i < keep; ++i) ring[i] = q.ring[(q.head + i) % q.capacity];
    if (keep < q.count) q.overflow = true;
    delete[] q.ring;
    q.ring = ring;
    q.capacity = capacity;
    q.head = 0;
    q.count = keep;
    q.changed.notify_all();
    return true;
}

uint32_t TakeQueued(Port* port, uint8_t* buffer, uint32_t count) {
    InputQueue& q = port->in;
    std::lock_guard<std::mutex> lock(q.mu);
    const uint32_t n = std::min(count, q.count);
    for (uint32_t done = 0; done < n;) {
        const uint32_t run = std::min(n - done, q.capacity - q.head);
        std::memcpy(buffer + done, q.ring + q.head, run);
        done += run;
        q.head = (q.head + run) % q.capacity;
    }
    q.count -= n;
    if (q.count == 0) q.head = 0;
    if (n && q.holdWhenFull) q.changed.notify_all();  // room again: the reader may go on
    return n;
}

int PurgeInput(Port* port) {
    InputQueue& q = port->in;
    std::lock_guard<std::mutex> lock(q.mu);
    const int e = FlushQueues(port->fd, true, false);
    q.head = q.count = 0;
    q.changed.notify_all();
    return e;
}

void WaitQueued(Port* port, uint32_t wanted, uint32_t maxMs) {
    InputQueue& q = port->in;
    std::unique_lock<std::mutex> lock(q.mu);
    q.changed.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return q.count >= wanted; });
}

}  // namespace posix
}  // namespace platform
