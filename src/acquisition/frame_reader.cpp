// ReadFrames (frame layouts in frame_format.h).
#include "acquisition/frame_reader.h"

#include "acquisition/capture_ops.h"
#include "acquisition/frame_format.h"
#include "acquisition/frame_sync.h"
#include "platform/platform.h"
#include "serial/serial_port.h"

namespace acquisition {

uint32_t ReadFrames(nyx::HostAllocator* allocator, device::LinkState* link, device::CaptureState* c, int32_t maxFrame) {
    constexpr int kAttempts = 10;
    const int32_t byQueue = link->inQueueSize > 0 ? link->inQueueSize / static_cast<int32_t>(frame::kBytes) : 0;
    const int32_t byBuffer =
        c->captureBuffer ? static_cast<int32_t>(c->captureBufferSize / frame::kBytes) : 0;
    int32_t frames = maxFrame < byQueue ? maxFrame : byQueue;
    if (frames > byBuffer) frames = byBuffer;
    if (frames < 1) return 0;
    const uint32_t want = static_cast<uint32_t>(frames) * frame::kBytes;

    // One 5000 ms budget for every wait of the call: an attempt after a
    // resynchronisation waits for its frames in what is left of it.
    const uint32_t t0 = platform::TickCount();
    if (serial::BytesInQueue(link) < want) serial::WaitForQueue(link, want, serial::kWaitLimitMs);  // then go on with what is queued
    uint32_t n = 0;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (!c->synchronized) FindFrameStart(link, c);  // its outcome only sets the flags
        const uint32_t spent = platform::TickCount() - t0;
        if (attempt > 1 && spent <= serial::kWaitLimitMs && serial::BytesInQueue(link) < want)
            serial::WaitForQueue(link, want, serial::kWaitLimitMs - spent);
        // Whole frames only: the bytes of a partial frame stay queued, so the
        // stream stays aligned for the next read.
        uint32_t take = want;
        const uint32_t queued = serial::BytesInQueue(link);
        if (queued < take) take = queued - queued % frame::kBytes;
        bool acrossLoss = false;
        n = take > 0 ? serial::ReadPort(link, c->captureBuffer, take, &acrossLoss) : 0;
        frame::MirrorBytes(c->captureBuffer, n);
        // Every frame on the grid and no gap inside: the read is a
        // contiguous stretch of the device's frames. Otherwise the port is
        // off its grid (or past a loss) and the next attempt resynchronises.
        if (!acrossLoss && FramesInPlace(c->captureBuffer, n)) break;
        device::MarkFrameSync(c, false);
    }

    device::ClearCaptureData(c);
    c->capturedBytes = n;
    StoreFrameCount(c, static_cast<uint32_t>(frames));
    c->captureTarget = want;
    c->captureDecoded = 1;  // decoded above, attempt by attempt
    c->liveFrames = 1;
    // A large input queue can ask for more frames than the arrays hold.
    EnsureChannelEntries(allocator, c, static_cast<uint32_t>(frames));
    return n;
}

}  // namespace acquisition
