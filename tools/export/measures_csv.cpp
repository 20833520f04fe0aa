// nyx-export --measures: the per-second measures of a capture file as CSV
// (the columns: export.h; the text of a row: measures::CsvRow).
#include <cstdio>

#include "export.h"
#include "export_internal.h"
#include "measures/measures.h"

namespace nyxexport {
namespace {

bool WriteMeasures(const measures::Session& session, const std::string& tmp, std::string* error) {
    OutText out(tmp);
    if (!out.Opened(error)) return false;
    out.text = measures::CsvHeader() + '\n';
    for (const measures::SecondMeasures& m : session.Seconds()) {
        out.text += measures::CsvRow(m) + '\n';
        if (!out.Put()) break;
    }
    return out.Close(error);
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
