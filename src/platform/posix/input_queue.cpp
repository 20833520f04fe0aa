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
namespace port {
namespace posix {

namespace {

constexpr uint32_t kDefaultQueue = 4096;  // until SetupComm, as a Windows driver's default
constexpr size_t kChunk = 4096;           // one read: the most a tty hands over at once
constexpr uint32_t kMaxNapMs = 1000;      // longest pause between reads of a trickle (see ReaderLoop)
constexpr uint32_t kNapBytes = 512;       // a pause with nobody waiting: this much line time (1/8 of the tty's buffer)
constexpr uint32_t kSafeBytes = 2048;     // no pause longer than this much takes to come: half the tty's buffer

// How long the reader leaves bytes in the kernel after a read that emptied
// it: as long as the line needs for the bytes a waiting host thread still
// misses (they cannot come sooner), or for kNapBytes when nobody waits, but
// never longer than kSafeBytes take on the line (the kernel's buffer must
// not fill); 1 to kMaxNapMs ms. q.mu held.
int NapMs(const InputQueue& q) {
    const uint32_t missing = q.waitingFor > q.count ? q.waitingFor - q.count : kNapBytes;
    if (q.bytesPerSecond == 0) return static_cast<int>(kMaxNapMs);
    const uint64_t ms = uint64_t{std::min(missing, kSafeBytes)} * 1000u / q.bytesPerSecond;
    return static_cast<int>(std::max<uint64_t>(1, std::min<uint64_t>(ms, kMaxNapMs)));
}

// Appends what fits; the rest is dropped and noted. q.mu held. The note
// (CE_RXOVER at the next ClearCommError) is all the serial layer learns of
// the drop, and what keeps a recording that spans the dropped stretch from
// passing as good data (LinkState::lossAhead, serial_port.cpp): every path
// that drops a byte, in whichever thread, must set it. Covered by
// posix_queue_test (FullQueueDropsNewBytesAndReportsRxOverOnce) and
// posix_instance_test (RecordingAcrossAnOverflow...).
void Append(InputQueue& q, const uint8_t* bytes, uint32_t n) {
    q.received += n;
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

enum class Fill { kDrained, kMore, kGone };

// One non-blocking read from the descriptor into the queue. q.mu held, so
// a purge sees either none or all of a read. kMore when the read filled its
// chunk (more may wait), kGone when the device has gone: EIO, or (for the
// reader, which saw `hungUp` from poll) a hang-up with nothing left.
Fill FillOnce(Port* port, bool hungUp) {
    InputQueue& q = port->in;
    if (q.gone) return Fill::kGone;
    size_t want = kChunk;
    if (q.holdWhenFull) want = std::min<size_t>(want, q.capacity - q.count);
    if (want == 0) return Fill::kDrained;  // held back: the kernel keeps them
    uint8_t chunk[kChunk];
    const ssize_t n = read(port->fd, chunk, want);
    if (n > 0) {
        Append(q, chunk, static_cast<uint32_t>(n));
        if (q.waitingFor != 0 && q.count >= q.waitingFor) q.changed.notify_all();
        return static_cast<size_t>(n) == want ? Fill::kMore : Fill::kDrained;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Fill::kDrained;
    if (n == 0 && !hungUp) return Fill::kDrained;
    MarkGone(q, n < 0 ? errno : 0);
    return Fill::kGone;
}

// A device sends a frame every few milliseconds; taking each as it comes
// would wake this thread (and a waiting host thread) hundreds of times a
// second. So after a read that emptied the kernel's buffer the reader
// pauses NapMs(): the line time of the bytes the host thread waits for, or
// of 512 bytes when it waits for none, no longer than 2048 bytes take on the
// line and at most a second (at 9600 baud a line delivers 960 bytes in that
// time; the kernel holds 4095). At device pace (896 bytes a second) a
// recording's wait for a block of 931 bytes thus costs the reader about
// five wakes, not one every 200 ms. The host thread
// is woken only when the count it waits for is reached. Every count the
// host asks for is exact all the same: ClearCommError first moves what
// the descriptor holds (Refresh), so results and time limits do not depend
// on the pauses. A host thread that starts to wait ends a pause, and the
// pause that follows a read is the line time of the bytes it still misses,
// so a wake comes late only for a device faster than its line (a
// pseudo-terminal can be), by one pause at most. Such a device also
// shortens the pauses: no more than 512 bytes at the pace they came (a
// simulated device that is not throttled loses bytes beyond that). A
// read that filled its chunk (a flood) is followed at once by the next.
void ReaderLoop(Port* port) {
    InputQueue& q = port->in;
    int napMs = 0;
    DevicePace pace;
    pace.capMs = static_cast<int>(kMaxNapMs);
    pace.Note(0, TickCount(), kNapBytes, static_cast<int>(kMaxNapMs));  // the reader starts: nothing known
    for (;;) {
        if (napMs > 0) {
            // A host thread that starts waiting ends the pause: the next
            // read then happens as its bytes come.
            std::unique_lock<std::mutex> lock(q.mu);
            const uint32_t serial = q.waitSerial;
            q.changed.wait_for(lock, std::chrono::milliseconds(napMs),
                               [&] { return q.stop || q.waitSerial != serial; });
            if (q.stop) return;
        }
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
        const Fill f = FillOnce(port, (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0);
        if (f == Fill::kGone) return;
        // A device faster than its line (a pseudo-terminal has no baud rate):
        // no pause longer than kNapBytes take at the pace the bytes came, so
        // the kernel's buffer never fills during a pause.
        pace.Note(q.received, TickCount(), kNapBytes, static_cast<int>(kMaxNapMs));
        napMs = f == Fill::kDrained ? std::min(NapMs(q), pace.capMs) : 0;
    }
}

}  // namespace

void DevicePace::Note(uint64_t received, uint32_t nowMs, uint32_t napBytes, int maxMs) {
    if (!started) {
        started = true;
        seen = received;
        sinceMs = nowMs;
        return;
    }
    const uint64_t got = received - seen;
    if (got == 0) return;  // nothing new: the last pace still holds
    const int64_t gapMs = std::max<int64_t>(1, static_cast<uint32_t>(nowMs - sinceMs));
    const int64_t ms = static_cast<int64_t>(napBytes) * gapMs / static_cast<int64_t>(got);
    capMs = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(ms, maxMs)));
    seen = received;
    sinceMs = nowMs;
}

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

void Refresh(Port* port) {
    std::lock_guard<std::mutex> lock(port->in.mu);
    // Bounded: a device faster than these reads cannot keep the caller here.
    for (int i = 0; i < 8 && FillOnce(port, false) == Fill::kMore; ++i) {
    }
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
    q.waitingFor = std::max<uint32_t>(wanted, 1);
    ++q.waitSerial;
    q.changed.notify_all();  // a reader pausing between reads reads again
    // A device that has gone sends nothing more: the wait then lasts maxMs
    // (returning early would make the caller's loop spin until its limit).
    q.changed.wait_for(lock, std::chrono::milliseconds(maxMs), [&] { return q.count >= wanted; });
    q.waitingFor = 0;
}

}  // namespace posix
}  // namespace port
}  // namespace platform
