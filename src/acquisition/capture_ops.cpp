// Decoding, channel split and buffer sizing of the captured bytes (frame
// layouts in frame_format.h).
#include "acquisition/capture_ops.h"

#include <cstring>

#include "acquisition/frame_format.h"

namespace acq {

void DecodeCapture(DeviceState* d) {
    if (!d->capture.captureDecoded && d->capture.captureBuffer) {
        const uint32_t n = CapturedInBuffer(&d->capture);
        for (uint32_t i = 0; i < n; ++i) d->capture.captureBuffer[i] = frame::MirrorByte(d->capture.captureBuffer[i]);
    }
    d->capture.captureDecoded = 1;
}

uint32_t ChannelRoom(const DeviceState* d) {
    for (const edition::ChannelEntry* c : d->capture.channelData)
        if (!c) return 0;
    return d->capture.channelEntries;
}

void StoreChannelValues(DeviceState* d, uint32_t frame, const uint8_t* values, int32_t count) {
    for (int32_t j = 0; j < count; ++j) d->capture.channelData[j][frame] = values[j];
}

void SetChannelFrames(DeviceState* d, uint32_t frames) { d->capture.sampleCount = static_cast<int32_t>(frames); }

void StoreFrameCount(DeviceState* d, uint32_t frames) {
    d->capture.frameCount = static_cast<uint16_t>(frames > 0xFFFFu ? 0xFFFFu : frames);
}

bool SplitChannels(DeviceState* d) {
    const uint32_t room = ChannelRoom(d);
    const uint32_t bytes = CapturedInBuffer(&d->capture);
    uint32_t limit = bytes / frame::kBytes;  // whole frames only
    if (d->capture.frameCount != 0xFFFFu && d->capture.frameCount < limit) limit = d->capture.frameCount;
    if (room < limit) limit = room;

    // The entries the capture is meant to fill start out as 0.
    uint32_t clear = d->capture.frameCount == 0xFFFFu ? limit : d->capture.frameCount;
    if (clear > room) clear = room;
    for (int j = 0; j < kChannelCount; ++j)
        if (d->capture.channelData[j]) std::memset(d->capture.channelData[j], 0, clear * sizeof(edition::ChannelEntry));

    bool ok = true;
    d->capture.sampleCount = 0;
    for (uint32_t k = 0; k < limit; ++k) {
        const uint8_t* f = d->capture.captureBuffer + k * frame::kBytes;
        if (!frame::IsFrameEnd(f[frame::kEndOffset])) ok = false;
        else if (edition::kSplitKeepsStatus && (f[frame::kStatusOffset] & 0x80u)) d->capture.statusBytes[0] = f[frame::kStatusOffset];
        for (int j = 0; j < kChannelCount; ++j)
            d->capture.channelData[j][k] = static_cast<edition::ChannelEntry>(frame::SampleOf(f, j));
        ++d->capture.sampleCount;
    }
    d->capture.channelsSplit = 1;
    return ok;
}

void DiscardCapture(DeviceState* d) {
    uint32_t clear = d->capture.frameCount;
    const uint32_t room = ChannelRoom(d);
    if (clear > room) clear = room;
    for (int j = 0; j < kChannelCount; ++j)
        if (d->capture.channelData[j]) std::memset(d->capture.channelData[j], 0, clear * sizeof(edition::ChannelEntry));
    ClearCaptureData(&d->capture);
    d->capture.frameCount = 0;
    d->capture.captureTarget = 0;
}

bool EnsureChannelEntries(nyx::HostAllocator* allocator, DeviceState* d, uint32_t entries) {
    if (ChannelRoom(d) >= entries) return true;
    if (!allocator) return false;
    const uint64_t count = static_cast<uint64_t>(entries) + 10;
    const uint64_t size = count * sizeof(edition::ChannelEntry);
    if (size > 0xFFFFFFFFu) return false;
    void* fresh[kChannelCount] = {};
    for (int j = 0; j < kChannelCount; ++j) {
        fresh[j] = allocator->Alloc(static_cast<uint32_t>(size));
        if (!fresh[j]) {
            for (int i = 0; i < j; ++i) allocator->Free(fresh[i]);
            return false;
        }
        std::memset(fresh[j], 0, static_cast<size_t>(size));
    }
    for (int j = 0; j < kChannelCount; ++j) {
        if (d->capture.channelData[j]) allocator->Free(d->capture.channelData[j]);
        d->capture.channelData[j] = static_cast<edition::ChannelEntry*>(fresh[j]);
    }
    d->capture.channelEntries = static_cast<uint32_t>(count);
    return true;
}

bool EnsureCaptureBytes(nyx::HostAllocator* allocator, DeviceState* d, uint32_t bytes) {
    if (d->capture.captureBuffer && d->capture.captureBufferSize >= bytes) return true;
    if (!allocator || bytes > 0xFFFFFFFFu - 10) return false;
    uint8_t* fresh = static_cast<uint8_t*>(allocator->Alloc(bytes + 10));
    if (!fresh) return false;
    std::memset(fresh, 0, bytes + 10);
    if (d->capture.captureBuffer) allocator->Free(d->capture.captureBuffer);
    d->capture.captureBuffer = fresh;
    d->capture.captureBufferSize = bytes + 10;
    return true;
}

}  // namespace acq
