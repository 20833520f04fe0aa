// The measures as text: one formatter for nyx-export --measures and nyx-view
// (measures.h), so both show the same numbers.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "measures/measures.h"

namespace measures {
namespace {

std::string Times(const std::vector<double>& t) {
    std::string s;
    char field[32];
    for (double x : t) {
        std::snprintf(field, sizeof field, "%s%.6f", s.empty() ? "" : " ", x);
        s += field;
    }
    return s;
}

}  // namespace

std::string FormatMeasure(double v) {
    if (std::isnan(v)) return std::string();
    char text[40];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

std::string CsvHeader() {
    std::string text = "second";
    for (const BandRange& b : kBands) text += std::string(",") + b.name;
    for (const BandRange& b : kBands) text += std::string(",") + b.name + "_rel";
    text += ",heart_rate,beats,breathing_rate,breaths,resist50,resist51,status,status_bits";
    for (int hz = 1; hz <= kSpectrumBins; ++hz) text += ",db_" + std::to_string(hz);
    return text;
}

std::string CsvRow(const SecondMeasures& m) {
    std::string text = std::to_string(m.second);
    for (double v : m.bandAbs) text += ',' + FormatMeasure(v);
    for (double v : m.bandRel) text += ',' + FormatMeasure(v);
    text += ',' + FormatMeasure(m.heartRate) + ',' + Times(m.beats) + ',' + FormatMeasure(m.breathingRate) + ',' +
            Times(m.breaths) + ',' + FormatMeasure(m.resist50) + ',' + FormatMeasure(m.resist51) + ',' +
            std::to_string(m.statusLast) + ',' + std::to_string(m.statusOr);
    for (double v : m.spectrumDb) text += ',' + FormatMeasure(v);
    return text;
}

}  // namespace measures
