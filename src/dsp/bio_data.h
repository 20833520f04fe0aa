// Bio-data playback: a recorded measurement read from a text file, one chunk
// of frames per call, into the channel arrays where DoFFT finds it.
//
// File format, one frame per line:
//   field 1 .. 5, separated by commas  -> channelData[0 .. 4] of the frame
//                                         (EEG, EMG, EKG, RESP, RESIST)
// - each field is read like atoi (leading white space, optional sign,
//   decimal digits up to the first other byte, 0 when there are none) and
//   stored as the low 8 bits of its value (digits beyond 32 bits wrap, which
//   leaves those low 8 bits exact); fields after the fifth are ignored;
// - empty fields do not count: ",,1,,3" is the two fields 1 and 3; a line
//   with fewer than five fields leaves the other arrays' entries as they were;
// - a line ends with LF; a CR right before the LF is dropped, so LF and
//   CR LF files read alike. A last line without a line break is not loaded;
// - a line holds at most kMaxBioLine bytes before its line break (a CR of
//   CR LF not counted; a real frame line is a few dozen); a longer one is no
//   frame line: the load fails as malformed, after reading at most that
//   many bytes of it;
// - any byte is accepted: a binary file gives frames of whatever its bytes
//   parse to.
// Only a regular file is read: a folder, a FIFO or a device is refused at
// once (the load fails). The file is read in binary mode and bioFilePos is a
// byte offset, so a load resumes at the same line on every platform. Files whose lines start beyond
// 2^31 - 1 bytes cannot be played (the load fails there).
#pragma once

#include <cstdint>

#include "device/capture_state.h"
#include "device/dom_freq_state.h"
#include "device/playback_state.h"

namespace dsp {

constexpr int32_t kBioFields = 5;
constexpr uint32_t kMaxBioLine = 4096;  // bytes of a line before its line break

// Loads the next chunk of bioFileName into channelData (the state machine of
// bioRestart, bioFilePos, bioEnd and bioDataLoaded). Reads up to limit + 1
// lines, limit = min(bioMaxFrame, captureCapacity / 7, channel room - 1),
// keeps limit of them in sampleCount and gives the last back: bioFilePos is
// its offset. False (and bioEnd = 1) when the name is empty, the file is no
// regular file or cannot be opened, positioned or read, a line is longer
// than kMaxBioLine, or no channel arrays exist.
//
// Writes three records: `playback` itself; the capture's channel arrays and
// sampleCount, only through acquisition's StoreChannelValues and
// SetChannelFrames; and, when a restart begins, the dominant-frequency
// statistic through ClearDomFreqStats.
bool ReadBioData(device::PlaybackState* playback, device::CaptureState* capture, device::DomFreqState* dominant);

// The frames a load takes when the file has them: bioMaxFrame capped at
// what the channel arrays hold (min(bioMaxFrame, captureCapacity / 7,
// channel room - 1)). A load that took fewer has reached the end of the
// file; a request above the capacity is served in chunks of this size.
uint32_t BioChunkFrames(const device::PlaybackState& playback, const device::CaptureState& capture);

// Parses one line (without its line break) into at most five field values
// (low 8 bits); returns the number of fields found, capped at 5.
int32_t ParseBioLine(const char* text, uint32_t length, uint8_t values[kBioFields]);

}  // namespace dsp
