// What the two writers share inside the exporter: the data to write and the
// temporary-name handling. Not for callers (they use export.h).
#pragma once

#include <cstdio>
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

// A new file at tmp written in pieces: append to `text`, Put() writes it out
// once it holds 64 KiB, Close() writes the rest and closes. A failed write
// or close removes tmp; so does destruction without Close().
class OutText {
public:
    explicit OutText(const std::string& tmp);
    ~OutText();
    OutText(const OutText&) = delete;
    OutText& operator=(const OutText&) = delete;
    bool Opened(std::string* error) const;  // false with errno's text
    bool Put();                             // false once a write failed
    bool Close(std::string* error);         // false with "write error"
    std::string text;

private:
    std::string tmp_;
    FILE* f_;
    std::string openError_;
    bool ok_ = true;
};

// A failure with its one-line message.
Result Failed(Status s, const std::string& message);

// Shortest text that reads back as the same double ("%.17g" trimmed).
std::string Number(double v);

// The physical value of digital value v under scale s.
double Physical(const Scale& s, int v);

}  // namespace nyxexport
