// The stage's export handlers (see README.md):
//   exportEDF(capturePath, edfPath)   the capture file as EDF+ (EDFlib)
//   exportCSV(capturePath, csvPath)   the capture file as CSV
// Both answer the number of frames written. When nothing was written (a
// missing or unreadable capture file, one that is not a capture file, an
// output that cannot be written, bad arguments, EDF in a build without
// EDFlib) they answer 0 and print one "nyx-stage: exportEDF: ..." line on
// standard error; the script goes on, as after a failed picture. A capture
// file that ends in a partial frame is written up to its last whole frame:
// the answer is that frame count, with the line that reports the partial
// frame.
#pragma once

#include <vector>

#include "stage/host/value.h"

namespace stage {

LValue ExportEDFHandler(const std::vector<LValue>& args);
LValue ExportCSVHandler(const std::vector<LValue>& args);

}  // namespace stage
