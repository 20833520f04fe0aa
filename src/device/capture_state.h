// CaptureState: frame synchronisation, the captured frames and their split
// into the channel arrays.
//
// Written by the acquisition subsystem (src/acquisition). Two writes come
// from elsewhere, each through a function here: the connection allocates
// the blocks (AllocateCaptureBuffers) and a new line setup loses the frame
// position (LoseFrameSync). Bio-data playback fills the channel arrays
// through acquisition's StoreChannelValues and SetChannelFrames, and DoFFT
// splits a capture that is not yet split through SplitChannels
// (acquisition/capture_ops.h).
//
// Owned blocks (the host allocator's; FreeDeviceBuffers returns them):
//   captureBuffer   captureBufferSize bytes (captureCapacity * 4 + 10 at open)
//   channelData[j]  channelEntries entries (CapacityFrames + 10 at open)
// The *Size/*Entries fields record the real sizes so every reader and
// writer stays inside the blocks.
#pragma once

#include <cstdint>

#include "device/edition.h"

namespace host {
struct XtraInstance;
}

namespace device {

constexpr int kChannelCount = 6;

// syncStatus after a synchronisation that failed (GetCommError reports it).
constexpr uint8_t kSyncLost = 9;
// captureCapacity is counted in 7-byte frame equivalents in both editions:
// a recording and the channel arrays hold captureCapacity / 7 frames.
constexpr uint32_t kCapacityFrameBytes = 7;

struct CaptureState {
    int32_t captureDecoded;  // captureBuffer holds decoded bytes
    int32_t liveFrames;      // captureBuffer was last filled by ReadNyxFrame
    int32_t channelsSplit;   // channelData holds the split of the current data
    uint32_t capturedBytes;  // valid bytes in captureBuffer
    uint32_t captureTarget;  // bytes asked for by the last read or recording
    uint32_t captureCapacity;
    uint8_t* captureBuffer;
    edition::ChannelEntry* channelData[kChannelCount];
    int32_t sampleCount;  // frames split into channelData
    int32_t statusWords[4];
    uint8_t statusBytes[2];
    uint8_t syncStatus;    // 0 after a successful synchronisation, kSyncLost after a failed one
    uint16_t frameCount;   // frames the current capture is meant to hold
    int32_t synchronized;  // the port stands at a frame start
    // real sizes of the owned blocks (0 when absent)
    uint32_t captureBufferSize;
    uint32_t channelEntries;
};

// The frames captureCapacity stands for (kCapacityFrameBytes each).
constexpr uint32_t CapacityFrames(const CaptureState* c) { return c->captureCapacity / kCapacityFrameBytes; }

// The captured bytes that lie inside captureBuffer (0 without a buffer).
constexpr uint32_t CapturedInBuffer(const CaptureState* c) {
    if (!c->captureBuffer) return 0;
    return c->capturedBytes < c->captureBufferSize ? c->capturedBytes : c->captureBufferSize;
}

// Forgets the data of the current capture: no bytes, not decoded, not
// split, no samples.
inline void ClearCaptureData(CaptureState* c) {
    c->capturedBytes = 0;
    c->sampleCount = 0;
    c->captureDecoded = 0;
    c->channelsSplit = 0;
}

// The outcome of a frame search: at a frame start, or lost (kSyncLost).
inline void MarkFrameSync(CaptureState* c, bool found) {
    c->synchronized = found ? 1 : 0;
    c->syncStatus = found ? 0 : kSyncLost;
}

// The port is no longer known to stand at a frame start (the next read or
// recording synchronises first); syncStatus is left as it was.
inline void LoseFrameSync(CaptureState* c) { c->synchronized = 0; }

// The capture's defaults: no data, not synchronised, the edition's
// capacity. The blocks, captureTarget, frameCount, syncStatus and the status
// words and bytes are kept.
void ResetCapture(CaptureState* c);

// Allocates zero-filled channel arrays of CapacityFrames + 10 entries and a
// capture buffer of captureCapacity * 4 + 10 bytes from the host allocator
// (the earlier blocks must have been freed). False when one is not had.
bool AllocateCaptureBuffers(host::XtraInstance* self, CaptureState* c);

}  // namespace device
