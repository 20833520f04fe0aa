// ReadFrames (frame layouts in frame_format.h).
#include "acquisition/frame_reader.h"

#include "acquisition/capture_ops.h"
#include "acquisition/frame_format.h"
#include "acquisition/frame_sync.h"
#include "serial/serial_port.h"

namespace acq {

uint32_t ReadFrames(nyx::HostAllocator* allocator, DeviceState* d, int32_t maxFrame) {
    constexpr int kAttempts = 10;
    const int32_t byQueue = d->link.inQueueSize > 0 ? d->link.inQueueSize / static_cast<int32_t>(frame::kBytes) : 0;
    const int32_t byBuffer =
        d->capture.captureBuffer ? static_cast<int32_t>(d->capture.captureBufferSize / frame::kBytes) : 0;
    int32_t frames = maxFrame < byQueue ? maxFrame : byQueue;
    if (frames > byBuffer) frames = byBuffer;
    if (frames < 1) return 0;
    const uint32_t want = static_cast<uint32_t>(frames) * frame::kBytes;

    if (BytesInQueue(&d->link) < want) WaitForQueue(&d->link, want, kWaitLimitMs);  // then go on with what is queued

    uint32_t n = 0;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (!d->capture.synchronized) FindFrameStart(d);  // its outcome only sets the flags
        // Whole frames only: the bytes of a partial frame stay queued, so the
        // stream stays aligned for the next read.
        uint32_t take = want;
        const uint32_t queued = BytesInQueue(&d->link);
        if (queued < take) take = queued - queued % frame::kBytes;
        n = take > 0 ? ReadPort(&d->link, d->capture.captureBuffer, take) : 0;
        if (n < frame::kBytes || frame::IsFrameEnd(frame::MirrorByte(d->capture.captureBuffer[frame::kEndOffset])))
            break;
        MarkFrameSync(&d->capture, false);
    }

    ClearCaptureData(&d->capture);
    d->capture.capturedBytes = n;
    StoreFrameCount(&d->capture, static_cast<uint32_t>(frames));
    d->capture.captureTarget = want;
    DecodeCapture(&d->capture);
    d->capture.liveFrames = 1;
    // A large input queue can ask for more frames than the arrays hold.
    EnsureChannelEntries(allocator, &d->capture, static_cast<uint32_t>(frames));
    return n;
}

}  // namespace acq
