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

#include "measures/measures.h"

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
    std::string equipment = "NyxScript capture file";
};

struct Result {
    Status status = Status::kOk;
    size_t framesWritten = 0;     // frames in the output (0 when none was written)
    size_t secondsWritten = 0;    // ExportMeasures: rows (whole seconds) written
    std::string message;          // one line, for kOk empty
};

Result ExportEDF(const std::string& capturePath, const std::string& outPath, const Options& options);
Result ExportCSV(const std::string& capturePath, const std::string& outPath, const Options& options);

// The measures of every whole second of a capture file of either edition
// (measures.h; kAuto tells the edition from the frames) as CSV, one row a
// second:
//   second                        0, 1, ... since the recording started
//   delta theta alpha beta        EEG band power, counts^2 (Welch, last 2 s)
//   delta_rel .. beta_rel         each band's share of the four
//   heart_rate                    beats per minute (empty: not known)
//   beats                         R-peak times found in that second, s, space-separated
//   breathing_rate, breaths       breaths per minute, and breath times
//   resist50 resist51             mean of each resistance quantity in that second
//   status status_bits            last status byte; bits 0..6 seen in the second
//   db_1 .. db_64                 EEG spectrum of that second, dB re 1 count^2/Hz
// The text is read as far as it is sound: a file cut short or with a bad
// line gives the seconds before it and kPartialFrame with the reason; a file
// with no whole frame, or frames of neither edition (or not of the edition
// asked for), gives kNotCapture and writes nothing.
Result ExportMeasures(const std::string& capturePath, const std::string& outPath, measures::Edition edition);

// True when this build can write EDF (EDFlib linked).
bool HaveEdfWriter();

// "LABEL=LO:HI[:UNIT]" (e.g. "EEG=-500:500:uV"); false with a message.
bool ParseScale(const std::string& text, Scale* out, std::string* error);
// "YYYY-MM-DD HH:MM:SS" (or with a T); EDF holds the years 1985..2084.
bool ParseDateTime(const std::string& text, DateTime* out, std::string* error);

}  // namespace nyxexport
