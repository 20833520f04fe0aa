// The signals of an exported recording, one per channel as the plug-in's
// evaluation defines it:
//
//   label        frame byte   rate
//   "EEG"        0            128 Hz
//   "EMG"        1            128 Hz
//   "EKG"        2            128 Hz
//   "RESP"       3            128 Hz
//   "RESIST 50"  4            frames whose status byte has bit 7 clear
//   "RESIST 51"  4            frames whose status byte has bit 7 set
//   "STATUS"     5            128 Hz
//
// GetNyxEvaluation names both resistance quantities "RESIST"; EDF readers
// need distinct labels, so the quantity's channel number is added. The
// status byte has no evaluation name; it is "STATUS".
//
// A resistance quantity is only in some frames. When the frames that carry
// it are every s-th frame from a fixed offset (s divides 128, as the device
// does: the two alternate, so each is at 64 Hz), its signal has 128 / s
// samples a second, exactly the values the device sent (`exact`). Otherwise
// no fixed rate holds it: its signal is at 128 Hz and each frame holds the
// value of the last frame that carried the quantity (`held`; frames before
// the first carry that first value, a quantity never sent is 0), so every
// value sent is still there and STATUS tells which frames carried one.
#pragma once

#include <string>
#include <vector>

#include "capture_data.h"

namespace nyxexport {

struct Signal {
    std::string label;
    std::string source;    // where the values come from, in words (EDF transducer field)
    int perSecond = 128;   // samples per 1-second data record
    bool held = false;     // true: values held from frame to frame at 128 Hz
    int firstFrame = 0;    // frame of the first sample (exact resistance quantities)
    std::vector<int> samples;  // perSecond samples a second, from firstFrame on
};

std::vector<Signal> BuildSignals(const CaptureData& capture);

// The value of a resistance quantity (50 or 51) in frame f, or -1 when f
// does not carry that quantity.
int ResistAt(const CaptureData& capture, size_t f, int quantity);

}  // namespace nyxexport
