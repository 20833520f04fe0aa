// The frame synchroniser of both editions (frame layouts in frame_format.h).
#include "acquisition/frame_sync.h"

#include "acquisition/frame_format.h"
#include "platform/platform.h"
#include "serial/serial_port.h"

namespace acquisition {
namespace {

// Unsigned difference: correct across the 2^32 ms wrap of the tick counter.
bool Expired(uint32_t t0) { return platform::TickCount() - t0 > serial::kWaitLimitMs; }

// One idle turn waiting for the next byte of an empty queue, never past the
// moment Expired(t0) turns true.
void AwaitByte(device::LinkState* link, uint32_t t0) {
    const uint32_t spent = platform::TickCount() - t0;
    platform::port::IdleWait(link->portHandle, 0, 1, spent > serial::kWaitLimitMs ? 1 : serial::kWaitLimitMs - spent + 1);
}

// The first half of the search: wait for activity, a nonzero byte. The time test comes before the
// byte test, so a byte read after the limit does not count.
bool WaitForNonzeroByte(device::LinkState* link) {
    const uint32_t t0 = platform::TickCount();
    for (;;) {
        uint8_t b = 0;
        const uint32_t n = serial::ReadPort(link, &b, 1);
        if (Expired(t0)) return false;
        if (n == 1 && b != 0) return true;
        if (n == 0) AwaitByte(link, t0);
    }
}

// The second half, 7-byte frames: a zero byte arms the search; the 7th byte after it
// must be zero again. Bytes are tested as received (0x00 is 0x00 in both
// orders). An empty queue waits for more bytes within the limit: a device
// that delivers a byte or a frame at a time (a UART without FIFO, a USB
// adapter) leaves the queue empty between its writes.
//
// Data bytes may be 0 too (a status byte of 0 is common), so a zero is
// only taken for a terminator where nothing says otherwise. Of a run of
// zeros the search arms at the last one: the byte after a terminator is
// byte 0 of a frame, taken to be nonzero (with a status column of 0 the
// status byte and the terminator are such a run, and arming at the first
// would stand the port one byte into every frame). And between the arming
// zero and the 7th byte after it zeros may only lead up to that byte (the
// columns just before the terminator): a zero followed by a nonzero byte
// inside the stretch means the stretch holds the byte after a terminator
// and is no frame; the search disarms and goes on. So a column of zeros
// elsewhere in the frame is never taken for the terminator (the search
// then finds no boundary), and a single zero data byte only costs a frame.
// Only byte 0 at 0 in every frame is misread: it forms a run with the
// terminator, and the stream is byte for byte one with a status column of
// 0, which is the common case and is read correctly.
bool FindBoundary7(device::LinkState* link) {
    const uint32_t t0 = platform::TickCount();
    uint32_t count = 0;     // bytes of the stretch, the arming zero being 1
    bool armed = false;
    bool zeroSeen = false;  // a zero inside the stretch, so far followed by zeros only
    for (;;) {
        uint8_t b = 0;
        const uint32_t n = serial::ReadPort(link, &b, 1);
        if (Expired(t0)) return false;
        if (n == 0) {
            AwaitByte(link, t0);
            continue;
        }
        if (!armed) {
            armed = (b == 0x00);
            count = 1;
            zeroSeen = false;
            continue;
        }
        if (count == 1 && b == 0x00) continue;  // the run goes on: arm at its last zero
        if (++count == frame::kBytes + 1) {
            if (b == 0x00) return true;
            armed = false;  // this byte is not taken as a new start
            continue;
        }
        if (b == 0x00) zeroSeen = true;
        else if (zeroSeen) armed = false;  // a terminator inside the stretch: no frame
    }
}

// The second half, 13-byte frames: a decoded start marker arms the search; the byte
// 12 positions later must pass the (loose) end-marker test. An empty queue
// only yields; the 5000 ms limit ends the search.
bool FindBoundary13(device::LinkState* link) {
    const uint32_t t0 = platform::TickCount();
    uint32_t count = 0;
    bool armed = false;
    for (;;) {
        if (Expired(t0)) return false;
        uint8_t b = 0;
        if (serial::ReadPort(link, &b, 1) == 0) {
            AwaitByte(link, t0);
            continue;
        }
        const uint8_t v = frame::MirrorByte(b);
        if (count == 0) armed = frame::IsStartMarker(v);
        if (!armed) continue;
        if (++count == frame::kBytes) {
            if (frame::IsLooseEndMarker(v)) return true;
            count = 0;
            armed = false;
        }
    }
}

}  // namespace

bool FindFrameStart(device::LinkState* link, device::CaptureState* c) {
    bool found = WaitForNonzeroByte(link);
    if (found) found = device::edition::kSyncOnMarkers ? FindBoundary13(link) : FindBoundary7(link);
    device::MarkFrameSync(c, found);
    return found;
}

}  // namespace acquisition
