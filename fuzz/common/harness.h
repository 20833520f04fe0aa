// Shared pieces of the fuzz targets: a scratch folder for the files the
// plug-in writes, a fresh fake serial world per input, builders of hostile
// argument values, and the checks every input must pass at its end.
//
// Each target runs one input as: BeginInput(); a fresh
// testhost::Host; its calls; DestroyInstance; CheckClean(). CheckClean
// aborts (a finding for libFuzzer) on leaked host blocks or values, bad
// frees or releases, service references still held, and ports left open.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nyx/abi.h"
#include "support/test_host.h"

namespace fuzzkit {

// Makes a private scratch folder current (once per process); the plug-in's
// relative file names then land there.
void EnterScratch();
// Removes every file the last input left in the scratch folder.
void ClearScratch();

// A clean fake world (clock at 1000 ms) with the ports COM1 .. COM<ports>.
void ResetWorld(int ports);
// The start of every input: the scratch folder current and empty, a clean
// fake world with the ports the target may name (the call target's names
// run to COM21; the others open only COM1).
void BeginInput(int ports);

// A string of 0 .. 10,000 bytes: NULs, bytes above 127, '%' signs and
// format directives included. '/' and '\' become '_' so that a name never
// leaves the scratch folder.
std::string HostileString(FuzzedDataProvider& in);
// A number at the edges or anywhere: 0, +-1, +-2^31, 2^31 - 1, NaN, +-inf,
// denormals, 1e308 ... as an integer or a float value.
int32_t HostileInt(FuzzedDataProvider& in);
double HostileFloat(FuzzedDataProvider& in);
// Any value: void, integer, float, string, or a list (empty, huge up to
// 70,000 items, nested up to `depth` levels, mixed).
nyx::Value HostileValue(testhost::Host& host, FuzzedDataProvider& in, int depth = 3);

// Aborts with a message when the host reports a leak or a misuse; then
// empties the fake world, so that what the input allocated ends with it.
void CheckClean(testhost::Host& host, const char* target);

}  // namespace fuzzkit
