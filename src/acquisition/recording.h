// Recording whole blocks (128 frames, one second) from the port into the
// capture buffer, the channel arrays and the capture file, and loading the
// capture file back.
//
// Usage (the RecordNyxSample handler):
//   if (maxSample >= 1) blocks = acquisition::RecordBlocks(alloc, &d->link, &d->capture, &d->captureFile,
//                                                 maxSample, restart, sink);
//   else n = acquisition::LoadCaptureFile(alloc, &d->captureFile, sink);   // then loadBuffer[0..n)
#pragma once

#include <cstdint>

#include "acquisition/message_sink.h"
#include "device/device_state.h"
#include "nyx/host.h"

namespace acquisition {

// The most blocks one recording takes: captureCapacity / 7 frames (the
// capacity counts 7-byte frame equivalents) cut to whole blocks, and no
// more than captureBuffer and the channel arrays hold. 45 (first edition 18)
// for the default capacity.
uint32_t MaxRecordBlocks(const device::CaptureState& c);

// Records min(maxSample, MaxRecordBlocks) blocks (maxSample >= 1). A
// request beyond the capacity is cut to whole blocks rather than to the
// capacity's last byte: the result counts whole blocks, so every byte read
// is one the result accounts for, the capture file that later recordings
// extend stays a whole number of frames, and the frames not taken stay
// queued for the next recording. frameCount is the frames asked after the
// cut (at most 5760), so it never overflows its 16 bits. Prints the waiting and recovery
// texts to `sink` and beeps on a misaligned recording. A capture file that
// another instance has claimed (ClaimCaptureFile) is refused at once with
// "Capture file in use by another recording: <name>" and result 0, nothing
// read or changed; otherwise this instance claims it. Result: the whole
// blocks read, 0 on any failure (see the failure paths in the .cpp); among
// them a read that may span bytes the input queue lost to an overflow
// (ReadPort's acrossLoss), which is dropped without a message.
// `allocator` may grow the channel arrays (not needed at the default sizes).
// It reads the port through the serial functions and writes the capture and
// the capture file.
int32_t RecordBlocks(nyx::HostAllocator* allocator, device::LinkState* link, device::CaptureState* c, device::CaptureFileState* f,
                     int32_t maxSample, bool restart, const MessageSink& sink);

// The load mode: makes loadBuffer a block of tmpFileValues + 10 bytes
// (keeping the one there when it is at least that and at most twice that)
// and reads the capture file into it (ReadCaptureFile, which tells `sink`
// when it refuses a changed file). Returns loadedValues (0 when nothing
// was recorded, the block cannot be had or the file cannot be read).
uint32_t LoadCaptureFile(nyx::HostAllocator* allocator, device::CaptureFileState* f, const MessageSink& sink);

}  // namespace acquisition
