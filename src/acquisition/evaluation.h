// Channel evaluation: the values of one channel of the data acquired last
// (GetNyxEvaluation), of a list of frame bytes (EvaluateNyxList), and the
// time and frequency axes over them.
//
// Channel numbers: 0 all decoded bytes; 1..4 EEG, EMG, EKG, RESP (channel
// arrays 0..3); 50 and 51 the two resistance quantities (GetNyxEvaluation:
// the first sampleCount / 2 entries of arrays 4 and 5; a frame list: sample
// 4 of the frames whose status bit 7 is clear / set); 6 the four
// statusWords, 7 the two statusBytes.
#pragma once

#include <cstdint>
#include <vector>

#include "device/capture_file_state.h"
#include "acquisition/message_sink.h"
#include "device/capture_state.h"
#include "nyx/host.h"

namespace acquisition {

// Makes the capture file's values the current capture when liveFrames is 0:
// (re)loads the file when it holds values not yet loaded (creating or
// enlarging loadBuffer to tmpFileValues + 10 bytes), copies them into
// captureBuffer (enlarged when needed, never shrunk), sets capturedBytes,
// captureDecoded = 1, frameCount (saturating) and sampleCount = 0, and grows
// the channel arrays to the loaded frames. False when there is nothing to
// evaluate. With liveFrames set it changes nothing and returns true.
// Writes both records: the capture file's load, then the capture. A load
// refused because the file changed (ReadCaptureFile) tells `sink`.
bool PrepareEvaluation(nyx::HostAllocator* allocator, device::CaptureState* capture, device::CaptureFileState* file,
                       const MessageSink& sink);

// The values EvaluateChannel selects. One-byte values (all decoded bytes,
// a channel array of one-byte entries, the status bytes) are read where
// they lie: `bytes` points at the first of `byteCount`, valid until the
// capture changes. Wider ones are copied into `wide`.
struct ChannelValues {
    const uint8_t* bytes = nullptr;
    uint32_t byteCount = 0;
    std::vector<int32_t> wide;
    uint32_t Count() const { return bytes ? byteCount : static_cast<uint32_t>(wide.size()); }
};

// What GetNyxEvaluation returns for `ch` after PrepareEvaluation: splits
// first when no split is current; false (and no values) when there are no
// samples or `ch` is not a channel number. `name` receives the channel's
// name for the message ("All", "EEG", "EMG", "EKG", "RESP", "RESIST") or
// null for 6 and 7, which print nothing.
bool EvaluateChannel(device::CaptureState* c, int32_t ch, ChannelValues* values, const char** name);

// True for the channels a frame list has: 1..4, 50, 51.
bool IsFrameChannel(int32_t ch);

// EvaluateNyxList over frame bytes (item p of the list is bytes[p - 1]):
// for each frame whose status byte is present, channel `ch` of it. Each
// byte is taken modulo 256 first. Empty for ch <= 0 or unlisted channels.
std::vector<int32_t> EvaluateFrameBytes(const std::vector<int32_t>& bytes, int32_t ch);

// i * 0.0078125 for i = 1 .. sampleCount / 2.
std::vector<double> TimeValues(const device::CaptureState& c);

// [0.0078125, 1 / (n * 0.0078125)] with n = num, or sampleCount when num is
// 0; empty when n is 0.
std::vector<double> Units(const device::CaptureState& c, int32_t num);

}  // namespace acquisition
