// DoFFT(list, 1) through nyx-stage: the stage runs a Lingo script that
// builds the list from a literal of the numbers, calls DoFFT once (its
// result is printed as JSON and kept for a check), then runs five batches,
// each calling DoFFT until `the milliseconds` says the batch time is over,
// and prints [calls, milliseconds] per batch. The figure is the best batch's
// time per call: the interpreter's loop, the stage's value model (the list
// item reads, the result list) and the plug-in's work together, as a movie
// script sees it.
//
// The command is a prefix run as is: the native nyx-stage, or the Wine
// wrapper with nyx-stage.exe (the .x32 then runs under Wine).
#pragma once

#include <string>
#include <vector>

namespace fftbench {

struct StageFigures {
    bool ok = false;             // false: the stage is missing or failed
    std::string why;             // when not ok: a short reason
    double nsPerCall = 0;        // best batch
    std::vector<double> result;  // DoFFT's magnitudes from the first call
};

// stage: the command that starts nyx-stage (already quoted for the shell);
// xtra: the NyxScript2 plug-in file it loads; seconds: the five batches'
// time together.
StageFigures MeasureStage(const std::string& stage, const std::string& xtra, const std::vector<double>& x,
                          double seconds);

// Folds a later run into *best: the lower time per call; a failed run, or
// one whose result differs from the first's, makes the figure failed.
void KeepBest(StageFigures* best, const StageFigures& next);

}  // namespace fftbench
