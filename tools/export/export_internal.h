// What the two writers share inside the exporter: the data to write and the
// temporary-name handling. Not for callers (they use export.h).
#pragma once

#include <string>
#include <vector>

#include "capture_data.h"
#include "channels.h"
#include "export.h"

namespace nyxexport {

struct Prepared {
    CaptureData capture;
    std::vector<Signal> signals;
    std::vector<Scale> scales;  // one per signal, in signal order
    DateTime start;
    Result pending;             // kOk, or kPartialFrame to report after writing
};

// Reads the capture file and resolves the options. False with the result
// to return (nothing has been written).
bool Prepare(const std::string& capturePath, const Options& options, Prepared* out, Result* fail);

// A fresh name beside path for writing (path + ".part-<pid>-<n>").
std::string TemporaryName(const std::string& path);
// Renames tmp to path, replacing path when it exists. False with errno's text.
bool RenameOver(const std::string& tmp, const std::string& path, std::string* error);
// The modification time of path as a local date and time.
bool FileTime(const std::string& path, DateTime* out);

// The writers: false with a one-line message; they leave nothing at tmp.
bool WriteEdf(const Prepared& p, const Options& o, const std::string& tmp, std::string* error);

// The physical value of digital value v under scale s.
double Physical(const Scale& s, int v);

}  // namespace nyxexport
