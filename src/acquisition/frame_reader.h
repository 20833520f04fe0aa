// ReadFrames: reads up to `maxFrame` frames from the port into captureBuffer
// and decodes them (ReadNyxFrame's work).
//
// The request is capped at what the input queue holds (inQueueSize / frame
// bytes) and at what captureBuffer holds. It waits up to 5000 ms for the
// bytes, then reads the whole frames queued (the bytes of a partial frame
// stay queued, so the stream stays at a frame start). Up to ten attempts: a read whose first
// frame does not end with its terminator (end marker) marks the port
// unsynchronised (syncStatus 9) and is retried after a new synchronisation;
// the tenth is taken anyway. Afterwards capturedBytes = bytes read (decoded),
// frameCount = frames asked, liveFrames = 1, captureDecoded = 1,
// channelsSplit = 0, sampleCount = 0. Returns the bytes read; 0 without any
// reading when fewer than one frame is asked for.
//
// It reads the link's inQueueSize, reads the port through the serial
// functions and writes the capture only.
#pragma once

#include <cstdint>

#include "device/device_state.h"
#include "nyx/host.h"

namespace acq {

uint32_t ReadFrames(nyx::HostAllocator* allocator, const LinkState& link, CaptureState* c, int32_t maxFrame);

}  // namespace acq
