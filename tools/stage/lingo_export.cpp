// exportEDF / exportCSV over the exporter library (see lingo_export.h).
#include "lingo_export.h"

#include <cstdio>

#include "export.h"
#include "method_table.h"

namespace stage {

bool CallExportHandler(const std::string& name, const std::vector<LValue>& a, LValue* out) {
    const bool edf = SameName(name, "exportEDF");
    if (!edf && !SameName(name, "exportCSV")) return false;
    const char* canonical = edf ? "exportEDF" : "exportCSV";
    auto fail = [&](const std::string& why) {
        std::fflush(stdout);
        std::fprintf(stderr, "nyx-stage: %s: %s\n", canonical, why.c_str());
    };
    *out = LValue::Int(0);
    if (a.size() != 2 || a[0].kind != Kind::String || a[1].kind != Kind::String || a[0].s().empty() ||
        a[1].s().empty()) {
        fail(std::string("needs two file names: the capture file and the ") + (edf ? "EDF" : "CSV") + " file");
        return true;
    }
    const nyxexport::Options options;
    const nyxexport::Result r =
        edf ? nyxexport::ExportEDF(a[0].s(), a[1].s(), options) : nyxexport::ExportCSV(a[0].s(), a[1].s(), options);
    if (r.status != nyxexport::Status::kOk) fail(r.message);
    *out = LValue::Int(static_cast<int32_t>(r.framesWritten));
    return true;
}

}  // namespace stage
