// RecordBlocks and LoadCaptureFile (frame layouts in frame_format.h, file
// format in capture_file.h).
#include "acquisition/recording.h"

#include <cstdio>
#include <cstring>

#include "acquisition/capture_file.h"
#include "acquisition/capture_ops.h"
#include "acquisition/frame_format.h"
#include "acquisition/frame_sync.h"
#include "platform/platform.h"
#include "serial/serial_port.h"

namespace acquisition {
namespace {

constexpr const char* kLowBuffer = device::edition::kLowBufferText;
constexpr const char* kSyncError = device::edition::kSyncErrorText;

// Every frame must end with its terminator (end marker): the first two are
// looked at before the split, the split checks all of them. A column of
// zeros that could be the terminator's leaves the grid in doubt
// (ZeroColumnsAmbiguous). A recording that is not a whole number of
// frames leaves the port inside a frame. The data bytes of the first frames must not all be zero (a silent line). The
// buffer holds at least one block, so the bytes tested are inside it even
// after a short read (they were zeroed).
bool Aligned(device::CaptureState* c) {
    const uint8_t* b = c->captureBuffer;
    if (c->capturedBytes % frame::kBytes != 0) return false;
    if (!frame::IsFrameEnd(b[frame::kEndOffset]) || !frame::IsFrameEnd(b[frame::kBytes + frame::kEndOffset]))
        return false;
    if (!SplitChannels(c)) return false;
    if (ZeroColumnsAmbiguous(b, c->capturedBytes / frame::kBytes)) return false;
    bool signal = false;
    if (device::edition::kSampleBytes == 2) {
        // Samples and status of frames 0 and 1 (bytes 1..11 and 14..24).
        for (uint32_t f = 0; f < 2; ++f)
            for (uint32_t i = 1; i <= frame::kStatusOffset; ++i) signal = signal || b[f * frame::kBytes + i] != 0;
    } else {
        for (uint32_t i = 0; i < 24; ++i) signal = signal || b[i] != 0;
    }
    return signal;
}

}  // namespace

uint32_t MaxRecordBlocks(const device::CaptureState& c) {
    uint32_t blocks = device::CapacityFrames(&c) / frame::kBlockFrames;
    const uint32_t byBuffer = c.captureBuffer ? c.captureBufferSize / frame::kBlockBytes : 0;
    if (byBuffer < blocks) blocks = byBuffer;
    return blocks;
}

int32_t RecordBlocks(nyx::HostAllocator* allocator, device::LinkState* link, device::CaptureState* c, device::CaptureFileState* f,
                     int32_t maxSample, bool restart, const MessageSink& sink) {
    // Another instance records into this file: refused before anything is
    // read or changed, so the two never mix their data in one file.
    if (!ClaimCaptureFile(f)) {
        char text[device::edition::kTmpFileNameSize + 48];
        std::snprintf(text, sizeof text, "Capture file in use by another recording: %s\n", f->tmpFileName);
        Say(sink, text);
        return 0;
    }
    // Reset the capture. The request is counted in blocks (no 32-bit
    // overflow of maxSample * 896) and cut to whole blocks at the capacity.
    uint32_t blocks = static_cast<uint32_t>(maxSample);
    const uint32_t maxBlocks = MaxRecordBlocks(*c);
    if (blocks > maxBlocks) blocks = maxBlocks;
    const uint32_t want = blocks * frame::kBlockBytes;
    StoreFrameCount(c, blocks * frame::kBlockFrames);
    c->captureTarget = want;
    device::ClearCaptureData(c);
    c->liveFrames = 0;
    if (want == 0) {  // no capture buffer: nothing can be recorded
        c->frameCount = 0;
        return 0;
    }
    // The default arrays hold a full recording; larger capacities grow them
    // (should that fail, the split stops at what they hold).
    EnsureChannelEntries(allocator, c, blocks * frame::kBlockFrames);

    // Synchronise first when the port is not known to be at a frame start.
    if (!c->synchronized) FindFrameStart(link, c);

    // Clear the target bytes and wait for the request plus a margin.
    std::memset(c->captureBuffer, 0, want);
    if (serial::BytesInQueue(link) < want) {
        Say(sink, kLowBuffer);
        if (!serial::WaitForQueue(link, want + frame::kMarginBytes, serial::kWaitLimitMs)) {
            Say(sink, "ERROR.\n");
            c->frameCount = 0;
            c->captureTarget = 0;
            return 0;
        }
        Say(sink, "ok.\n");
    }

    // Read; a read error gives no bytes.
    bool acrossLoss = false;
    const uint32_t n = serial::ReadPort(link, c->captureBuffer, want, &acrossLoss);
    c->capturedBytes = n;
    if (n == 0) {
        if (restart) ResetCaptureCount(f);
        return 0;
    }
    int32_t result = static_cast<int32_t>(n / frame::kBlockBytes);

    // Bytes that may span a stretch the input queue lost to an overflow are
    // no recording, however well they are framed: a queue whose size is a
    // whole number of frames drops whole frames and leaves every terminator
    // in place. Dropped like a misaligned recording, but the overflow stays
    // the script's to see (GetCommError reports it; syncStatus is not
    // touched, since 9 would hide it): the next recording synchronises first.
    if (acrossLoss) {
        DiscardCapture(c);
        device::LoseFrameSync(c);
        if (restart) ResetCaptureCount(f);
        return 0;
    }

    // Decode and check the alignment. A misaligned recording is no
    // data: it is dropped (never appended, never left in the channel
    // arrays) and the port resynchronises for the next recording.
    DecodeCapture(c);
    if (!Aligned(c)) {
        Say(sink, kSyncError);
        platform::SimpleBeep();
        DiscardCapture(c);
        if (!FindFrameStart(link, c)) {
            Say(sink, "ERROR!\n");
            ResetCaptureCount(f);
            return 0;
        }
        Say(sink, "ok.\n");
        // A restart that was asked for still starts a new count, without
        // touching the file: the recordings that follow are the measurement.
        if (restart) ResetCaptureCount(f);
        return 0;
    }

    // Append. A name that cannot be used keeps the result (the recording
    // stays in memory); a write that failed part-way was taken back, so the
    // recording is not in the file and counts no block.
    if (AppendCaptureFile(f, *c, restart) == AppendOutcome::kFailed) result = 0;
    return result;
}

uint32_t LoadCaptureFile(nyx::HostAllocator* allocator, device::CaptureFileState* f, const MessageSink& sink) {
    if (f->tmpFileValues == 0) return 0;
    if (!allocator || f->tmpFileValues > 0xFFFFFFFFu - 10) return 0;
    // A block sized to the count; the values of the last load that are
    // still valid move over, so the read goes on where that load stopped.
    // The block there is kept when it has the room and is at most twice
    // the size (a new block costs its pages again; a far larger one goes
    // back to the host).
    const uint32_t size = f->tmpFileValues + 10;
    uint32_t keep = f->loadResumeValues;
    if (!f->loadBuffer || keep > f->loadBufferSize || keep > size) keep = 0;
    if (!f->loadBuffer || f->loadBufferSize < size || f->loadBufferSize / 2 > size) {
        uint8_t* fresh = static_cast<uint8_t*>(allocator->Alloc(size));
        if (fresh && keep > 0) std::memcpy(fresh, f->loadBuffer, keep);
        if (f->loadBuffer) allocator->Free(f->loadBuffer);
        f->loadBuffer = fresh;
        f->loadBufferSize = fresh ? size : 0;
    }
    f->loadedValues = 0;
    if (keep == 0) ForgetLoadResume(f);
    if (!f->loadBuffer) return 0;
    return ReadCaptureFile(f, sink, allocator);
}

}  // namespace acquisition
