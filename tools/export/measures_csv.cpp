// nyx-export --measures: the per-second measures of a capture file as CSV
// (see export.h for the columns).
#include <charconv>
#include <cmath>
#include <cstdio>

#include "export.h"
#include "export_internal.h"
#include "measures/measures.h"

namespace nyxexport {
namespace {

// A measure in its shortest text that reads back as the same double, or an
// empty field for NaN (not known in that second).
std::string Field(double v) {
    if (std::isnan(v)) return std::string();
    char text[40];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

std::string Times(const std::vector<double>& t) {
    std::string s;
    char field[32];
    for (double x : t) {
        std::snprintf(field, sizeof field, "%s%.6f", s.empty() ? "" : " ", x);
        s += field;
    }
    return s;
}

bool WriteMeasures(const measures::Session& session, const std::string& tmp, std::string* error) {
    OutText out(tmp);
    if (!out.Opened(error)) return false;
    std::string& text = out.text;
    text = "second";
    for (const measures::BandRange& b : measures::kBands) text += std::string(",") + b.name;
    for (const measures::BandRange& b : measures::kBands) text += std::string(",") + b.name + "_rel";
    text += ",heart_rate,beats,breathing_rate,breaths,resist50,resist51,status,status_bits";
    for (int hz = 1; hz <= measures::kSpectrumBins; ++hz) text += ",db_" + std::to_string(hz);
    text += '\n';
    for (const measures::SecondMeasures& m : session.Seconds()) {
        text += std::to_string(m.second);
        for (double v : m.bandAbs) text += ',' + Field(v);
        for (double v : m.bandRel) text += ',' + Field(v);
        text += ',' + Field(m.heartRate) + ',' + Times(m.beats) + ',' + Field(m.breathingRate) + ',' +
                Times(m.breaths) + ',' + Field(m.resist50) + ',' + Field(m.resist51) + ',' +
                std::to_string(m.statusLast) + ',' + std::to_string(m.statusOr);
        for (double v : m.spectrumDb) text += ',' + Field(v);
        text += '\n';
        if (!out.Put()) break;
    }
    return out.Close(error);
}

Result Failed(Status s, const std::string& message) {
    Result r;
    r.status = s;
    r.message = message;
    return r;
}

}  // namespace

Result ExportMeasures(const std::string& capturePath, const std::string& outPath, measures::Edition edition) {
    std::string text, why;
    if (ReadCaptureText(capturePath, &text, &why) != CaptureStatus::kOk) return Failed(Status::kUnreadable, why);
    measures::Session session(edition);
    session.Feed(text.data(), text.size());
    session.Finish();
    const measures::FileStatus st = session.Status();
    if (session.Frames() == 0) {
        const std::string what = st == measures::FileStatus::kWaiting ? "it holds no values" : session.Message();
        return Failed(Status::kNotCapture, capturePath + ": not a capture file: " + what);
    }
    const std::string tmp = TemporaryName(outPath);
    if (!WriteMeasures(session, tmp, &why) || !RenameOver(tmp, outPath, &why)) {
        std::remove(tmp.c_str());
        return Failed(Status::kCannotWrite, "cannot write " + outPath + ": " + why);
    }
    Result r;
    r.framesWritten = session.Frames();
    r.secondsWritten = session.Seconds().size();
    if (st != measures::FileStatus::kOk) {
        r.status = Status::kPartialFrame;
        r.message = capturePath + ": " + session.Message() + "; " + std::to_string(r.secondsWritten) +
                    " whole seconds written to " + outPath;
    }
    return r;
}

}  // namespace nyxexport
