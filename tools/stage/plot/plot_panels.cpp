// Stacked panels: one gnuplot multiplot, every panel placed at fixed screen
// fractions so that the plot areas line up and share one x range; only the
// lowest panel carries the x tic labels and the x label. Each panel's name
// stands in the right margin in its line's colour.
#include <algorithm>
#include <cmath>

#include "stage/plot/plot.h"
#include "stage/plot/plot_script.h"

namespace stage {
namespace {

constexpr int kWidth = 1000;
constexpr int kPanelHeight = 150;            // pixels per panel
constexpr int kTop = 50, kBottom = 60;       // title; x tic labels and x label
constexpr double kLeft = 0.09, kRight = 0.88;  // plot area, screen fractions
constexpr double kGap = 0.012;               // between panels
// Dark, distinct line colours (gnuplot's own cycle has a pale yellow).
const char* const kColours[] = {"#1f5fa8", "#c0392b", "#2e8b3a", "#d97a00",
                                "#7b3fa0", "#6b4a2b", "#c2418f", "#138d90"};

AxisRange SharedX(const std::vector<PlotPanel>& panels) {
    AxisRange x{INFINITY, -INFINITY};
    for (const PlotPanel& p : panels)
        for (double v : p.series.xs)
            if (std::isfinite(v)) x = {std::min(x.lo, v), std::max(x.hi, v)};
    if (x.lo > x.hi) return {};
    if (x.lo == x.hi) return {x.lo - 1, x.hi + 1};
    return x;
}

}  // namespace

bool GnuplotPanelsScript(const PanelRequest& r, std::string* script, std::string* error) {
    if (!CheckPictureFile(r.file, error)) return false;
    if (r.panels.empty() || r.panels.size() > kMaxPanels) {
        *error = "plotPanels draws 1 to " + std::to_string(kMaxPanels) + " panels";
        return false;
    }
    for (size_t k = 0; k < r.panels.size(); ++k) {
        if (r.panels[k].series.ys.empty()) {
            *error = "panel " + std::to_string(k + 1) + " has no values";
            return false;
        }
    }
    int n = static_cast<int>(r.panels.size());
    int height = kTop + kBottom + kPanelHeight * n;
    std::string g = GnuplotHeader(r.file, kWidth, height);
    for (int k = 0; k < n; ++k) g += GnuplotDataBlock("p" + std::to_string(k), r.panels[k].series);
    g += "set multiplot title " + GnuplotQuote(r.title, true) + "\n";
    g += "set grid\nunset key\nset lmargin at screen " + GnuplotNumber(kLeft) + "\nset rmargin at screen " +
         GnuplotNumber(kRight) + "\n";
    g += GnuplotRange("x", SharedX(r.panels));
    double top = 1.0 - static_cast<double>(kTop) / height;
    double step = static_cast<double>(kPanelHeight) / height;
    for (int k = 0; k < n; ++k) {
        const PlotPanel& p = r.panels[k];
        bool last = k == n - 1;
        double t = top - k * step, b = t - step + kGap;
        g += "set tmargin at screen " + GnuplotNumber(t) + "\nset bmargin at screen " + GnuplotNumber(b) + "\n";
        AxisRange y = p.yRange;
        if (!std::isfinite(y.lo) || !std::isfinite(y.hi)) {
            AxisRange auto_ = PaddedRange(p.series.ys);
            if (!std::isfinite(y.lo)) y.lo = auto_.lo;
            if (!std::isfinite(y.hi)) y.hi = auto_.hi;
            if (!(y.lo < y.hi)) y = auto_;
        }
        g += GnuplotRange("y", y);
        g += "set ylabel " + GnuplotQuote(p.yLabel, true) + "\n";
        g += last ? "set format x '% h'\nset xlabel " + GnuplotQuote(r.xLabel, true) + "\n"
                  : std::string("set format x ''\nunset xlabel\n");
        std::string colour = std::string("rgb '") + kColours[k % (sizeof kColours / sizeof kColours[0])] + "'";
        g += "unset label\n";
        if (!p.series.name.empty())
            g += "set label 1 " + GnuplotQuote(p.series.name, true) + " at graph 1.02, graph 0.5 left textcolor " +
                 colour + "\n";
        g += "plot $p" + std::to_string(k) + " using 1:2 with lines linewidth 1.5 linecolor " + colour + " notitle\n";
    }
    g += "unset multiplot\nset output\n";
    *script = g;
    return true;
}

bool RenderPanels(const PanelRequest& r, std::string* error) {
    PanelRequest seen = r;
    seen.file = GnuplotFileName(r.file);
    std::string script;
    if (!CheckPictureFile(r.file, error) || !GnuplotPanelsScript(seen, &script, error)) return false;
    return RunGnuplot(script, r.file, error);
}

}  // namespace stage
