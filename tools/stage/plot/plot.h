// Line plots, bar charts and stacked panels as PNG files, drawn by gnuplot.
//
// The script goes to gnuplot (no shell; see RunWithInput); every text in it
// (file name, titles, labels, legend names) is written as a single-quoted
// gnuplot string with quotes doubled and control characters replaced, and
// titles are shown literally (noenhanced). The data travels in inline data
// blocks. pngcairo is used when gnuplot has it, else png.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace stage {

struct PlotSeries {
    std::string name;  // legend entry; "" for none
    std::vector<double> xs, ys;
};

// An axis range; an end that is NaN is left to gnuplot.
struct AxisRange {
    double lo = NAN, hi = NAN;
};

struct PlotRequest {
    std::string file;
    std::string title, xLabel, yLabel;
    std::vector<PlotSeries> series;
    std::vector<double> marks;  // vertical marker lines at these x values
    bool boxes = false;         // bars instead of lines
    double boxWidth = 1.0;
    AxisRange xRange, yRange;
    double xTicStep = 0, xTicStart = 0;  // step > 0: a tic every step from start
    double yTicStep = 0;                 // > 0: a tic every step
    bool valueLabels = false;            // bars: the value above each nonzero bar
};

// Series drawn one above the other over a shared x axis.
struct PlotPanel {
    PlotSeries series;   // series.name is shown beside the panel
    std::string yLabel;  // e.g. the unit
    AxisRange yRange;    // NaN ends: the data's range with a small margin
};

struct PanelRequest {
    std::string file;
    std::string title, xLabel;
    std::vector<PlotPanel> panels;
};

constexpr size_t kMaxPanels = 12;

// A spectrum in dB: each series' magnitudes (linear, over Hz) drawn as
// 20 log10(magnitude / reference) over exactly 1..64 Hz, the EEG bands
// (delta 1-4, theta 4-8, alpha 8-13, beta 13-30 Hz) shaded and named, the
// highest bin of the first series marked "peak F Hz". The y axis reaches
// 90 dB below the highest value; lower values and zeros lie on its lowest
// line. A legend only when two or more series are named.
struct SpectrumRequest {
    std::string file;
    std::string title, yLabel;
    std::vector<PlotSeries> series;
    double reference = 1.0;  // the magnitude drawn at 0 dB
};

// The gnuplot script for a request; false when it cannot be written
// (a line break in the file name, no data).
bool GnuplotScript(const PlotRequest& r, std::string* script, std::string* error);
bool GnuplotPanelsScript(const PanelRequest& r, std::string* script, std::string* error);
bool GnuplotSpectrumScript(const SpectrumRequest& r, std::string* script, std::string* error);
// The series of r in dB as drawn (see SpectrumRequest), and the y range.
std::vector<PlotSeries> SpectrumInDb(const SpectrumRequest& r, AxisRange* y);
// Counts values into bins [k*width, (k+1)*width): xs are the bin centres.
PlotSeries HistogramBins(const std::vector<double>& values, double width);
// Bars of ready-made counts: counts[i] at x = firstX + i, integer x tics,
// the x range covering every bar, y from 0.
PlotRequest BarsRequest(const std::vector<double>& counts, double firstX);
// lo .. hi of the finite values with 5 % margin on each side (±1 around a
// constant); 0 .. 1 when there is none.
AxisRange PaddedRange(const std::vector<double>& values);
// Run gnuplot; false with a message when it is missing or fails.
bool RenderPlot(const PlotRequest& r, std::string* error);
bool RenderPanels(const PanelRequest& r, std::string* error);
bool RenderSpectrum(const SpectrumRequest& r, std::string* error);
// 'text' for gnuplot, Windows-1252 decoded when `decode` is set.
std::string GnuplotQuote(const std::string& text, bool decode);

}  // namespace stage
