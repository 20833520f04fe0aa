// GeneratorState: the signal generator's settings and samples.
//
// Written by the signal generator (src/dsp) only.
#pragma once

#include <cstdint>

#include "device/fft_state.h"

namespace device {

struct GeneratorState {
    int32_t sigGenActive;  // the generator replaces acquired data
    float sigGenFreq;      // Hz
    float sigGenAmp;
    int32_t sigGenN;  // samples to generate
    float sigGenTable[kTableMax];
    uint32_t sigGenCount;  // valid entries of sigGenTable; 0 = generate before use
};

// Defaults: off, 5 Hz, amplitude 1, 300 samples, none generated yet.
// sigGenTable is kept.
void ResetGenerator(GeneratorState* g);

}  // namespace device
