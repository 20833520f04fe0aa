// Pieces every gnuplot script of plot.cpp and plot_panels.cpp shares, and
// running gnuplot on a finished script. Numbers are written with 17
// significant digits (NaN for anything not finite, which gnuplot skips).
#pragma once

#include <string>

#include "stage/plot/plot.h"

namespace stage {

std::string GnuplotNumber(double x);
// Terminal (pngcairo or png, width x height), literal texts, the output file.
std::string GnuplotHeader(const std::string& file, int width, int height);
// "set xrange [lo:hi]" with '*' for an open end; "" when both are open.
std::string GnuplotRange(const char* axis, const AxisRange& r);
// An inline data block "$name << EOD" of the series' x y pairs.
std::string GnuplotDataBlock(const std::string& name, const PlotSeries& s);
// False with a message when the file name is unusable.
bool CheckPictureFile(const std::string& file, std::string* error);
// The name under which gnuplot opens `file` (see HelperFilePath).
std::string GnuplotFileName(const std::string& file);
// Runs gnuplot on the script, then checks that `file` was written.
bool RunGnuplot(const std::string& script, const std::string& file, std::string* error);

}  // namespace stage
