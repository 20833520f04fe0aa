// Operations on the captured bytes of a CaptureState, shared by frame
// reading, recording, evaluation, the capture file and the spectrum. Each
// takes the capture by pointer when it writes it and by const reference
// when it only reads it.
//
// Bounds: every operation stays inside the blocks the record owns, using
// their recorded sizes (captureBufferSize, channelEntries); a channel array
// that is missing counts as no room at all.
#pragma once

#include <cstdint>

#include "device/capture_state.h"
#include "nyx/host.h"

namespace acquisition {

// Decodes the first capturedBytes bytes of captureBuffer in place (received
// bit order to value bit order) unless captureDecoded is set; then sets it.
// Calling it twice changes nothing.
void DecodeCapture(device::CaptureState* c);

// Splits the decoded capture into the six channel arrays: entry k of array
// j is channel j of frame k (samples 0..4, status byte 5). Takes the whole
// frames that lie inside capturedBytes, at most frameCount of them (all of
// them when frameCount is saturated at 0xFFFF) and at most channelEntries.
// A trailing partial frame is not split; every byte of a frame is stored,
// zero or not. Sets sampleCount and channelsSplit = 1. Result: true, or
// false when a split frame lacks its terminator 0x00 (first edition: its
// end marker 0x0A); its values are stored all the same.
bool SplitChannels(device::CaptureState* c);

// Whether a data column that is 0 in every one of `frames` decoded frames
// (7-byte frames) leaves the frame grid in doubt. The terminator is a
// column of zeros too, so a stream read some bytes off its grid shows
// one: the grid is only taken as sure when the zero columns form one run
// that ends at the terminator and does not take in byte 0 (a status byte
// of 0, or RESIST and status both 0, the last zero of the run being the
// terminator). Any other column of zeros (EEG 0 in every frame, EMG 0
// between nonzero columns, every data byte 0) could be the terminator's,
// and the frames are not taken. Always unambiguous for 13-byte frames,
// whose markers are not zeros.
bool ZeroColumnsAmbiguous(const uint8_t* decoded, uint32_t frames);

// True when `bytes` decoded bytes are whole frames on the grid: each ends
// with its terminator (end marker), as the split checks, and no column of
// zeros leaves the grid in doubt (ZeroColumnsAmbiguous). No bytes: true.
bool FramesInPlace(const uint8_t* decoded, uint32_t bytes);

// Drops the current capture as data: the channel entries it was meant to
// fill are zeroed and the capture state (captureDecoded, channelsSplit,
// frameCount, captureTarget, capturedBytes, sampleCount) goes to 0.
void DiscardCapture(device::CaptureState* c);

// Stores a frame count in the 16-bit frameCount, saturating at 0xFFFF
// ("that many or more"; the split then goes by capturedBytes).
void StoreFrameCount(device::CaptureState* c, uint32_t frames);

// Makes the six channel arrays hold at least `entries` entries, replacing
// them (zero-filled) with blocks of entries + 10 entries from `allocator`
// when they are smaller; channelEntries records the new size. The arrays
// are only replaced when all six new blocks could be had. True when the
// arrays are big enough afterwards.
bool EnsureChannelEntries(nyx::HostAllocator* allocator, device::CaptureState* c, uint32_t entries);

// Makes captureBuffer hold at least `bytes` bytes, replacing it by a block
// of bytes + 10 (keeping nothing of its contents) when it is smaller; it
// never shrinks. The first `bytes` bytes of a new block are the caller's to
// fill (not zeroed first: the caller writes them at once), the rest are 0.
// True when it is big enough afterwards.
bool EnsureCaptureBytes(nyx::HostAllocator* allocator, device::CaptureState* c, uint32_t bytes);

// Room of the channel arrays: channelEntries, or 0 when one is missing.
uint32_t ChannelRoom(const device::CaptureState& c);

// The channel arrays filled from elsewhere than the capture (bio-data
// playback): StoreChannelValues puts values[0 .. count-1] into entry
// `frame` of arrays 0 .. count-1 (the caller keeps frame below ChannelRoom
// and count at most kChannelCount); SetChannelFrames makes sampleCount
// the number of frames the arrays now hold.
void StoreChannelValues(device::CaptureState* c, uint32_t frame, const uint8_t* values, int32_t count);
void SetChannelFrames(device::CaptureState* c, uint32_t frames);

}  // namespace acquisition
