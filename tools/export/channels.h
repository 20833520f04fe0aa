// The signals of an exported recording, one per channel as the plug-in's
// evaluation defines it:
//
//   label        EDF+ label       frame byte   rate
//   "EEG"        "EEG EEG"        0            128 Hz
//   "EMG"        "EMG EMG"        1            128 Hz
//   "EKG"        "ECG EKG"        2            128 Hz
//   "RESP"       "RESP RESP"      3            128 Hz
//   "RESIST 50"  "BIO RESIST 50"  4            frames whose status byte has bit 7 clear
//   "RESIST 51"  "BIO RESIST 51"  4            frames whose status byte has bit 7 set
//   "STATUS"     "STATUS"         5            128 Hz, bits 0..6 only
//
// GetNyxEvaluation names both resistance quantities "RESIST"; EDF readers
// need distinct labels, so the quantity's channel number is added. The
// status byte has no evaluation name; it is "STATUS". `label` names the
// channel in the CSV header and in --scale.
//
// The EDF+ label is "TYPE name" (EDF+ section 2.1.3.1): the signal type as
// MNE's type inference (read_raw_edf(infer_types=True)) and EDFbrowser know
// it, then the channel's name, which is what MNE keeps. The EKG is of type
// ECG; skin resistance has no EDF+ type and is not EEG, so it is BIO (a
// biological signal of another kind, MNE's "bio"). STATUS stays a bare
// label: MNE takes a channel named "STATUS" as its stimulus channel.
//
// In EDF+ the status signal holds bits 0..6 of the status byte: bit 7 only
// says which resistance quantity a frame carries, alternating every frame,
// and is given by the RESIST signals' own rate and first frame (the whole
// byte is in the CSV). So MNE's find_events sees an event where the status
// bits change, not at every frame.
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
    std::string label;     // the channel's name (CSV header, --scale)
    std::string edfLabel;  // EDF+ "TYPE name" (at most 16 characters)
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
