// Decoding, channel split and buffer sizing of the captured bytes (frame
// layouts in frame_format.h).
#include "acquisition/capture_ops.h"

#include <cstring>

#include "acquisition/frame_format.h"

namespace acquisition {

void DecodeCapture(device::CaptureState* c) {
    if (!c->captureDecoded && c->captureBuffer) {
        frame::MirrorBytes(c->captureBuffer, device::CapturedInBuffer(c));
    }
    c->captureDecoded = 1;
}

uint32_t ChannelRoom(const device::CaptureState& c) {
    for (const device::edition::ChannelEntry* array : c.channelData)
        if (!array) return 0;
    return c.channelEntries;
}

void StoreChannelValues(device::CaptureState* c, uint32_t frame, const uint8_t* values, int32_t count) {
    for (int32_t j = 0; j < count; ++j) c->channelData[j][frame] = values[j];
}

void SetChannelFrames(device::CaptureState* c, uint32_t frames) { c->sampleCount = static_cast<int32_t>(frames); }

void StoreFrameCount(device::CaptureState* c, uint32_t frames) {
    c->frameCount = static_cast<uint16_t>(frames > 0xFFFFu ? 0xFFFFu : frames);
}

bool SplitChannels(device::CaptureState* c) {
    const uint32_t room = ChannelRoom(*c);
    const uint32_t bytes = device::CapturedInBuffer(c);
    uint32_t limit = bytes / frame::kBytes;  // whole frames only
    if (c->frameCount != 0xFFFFu && c->frameCount < limit) limit = c->frameCount;
    if (room < limit) limit = room;

    // The entries the capture is meant to fill start out as 0: those the
    // frames below do not reach are cleared here.
    uint32_t clear = c->frameCount == 0xFFFFu ? limit : c->frameCount;
    if (clear > room) clear = room;
    if (clear > limit)
        for (int j = 0; j < device::kChannelCount; ++j)
            if (c->channelData[j])
                std::memset(c->channelData[j] + limit, 0, (clear - limit) * sizeof(device::edition::ChannelEntry));

    // The arrays, the bytes and the count in locals: the entries' stores
    // may alias the record, which would reload them for every frame.
    device::edition::ChannelEntry* out[device::kChannelCount];
    for (int j = 0; j < device::kChannelCount; ++j) out[j] = c->channelData[j];
    const uint8_t* const bytesIn = c->captureBuffer;
    bool ok = true;
    uint8_t status = c->statusBytes[0];
    static_assert(device::kChannelCount == 6, "one store per channel below");
    for (uint32_t k = 0; k < limit; ++k) {
        const uint8_t* f = bytesIn + k * frame::kBytes;
        if (!frame::IsFrameEnd(f[frame::kEndOffset])) ok = false;
        else if (device::edition::kSplitKeepsStatus && (f[frame::kStatusOffset] & 0x80u)) status = f[frame::kStatusOffset];
        out[0][k] = static_cast<device::edition::ChannelEntry>(frame::SampleOf(f, 0));
        out[1][k] = static_cast<device::edition::ChannelEntry>(frame::SampleOf(f, 1));
        out[2][k] = static_cast<device::edition::ChannelEntry>(frame::SampleOf(f, 2));
        out[3][k] = static_cast<device::edition::ChannelEntry>(frame::SampleOf(f, 3));
        out[4][k] = static_cast<device::edition::ChannelEntry>(frame::SampleOf(f, 4));
        out[5][k] = static_cast<device::edition::ChannelEntry>(frame::SampleOf(f, 5));
    }
    c->statusBytes[0] = status;
    c->sampleCount = static_cast<int32_t>(limit);
    c->channelsSplit = 1;
    return ok;
}

bool ZeroColumnsAmbiguous(const uint8_t* decoded, uint32_t frames) {
    if (device::edition::kSyncOnMarkers || frames == 0) return false;
    bool allZero[frame::kEndOffset];
    for (uint32_t j = 0; j < frame::kEndOffset; ++j) {
        allZero[j] = true;
        for (uint32_t k = 0; k < frames && allZero[j]; ++k) allZero[j] = decoded[k * frame::kBytes + j] == 0;
    }
    // A run of zero columns must end at the terminator: past the first zero
    // column every column is zero up to it, and byte 0 is not one of them.
    bool inRun = false;
    for (uint32_t j = 0; j < frame::kEndOffset; ++j) {
        if (inRun && !allZero[j]) return true;
        inRun = inRun || allZero[j];
    }
    return allZero[0];
}

bool FramesInPlace(const uint8_t* decoded, uint32_t bytes) {
    if (bytes % frame::kBytes != 0) return false;
    const uint32_t frames = bytes / frame::kBytes;
    for (uint32_t k = 0; k < frames; ++k)
        if (!frame::IsFrameEnd(decoded[k * frame::kBytes + frame::kEndOffset])) return false;
    return !ZeroColumnsAmbiguous(decoded, frames);
}

void DiscardCapture(device::CaptureState* c) {
    uint32_t clear = c->frameCount;
    const uint32_t room = ChannelRoom(*c);
    if (clear > room) clear = room;
    for (int j = 0; j < device::kChannelCount; ++j)
        if (c->channelData[j]) std::memset(c->channelData[j], 0, clear * sizeof(device::edition::ChannelEntry));
    device::ClearCaptureData(c);
    c->frameCount = 0;
    c->captureTarget = 0;
}

bool EnsureChannelEntries(nyx::HostAllocator* allocator, device::CaptureState* c, uint32_t entries) {
    if (ChannelRoom(*c) >= entries) return true;
    if (!allocator) return false;
    const uint64_t count = static_cast<uint64_t>(entries) + 10;
    const uint64_t size = count * sizeof(device::edition::ChannelEntry);
    if (size > 0xFFFFFFFFu) return false;
    void* fresh[device::kChannelCount] = {};
    for (int j = 0; j < device::kChannelCount; ++j) {
        fresh[j] = allocator->Alloc(static_cast<uint32_t>(size));
        if (!fresh[j]) {
            for (int i = 0; i < j; ++i) allocator->Free(fresh[i]);
            return false;
        }
        std::memset(fresh[j], 0, static_cast<size_t>(size));
    }
    for (int j = 0; j < device::kChannelCount; ++j) {
        if (c->channelData[j]) allocator->Free(c->channelData[j]);
        c->channelData[j] = static_cast<device::edition::ChannelEntry*>(fresh[j]);
    }
    c->channelEntries = static_cast<uint32_t>(count);
    return true;
}

bool EnsureCaptureBytes(nyx::HostAllocator* allocator, device::CaptureState* c, uint32_t bytes) {
    if (c->captureBuffer && c->captureBufferSize >= bytes) return true;
    if (!allocator || bytes > 0xFFFFFFFFu - 10) return false;
    uint8_t* fresh = static_cast<uint8_t*>(allocator->Alloc(bytes + 10));
    if (!fresh) return false;
    std::memset(fresh + bytes, 0, 10);
    if (c->captureBuffer) allocator->Free(c->captureBuffer);
    c->captureBuffer = fresh;
    c->captureBufferSize = bytes + 10;
    return true;
}

}  // namespace acquisition
