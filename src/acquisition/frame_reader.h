// ReadFrames: reads up to `maxFrame` frames from the port into captureBuffer
// and decodes them (ReadNyxFrame's work).
//
// The request is capped at what the input queue holds (inQueueSize / frame
// bytes) and at what captureBuffer holds. It waits up to 5000 ms for the
// bytes, then reads the whole frames queued (the bytes of a partial frame
// stay queued, so the stream stays at a frame start). Up to ten attempts:
// a read that is not on the frame grid (any frame without its terminator
// or end marker, or a column of zeros that leaves the grid in doubt, see
// FramesInPlace) or that may span bytes the driver lost to an overflow
// marks the port unsynchronised (syncStatus 9) and is retried after a new
// synchronisation, waiting for its frames in what is left of the 5000 ms;
// the tenth is taken anyway, and syncStatus 9 then says so. So what it
// returns is whole frames of the stream, or flagged. Afterwards
// capturedBytes = bytes read (decoded), frameCount = frames asked,
// liveFrames = 1, captureDecoded = 1, channelsSplit = 0, sampleCount = 0.
// Returns the bytes read; 0 without any reading when fewer than one frame
// is asked for.
//
// It reads the link's inQueueSize, reads the port through the serial
// functions (which keep the link's loss accounting) and writes the capture.
#pragma once

#include <cstdint>

#include "device/device_state.h"
#include "nyx/host.h"

namespace acquisition {

uint32_t ReadFrames(nyx::HostAllocator* allocator, device::LinkState* link, device::CaptureState* c, int32_t maxFrame);

}  // namespace acquisition
