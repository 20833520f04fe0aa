// The stage's picture handlers: plot, plotXY, histogram, bars, plotPanels,
// plotSpectrum
// (see README.md). Each answers 1 when the PNG was written, else prints one
// "nyx-stage: plot: ..." line on standard error and answers 0 -- bad
// arguments included, so a picture never stops a script.
#pragma once

#include <vector>

#include "stage/host/value.h"

namespace stage {

LValue PlotHandler(const std::vector<LValue>& args);        // plot
LValue PlotXYHandler(const std::vector<LValue>& args);      // plotXY
LValue HistogramHandler(const std::vector<LValue>& args);   // histogram
LValue BarsHandler(const std::vector<LValue>& args);        // bars
LValue PlotPanelsHandler(const std::vector<LValue>& args);  // plotPanels
LValue PlotSpectrumHandler(const std::vector<LValue>& args);  // plotSpectrum

}  // namespace stage
