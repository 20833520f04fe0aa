// The capture file as the exporter and the simulator's replay read it: the
// decoded bytes of whole 7-byte frames (EEG, EMG, EKG, RESP, RESIST, status,
// terminator 0), one frame per 1/128 s.
//
// The file is text: whitespace-separated decimal values 0..255, one per
// byte (the plug-in writes "%3u " fields with CR LF after every 28th value;
// LF-only files and any other whitespace read the same). Unlike the
// plug-in's own loader, which stops quietly at the first token that is no
// number, this reader is strict: anything else is "not a capture file", so
// a wrong file is never exported as a short recording. The values are
// scanned by the measures library's ValueScanner, which nyx-view shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nyxexport {

constexpr int kFrameBytes = 7;
constexpr int kFramesPerSecond = 128;

enum class CaptureStatus {
    kOk,
    kUnreadable,    // missing, a folder, no permission, a read error
    kNotCapture,    // a token that is not a value 0..255, no values, or a
                    // frame whose 7th byte is not the terminator 0
    kPartialFrame,  // whole frames, then 1..6 values of an unfinished one
};

struct CaptureData {
    std::vector<uint8_t> values;  // whole frames only: frames * 7 bytes
    size_t frames = 0;
    size_t trailing = 0;          // values after the last whole frame (dropped)
};

// Parses capture text. kPartialFrame keeps the whole frames in *out (and
// their count) so the caller can still export them; after any other
// failure *out is empty. *error names the problem in one line (without the
// file's name).
CaptureStatus ParseCapture(const std::string& text, CaptureData* out, std::string* error);

// The text of the regular file at path (kOk or kUnreadable; *error is one
// line that names it).
CaptureStatus ReadCaptureText(const std::string& path, std::string* text, std::string* error);

// Reads and parses the file at path; *error is one line that names it.
CaptureStatus ReadCapture(const std::string& path, CaptureData* out, std::string* error);

}  // namespace nyxexport
