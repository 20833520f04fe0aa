// ReadFrames (frame layouts in frame_format.h).
#include "acquisition/frame_reader.h"

#include "acquisition/capture_ops.h"
#include "acquisition/frame_format.h"
#include "acquisition/frame_sync.h"
#include "serial/serial_port.h"

namespace acq {

uint32_t ReadFrames(nyx::HostAllocator* allocator, const LinkState& link, CaptureState* c, int32_t maxFrame) {
    constexpr int kAttempts = 10;
    const int32_t byQueue = link.inQueueSize > 0 ? link.inQueueSize / static_cast<int32_t>(frame::kBytes) : 0;
    const int32_t byBuffer =
        c->captureBuffer ? static_cast<int32_t>(c->captureBufferSize / frame::kBytes) : 0;
    int32_t frames = maxFrame < byQueue ? maxFrame : byQueue;
    if (frames > byBuffer) frames = byBuffer;
    if (frames < 1) return 0;
    const uint32_t want = static_cast<uint32_t>(frames) * frame::kBytes;

    if (BytesInQueue(&link) < want) WaitForQueue(&link, want, kWaitLimitMs);  // then go on with what is queued

    uint32_t n = 0;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (!c->synchronized) FindFrameStart(link, c);  // its outcome only sets the flags
        // Whole frames only: the bytes of a partial frame stay queued, so the
        // stream stays aligned for the next read.
        uint32_t take = want;
        const uint32_t queued = BytesInQueue(&link);
        if (queued < take) take = queued - queued % frame::kBytes;
        n = take > 0 ? ReadPort(&link, c->captureBuffer, take) : 0;
        if (n < frame::kBytes || frame::IsFrameEnd(frame::MirrorByte(c->captureBuffer[frame::kEndOffset])))
            break;
        MarkFrameSync(c, false);
    }

    ClearCaptureData(c);
    c->capturedBytes = n;
    StoreFrameCount(c, static_cast<uint32_t>(frames));
    c->captureTarget = want;
    DecodeCapture(c);
    c->liveFrames = 1;
    // A large input queue can ask for more frames than the arrays hold.
    EnsureChannelEntries(allocator, c, static_cast<uint32_t>(frames));
    return n;
}

}  // namespace acq
