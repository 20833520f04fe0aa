#include "stage/plot/plot.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "stage/host/format.h"
#include "stage/plot/plot_script.h"

namespace stage {

bool GnuplotScript(const PlotRequest& r, std::string* script, std::string* error) {
    if (!CheckPictureFile(r.file, error)) return false;
    bool any = false;
    for (const PlotSeries& s : r.series) any = any || !s.ys.empty();
    if (!any) {
        *error = "nothing to plot (no values)";
        return false;
    }
    std::string g = GnuplotHeader(r.file, 1000, 600);
    g += "set title " + GnuplotQuote(r.title, true) + "\n";
    g += "set xlabel " + GnuplotQuote(r.xLabel, true) + "\n";
    g += "set ylabel " + GnuplotQuote(r.yLabel, true) + "\n";
    g += "set grid\nset key outside right top\n";
    if (r.boxes) {
        g += "set style fill solid 0.6 border -1\nset boxwidth " + GnuplotNumber(r.boxWidth * 0.9) + " absolute\n";
        if (!std::isfinite(r.yRange.lo) && !std::isfinite(r.yRange.hi)) g += "set yrange [0:*]\n";
    }
    g += GnuplotRange("x", r.xRange) + GnuplotRange("y", r.yRange);
    if (r.xTicStep > 0) g += "set xtics " + GnuplotNumber(r.xTicStart) + "," + GnuplotNumber(r.xTicStep) + "\n";
    if (r.yTicStep > 0) g += "set ytics " + GnuplotNumber(r.yTicStep) + "\nset mytics 1\n";
    if (r.xTicStep > 0) g += "set mxtics 1\n";
    for (double m : r.marks) {
        if (!std::isfinite(m)) continue;
        g += "set arrow from " + GnuplotNumber(m) + ", graph 0 to " + GnuplotNumber(m) +
             ", graph 1 nohead dashtype 2 linewidth 2 linecolor rgb 'red'\n";
        g += "set label " + GnuplotQuote(FormatFloat(m, 2), false) + " at " + GnuplotNumber(m) +
             ", graph 0.97 offset 0.5,0 textcolor rgb 'red'\n";
    }
    for (size_t k = 0; k < r.series.size(); ++k) g += GnuplotDataBlock("d" + std::to_string(k), r.series[k]);
    g += "plot ";
    bool first = true;
    for (size_t k = 0; k < r.series.size(); ++k) {
        if (r.series[k].ys.empty()) continue;
        if (!first) g += ", ";
        first = false;
        std::string block = "$d" + std::to_string(k);
        g += block + " using 1:2 with " + (r.boxes ? "boxes" : "lines linewidth 1.5");
        g += r.series[k].name.empty() ? " notitle" : " title " + GnuplotQuote(r.series[k].name, true);
        if (r.boxes && r.valueLabels)
            g += ", " + block + " using 1:($2 != 0 ? $2 : NaN):(sprintf('%g', $2)) with labels offset 0,0.8 notitle";
    }
    g += "\nset output\n";
    *script = g;
    return true;
}

PlotSeries HistogramBins(const std::vector<double>& values, double width) {
    PlotSeries s;
    if (!(width > 0) || !std::isfinite(width)) width = 1.0;
    std::map<long long, long long> counts;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        double b = std::floor(v / width);
        if (std::fabs(b) > 1e15) continue;
        counts[static_cast<long long>(b)] += 1;
    }
    for (const auto& c : counts) {
        s.xs.push_back((static_cast<double>(c.first) + 0.5) * width);
        s.ys.push_back(static_cast<double>(c.second));
    }
    return s;
}

PlotRequest BarsRequest(const std::vector<double>& counts, double firstX) {
    PlotRequest r;
    r.boxes = true;
    r.valueLabels = true;
    PlotSeries s;
    double top = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        s.xs.push_back(firstX + static_cast<double>(i));
        s.ys.push_back(counts[i]);
        if (std::isfinite(counts[i])) top = std::max(top, counts[i]);
    }
    r.series.push_back(std::move(s));
    double n = static_cast<double>(counts.size());
    r.xRange = {firstX - 0.5, firstX + n - 0.5};
    // Few enough labels to stay readable: a tic on every bar up to 40 bars.
    r.xTicStart = firstX;
    r.xTicStep = std::max(1.0, std::ceil(n / 40.0));
    // Room above the tallest bar for its label; whole-number tics when small.
    r.yRange = {0, top > 0 ? top * 1.12 : 1};
    if (top <= 10) r.yTicStep = 1;
    return r;
}

AxisRange PaddedRange(const std::vector<double>& values) {
    double lo = INFINITY, hi = -INFINITY;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > hi) return {0, 1};
    double margin = hi > lo ? (hi - lo) * 0.05 : 1.0;
    return {lo - margin, hi + margin};
}

bool RenderPlot(const PlotRequest& r, std::string* error) {
    PlotRequest seen = r;
    seen.file = GnuplotFileName(r.file);
    std::string script;
    if (!CheckPictureFile(r.file, error) || !GnuplotScript(seen, &script, error)) return false;
    return RunGnuplot(script, r.file, error);
}

}  // namespace stage
