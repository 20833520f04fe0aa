// Spectra: magnitudes in dB over 1..64 Hz (the 64 bins of a one-second
// DoFFT), the EEG bands shaded behind the lines, the highest bin of the
// first series marked with its frequency.
#include <algorithm>
#include <cmath>

#include "stage/host/format.h"
#include "stage/plot/plot.h"
#include "stage/plot/plot_script.h"

namespace stage {
namespace {

struct Band {
    const char* name;
    double lo, hi;
    const char* colour;
};
// Pale fills, each distinct from the next, none near the lines' colours.
const Band kBands[] = {{"delta", 1, 4, "#e4ecf7"}, {"theta", 4, 8, "#eaf5e4"}, {"alpha", 8, 13, "#fbf0dc"},
                       {"beta", 13, 30, "#f1e6f5"}};
const char* const kLineColours[] = {"#1f5fa8", "#c0392b", "#2e8b3a", "#d97a00"};
constexpr double kRangeDb = 90;  // the lowest value shown lies this far below the highest

}  // namespace

std::vector<PlotSeries> SpectrumInDb(const SpectrumRequest& r, AxisRange* y) {
    std::vector<PlotSeries> out;
    double top = -INFINITY, bottom = INFINITY;
    for (const PlotSeries& s : r.series) {
        PlotSeries d;
        d.name = s.name;
        for (size_t i = 0; i < s.ys.size() && i < s.xs.size(); ++i) {
            d.xs.push_back(s.xs[i]);
            const double v = s.ys[i];
            d.ys.push_back(v > 0 && std::isfinite(v) ? 20.0 * std::log10(v / r.reference)
                                                      : (v == 0 ? -INFINITY : NAN));
            if (std::isfinite(d.ys.back())) {
                top = std::max(top, d.ys.back());
                bottom = std::min(bottom, d.ys.back());
            }
        }
        out.push_back(std::move(d));
    }
    if (!(top >= bottom)) {  // nothing above 0
        *y = {-10, 10};
        for (PlotSeries& s : out)
            for (double& v : s.ys) v = std::isnan(v) ? v : -10;
        return out;
    }
    // Whole 10 dB steps, at most kRangeDb deep; what lies lower (zeros
    // included) is drawn on the lowest line. Room above for the labels.
    const double lo = std::floor(std::max(bottom, top - kRangeDb) / 10.0) * 10.0;
    *y = {lo, std::ceil((top + 8) / 10.0) * 10.0};
    for (PlotSeries& s : out)
        for (double& v : s.ys)
            if (!std::isnan(v) && v < lo) v = lo;
    return out;
}

bool GnuplotSpectrumScript(const SpectrumRequest& r, std::string* script, std::string* error) {
    if (!CheckPictureFile(r.file, error)) return false;
    bool any = false;
    for (const PlotSeries& s : r.series) any = any || !s.ys.empty();
    if (!any) {
        *error = "nothing to plot (no values)";
        return false;
    }
    if (!(r.reference > 0) || !std::isfinite(r.reference)) {
        *error = "the reference (0 dB) must be a positive number";
        return false;
    }
    AxisRange y;
    const std::vector<PlotSeries> db = SpectrumInDb(r, &y);
    std::string g = GnuplotHeader(r.file, 1000, 600);
    g += "set title " + GnuplotQuote(r.title, true) + "\n";
    g += "set xlabel 'frequency (Hz)'\nset ylabel " + GnuplotQuote(r.yLabel, true) + "\n";
    g += "set grid front linecolor rgb '#9a9a9a' dashtype 3\n";
    g += "set xrange [1:64]\nset xtics (1, 4, 8, 13, 20, 30, 40, 50, 64)\n";
    g += GnuplotRange("y", y) + "set ytics 10\n";
    int object = 1;
    for (const Band& b : kBands) {
        g += "set object " + std::to_string(object++) + " rect from " + GnuplotNumber(b.lo) + ", graph 0 to " +
             GnuplotNumber(b.hi) + ", graph 1 behind fillcolor rgb '" + b.colour + "' fillstyle solid 1.0 noborder\n";
        g += "set label " + GnuplotQuote(b.name, false) + " at " + GnuplotNumber((b.lo + b.hi) / 2) +
             ", graph 0.965 center font ',9' textcolor rgb '#555555'\n";
    }
    // The highest bin of the first series that has values.
    for (const PlotSeries& s : db) {
        size_t at = s.ys.size();
        for (size_t i = 0; i < s.ys.size(); ++i)
            if (std::isfinite(s.ys[i]) && s.xs[i] >= 1 && s.xs[i] <= 64 && (at == s.ys.size() || s.ys[i] > s.ys[at]))
                at = i;
        if (at == s.ys.size()) continue;
        g += "set label " + GnuplotQuote("peak " + FormatFloat(s.xs[at], s.xs[at] == std::floor(s.xs[at]) ? 0 : 2) +
                                             " Hz",
                                         false) +
             " at " + GnuplotNumber(s.xs[at]) + ", " + GnuplotNumber(s.ys[at]) +
             " point pointtype 7 pointsize 1.2 offset 1.2,0.6 front textcolor rgb 'black'\n";
        break;
    }
    size_t named = 0;
    for (const PlotSeries& s : db) named += s.name.empty() ? 0 : 1;
    g += named >= 2 ? "set key inside right top opaque box samplen 3\n" : "unset key\n";
    for (size_t k = 0; k < db.size(); ++k) g += GnuplotDataBlock("s" + std::to_string(k), db[k]);
    g += "plot ";
    bool first = true;
    for (size_t k = 0; k < db.size(); ++k) {
        if (db[k].ys.empty()) continue;
        if (!first) g += ", ";
        first = false;
        g += "$s" + std::to_string(k) + " using 1:2 with lines linewidth 2 linecolor rgb '" +
             kLineColours[k % (sizeof kLineColours / sizeof kLineColours[0])] + "'";
        g += db[k].name.empty() ? " notitle" : " title " + GnuplotQuote(db[k].name, true);
    }
    g += "\nset output\n";
    *script = g;
    return true;
}

bool RenderSpectrum(const SpectrumRequest& r, std::string* error) {
    SpectrumRequest seen = r;
    seen.file = GnuplotFileName(r.file);
    std::string script;
    if (!CheckPictureFile(r.file, error) || !GnuplotSpectrumScript(seen, &script, error)) return false;
    return RunGnuplot(script, r.file, error);
}

}  // namespace stage
