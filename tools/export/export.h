// Exporting a capture file as EDF+ (continuous, through EDFlib) or CSV.
// Shared by nyx-export and the stage's exportEDF / exportCSV handlers.
//
// Signals and their rates: channels.h. Each output is written under a
// temporary name beside it and renamed only when complete, so nothing
// half-written ever stands under the output name.
//
//   Status         nyx-export exit   meaning
//   kOk            0                 written
//   kUnreadable    3                 the capture file is missing or unreadable
//   kNotCapture    4                 the input is not a capture file; nothing written
//   kPartialFrame  5                 it ends in a partial frame: the whole frames
//                                    were written (the message says how many)
//   kCannotWrite   6                 the output cannot be written; nothing left
//   kNoEdfWriter   7                 this build has no EDFlib (Windows): CSV only
//   kBadOption     2                 a scale or start time that cannot be used
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nyxexport {

enum class Status { kOk = 0, kBadOption = 2, kUnreadable = 3, kNotCapture = 4, kPartialFrame = 5,
                    kCannotWrite = 6, kNoEdfWriter = 7 };

// Physical values of a channel: digital 0 is `lo`, digital 255 is `hi`.
struct Scale {
    std::string label;  // a channel label (see channels.h); case and spaces ignored
    double lo = 0.0;
    double hi = 255.0;
    std::string unit = "counts";
};

struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct Options {
    std::vector<Scale> scales;    // channels not named here: 0..255 "counts"
    bool haveStart = false;       // else the capture file's modification time (local)
    DateTime start;
    std::string patientName;      // EDF+ patient field
    std::string patientCode;
    std::string recording;        // EDF+ recording field: additional text
    std::string technician;
    std::string equipment = "NyxScript";
};

struct Result {
    Status status = Status::kOk;
    size_t framesWritten = 0;     // frames in the output (0 when none was written)
    std::string message;          // one line, for kOk empty
};

Result ExportEDF(const std::string& capturePath, const std::string& outPath, const Options& options);
Result ExportCSV(const std::string& capturePath, const std::string& outPath, const Options& options);

// True when this build can write EDF (EDFlib linked).
bool HaveEdfWriter();

// "LABEL=LO:HI[:UNIT]" (e.g. "EEG=-500:500:uV"); false with a message.
bool ParseScale(const std::string& text, Scale* out, std::string* error);
// "YYYY-MM-DD HH:MM:SS" (or with a T); EDF holds the years 1985..2084.
bool ParseDateTime(const std::string& text, DateTime* out, std::string* error);

}  // namespace nyxexport
