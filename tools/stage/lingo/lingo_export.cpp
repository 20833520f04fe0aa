// exportEDF / exportCSV over the exporter library (see lingo_export.h).
#include "stage/lingo/lingo_export.h"

#include "export.h"
#include "stage/host/diagnostics.h"

namespace stage {

namespace {

LValue Export(bool edf, const std::vector<LValue>& a) {
    const char* canonical = edf ? "exportEDF" : "exportCSV";
    auto fail = [&](const std::string& why) { SayLine(std::string(canonical) + ": " + why); };
    if (a.size() != 2 || a[0].kind != Kind::String || a[1].kind != Kind::String || a[0].s().empty() ||
        a[1].s().empty()) {
        fail(std::string("needs two file names: the capture file and the ") + (edf ? "EDF" : "CSV") + " file");
        return LValue::Int(0);
    }
    const nyxexport::Options options;
    const nyxexport::Result r =
        edf ? nyxexport::ExportEDF(a[0].s(), a[1].s(), options) : nyxexport::ExportCSV(a[0].s(), a[1].s(), options);
    if (r.status != nyxexport::Status::kOk) fail(r.message);
    return LValue::Int(static_cast<int32_t>(r.framesWritten));
}

}  // namespace

LValue ExportEDFHandler(const std::vector<LValue>& args) { return Export(true, args); }
LValue ExportCSVHandler(const std::vector<LValue>& args) { return Export(false, args); }

}  // namespace stage
