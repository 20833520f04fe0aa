// Export of capture files (see export.h): reading, options, the CSV writer
// and the rename that makes an output appear only when it is complete.
#include "export.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/parse_number.h"
#include "export_internal.h"

namespace nyxexport {
namespace {

std::string Squeezed(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

using nyxtools::ToDouble;

Status FromCapture(CaptureStatus s) {
    switch (s) {
        case CaptureStatus::kOk: return Status::kOk;
        case CaptureStatus::kUnreadable: return Status::kUnreadable;
        case CaptureStatus::kNotCapture: return Status::kNotCapture;
        case CaptureStatus::kPartialFrame: return Status::kPartialFrame;
    }
    return Status::kNotCapture;
}

// After a write: the result for the caller, with a partial frame reported.
Result Finished(const Prepared& p, const std::string& outPath) {
    Result r;
    r.framesWritten = p.capture.frames;
    if (p.pending.status == Status::kPartialFrame) {
        r.status = Status::kPartialFrame;
        r.message = p.pending.message + "; " + std::to_string(p.capture.frames) + " whole frames written to " +
                    outPath;
    }
    return r;
}

bool WriteCsv(const Prepared& p, const std::string& tmp, std::string* error) {
    OutText out(tmp);
    if (!out.Opened(error)) return false;
    std::string& text = out.text;
    text = "time";
    for (const Signal& s : p.signals) text += "," + s.label;
    text += "\n";
    const CaptureData& c = p.capture;
    char field[40];
    for (size_t k = 0; k < c.frames; ++k) {
        std::snprintf(field, sizeof field, "%.7f", static_cast<double>(k) / kFramesPerSecond);
        text += field;
        for (size_t i = 0; i < p.signals.size(); ++i) {
            const std::string& label = p.signals[i].label;
            int v = -1;
            if (label == "RESIST 50") v = ResistAt(c, k, 50);
            else if (label == "RESIST 51") v = ResistAt(c, k, 51);
            else if (label == "STATUS") v = c.values[k * kFrameBytes + 5];
            else v = c.values[k * kFrameBytes + i];  // EEG, EMG, EKG, RESP: bytes 0..3
            text += ',';
            if (v >= 0) text += Number(Physical(p.scales[i], v));
        }
        text += '\n';
        if (!out.Put()) break;
    }
    return out.Close(error);
}

using Writer = bool (*)(const Prepared&, const Options&, const std::string&, std::string*);

bool CsvWriter(const Prepared& p, const Options&, const std::string& tmp, std::string* error) {
    return WriteCsv(p, tmp, error);
}

Result Export(const std::string& capturePath, const std::string& outPath, const Options& options, Writer write) {
    Prepared p;
    Result fail;
    if (!Prepare(capturePath, options, &p, &fail)) return fail;
    const std::string tmp = TemporaryName(outPath);
    std::string why;
    if (!write(p, options, tmp, &why)) {
        std::remove(tmp.c_str());
        return Failed(Status::kCannotWrite, "cannot write " + outPath + ": " + why);
    }
    if (!RenameOver(tmp, outPath, &why)) {
        std::remove(tmp.c_str());
        return Failed(Status::kCannotWrite, "cannot write " + outPath + ": " + why);
    }
    return Finished(p, outPath);
}

}  // namespace

// Shortest text that reads back as the same double ("%.17g" trimmed).
std::string Number(double v) {
    char text[40];
    for (int precision = 6; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    return text;
}

Result Failed(Status s, const std::string& message) {
    Result r;
    r.status = s;
    r.message = message;
    return r;
}

OutText::OutText(const std::string& tmp) : tmp_(tmp), f_(std::fopen(tmp.c_str(), "wb")) {
    if (!f_) openError_ = std::strerror(errno);
}

OutText::~OutText() {
    if (f_) {
        std::fclose(f_);
        std::remove(tmp_.c_str());
    }
}

bool OutText::Opened(std::string* error) const {
    if (!f_) *error = openError_;
    return f_ != nullptr;
}

bool OutText::Put() {
    if (text.size() >= (1u << 16)) {
        ok_ = ok_ && std::fwrite(text.data(), 1, text.size(), f_) == text.size();
        text.clear();
    }
    return ok_;
}

bool OutText::Close(std::string* error) {
    if (ok_ && !text.empty()) ok_ = std::fwrite(text.data(), 1, text.size(), f_) == text.size();
    text.clear();
    if (std::fflush(f_) != 0) ok_ = false;
    if (std::fclose(f_) != 0) ok_ = false;
    f_ = nullptr;
    if (!ok_) {
        *error = "write error";
        std::remove(tmp_.c_str());
    }
    return ok_;
}

double Physical(const Scale& s, int v) {
    if (s.lo == 0.0 && s.hi == 255.0) return v;  // raw counts, exactly
    return s.lo + (s.hi - s.lo) * v / 255.0;
}

bool Prepare(const std::string& capturePath, const Options& options, Prepared* p, Result* fail) {
    std::string why;
    CaptureStatus cs = ReadCapture(capturePath, &p->capture, &why);
    if (cs == CaptureStatus::kPartialFrame) {
        p->pending = Failed(Status::kPartialFrame, why);
        if (p->capture.frames == 0) {
            *fail = Failed(Status::kPartialFrame, why + "; no whole frame, nothing written");
            return false;
        }
    } else if (cs != CaptureStatus::kOk) {
        *fail = Failed(FromCapture(cs), why);
        return false;
    }
    p->signals = BuildSignals(p->capture);
    for (const Signal& s : p->signals) {
        Scale sc;
        sc.label = s.label;
        p->scales.push_back(sc);
    }
    for (const Scale& given : options.scales) {
        bool found = false;
        for (size_t i = 0; i < p->signals.size(); ++i) {
            if (Squeezed(p->signals[i].label) == Squeezed(given.label)) {
                p->scales[i] = given;
                p->scales[i].label = p->signals[i].label;
                found = true;
            }
        }
        if (!found) {
            *fail = Failed(Status::kBadOption, "no channel \"" + given.label +
                                                   "\" to scale (EEG, EMG, EKG, RESP, RESIST 50, RESIST 51, STATUS)");
            return false;
        }
    }
    if (options.haveStart) {
        p->start = options.start;
    } else if (!FileTime(capturePath, &p->start)) {
        *fail = Failed(Status::kUnreadable, "cannot read the modification time of " + capturePath);
        return false;
    }
    return true;
}

Result ExportEDF(const std::string& capturePath, const std::string& outPath, const Options& options) {
    if (!HaveEdfWriter())
        return Failed(Status::kNoEdfWriter,
                      "this build cannot write EDF (EDFlib is not available for Windows): export CSV here, or EDF "
                      "with the Linux nyx-export");
    return Export(capturePath, outPath, options, WriteEdf);
}

Result ExportCSV(const std::string& capturePath, const std::string& outPath, const Options& options) {
    return Export(capturePath, outPath, options, CsvWriter);
}

bool ParseScale(const std::string& text, Scale* out, std::string* error) {
    const size_t eq = text.find('=');
    std::vector<std::string> parts;
    if (eq != std::string::npos && eq > 0) {
        std::string rest = text.substr(eq + 1);
        size_t pos = 0;
        for (;;) {
            size_t c = rest.find(':', pos);
            parts.push_back(rest.substr(pos, c == std::string::npos ? std::string::npos : c - pos));
            if (c == std::string::npos) break;
            pos = c + 1;
        }
    }
    Scale s;
    bool ok = (parts.size() == 2 || parts.size() == 3) && ToDouble(parts[0], &s.lo) && ToDouble(parts[1], &s.hi) &&
              s.lo != s.hi;
    if (ok && parts.size() == 3) {
        s.unit = parts[2];
        ok = !s.unit.empty() && s.unit.size() <= 8;
        for (char c : s.unit) ok = ok && c >= 0x20 && c < 0x7F;
    }
    if (!ok) {
        *error = "bad scale \"" + text + "\": expected LABEL=LO:HI[:UNIT] with LO != HI and a unit of 1..8 characters";
        return false;
    }
    s.label = text.substr(0, eq);
    *out = s;
    return true;
}

bool ParseDateTime(const std::string& text, DateTime* out, std::string* error) {
    DateTime d;
    char sep = 0;
    char extra = 0;
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &d.year, &d.month, &d.day, &sep, &d.hour,
                        &d.minute, &d.second, &extra);
    bool ok = n == 7 && (sep == ' ' || sep == 'T') && d.year >= 1985 && d.year <= 2084 && d.month >= 1 &&
              d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour >= 0 && d.hour <= 23 && d.minute >= 0 &&
              d.minute <= 59 && d.second >= 0 && d.second <= 59;
    if (!ok) {
        *error = "bad start time \"" + text + "\": expected YYYY-MM-DD HH:MM:SS, years 1985 to 2084";
        return false;
    }
    *out = d;
    return true;
}

}  // namespace nyxexport
