// Line plots and histograms as PNG files, drawn by gnuplot.
//
// The script goes to gnuplot's standard input (gnuplot runs without a
// shell); every text in it (file name, titles, legend names) is written as
// a single-quoted gnuplot string with quotes doubled and control characters
// replaced, and titles are shown literally (noenhanced). The data travels
// in inline data blocks. pngcairo is used when gnuplot has it, else png.
#pragma once

#include <string>
#include <vector>

namespace stage {

struct PlotSeries {
    std::string name;  // legend entry; "" for none
    std::vector<double> xs, ys;
};

struct PlotRequest {
    std::string file;
    std::string title, xLabel, yLabel;
    std::vector<PlotSeries> series;
    std::vector<double> marks;  // vertical marker lines at these x values
    bool boxes = false;         // histogram bars instead of lines
    double boxWidth = 1.0;
};

// The gnuplot script for a request; false when it cannot be written
// (a line break in the file name, no data).
bool GnuplotScript(const PlotRequest& r, std::string* script, std::string* error);
// Counts values into bins [k*width, (k+1)*width): xs are the bin centres.
PlotSeries HistogramBins(const std::vector<double>& values, double width);
// Runs gnuplot; false with a message when it is missing or fails.
bool RenderPlot(const PlotRequest& r, std::string* error);
// 'text' for gnuplot, Windows-1252 decoded when `decode` is set.
std::string GnuplotQuote(const std::string& text, bool decode);

}  // namespace stage
