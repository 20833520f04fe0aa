// The stage's picture handlers: plot, plotXY, histogram, bars, plotPanels
// (see README.md). Each answers 1 when the PNG was written, else prints one
// "nyx-stage: plot: ..." line on standard error and answers 0 -- bad
// arguments included, so a picture never stops a script.
#pragma once

#include <string>
#include <vector>

#include "value.h"

namespace stage {

// False when `name` is not a picture handler.
bool CallPlotHandler(const std::string& name, const std::vector<LValue>& args, LValue* out);

}  // namespace stage
