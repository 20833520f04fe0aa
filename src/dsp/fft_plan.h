// FftPlan: the transform engine a SpectrumState keeps for its spectra, so the
// engine's tables (twiddles and bit reversal, O(n) for the longest length
// seen) are computed once and serve every later DoFFT of that length or a
// shorter one.
//
// Ownership: the record's `fftPlan` (standard allocator), made by the first
// DoFFT that needs it, kept across calls and connections (InitDeviceState
// leaves it alone: the tables depend on nothing the record resets), deleted
// by the destroy routine with ReleaseFftPlan.
//
// Usage:
//   FftEngine* engine = dsp::PlanEngine(&d->spectrum);  // nullptr: no memory for it
//   bool done = dsp::RunTransform(*engine, n, m, re, im);
//   ...
//   dsp::ReleaseFftPlan(&d->spectrum);                  // destroy routine
#pragma once

#include "device/fft_state.h"
#include "dsp/fft_engine.h"

namespace dsp {

struct FftPlan {
    FftEngine engine;
};

// The record's engine, made on first use; nullptr when it cannot be
// allocated (the caller then uses an engine of its own for the call).
FftEngine* PlanEngine(device::SpectrumState* s);

// Deletes the record's plan and its tables; fftPlan becomes null.
void ReleaseFftPlan(device::SpectrumState* s);

}  // namespace dsp
