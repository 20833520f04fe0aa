// SpectrumState: the settings and results of DoFFT, the window and the
// equaliser.
//
// Written by the signal-processing subsystem's spectrum, window and
// equaliser code (src/dsp) only.
#pragma once

#include <cstdint>

namespace dsp {
struct FftPlan;
}

namespace device {

constexpr int kEqBins = 130;
constexpr int kTableMax = 556;  // windowTable, sigGenTable

struct SpectrumState {
    double freqStep;  // Hz per bin of the last spectrum
    int32_t fftLength;
    int32_t eqActive;
    double eqFactors[kEqBins];  // linear gain per bin
    int32_t bandwidth;          // gains restored by ResetEQ
    uint32_t windowLength;      // valid entries of windowTable
    uint16_t windowId;
    float windowTable[kTableMax];
    // The spectra's transform engine with its tables (standard allocator):
    // made by the first DoFFT, kept across calls and connections, deleted by
    // the destroy routine (dsp/fft_plan.h). Not touched by ResetSpectrum.
    dsp::FftPlan* fftPlan;
};

// Defaults: 1 Hz per bin, length 128, equaliser off with every gain 1.0,
// bandwidth 32, the rectangular window of 128. windowTable and fftPlan are
// kept.
void ResetSpectrum(SpectrumState* s);

}  // namespace device
