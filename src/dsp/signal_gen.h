// Signal generator: a sine table (sigGenTable) that DoFFT transforms in
// place of acquired data while sigGenActive is 1.
//
// The sigGenN samples span one second. The table has room for 556 of them
// (kTableMax): a larger sigGenN is limited, not refused. The generator then
// stores the first 556 samples of the one-second signal (spacing still
// 1/sigGenN), and DoFFT transforms at most that many, so frequencies keep
// their meaning and nothing is written or read past the table.
#pragma once

#include <cstdint>

#include "device/generator_state.h"

namespace dsp {

// Narrows a double to a float the way IEEE does (out-of-range values become
// +-infinity, NaN stays NaN) without the undefined C++ conversion.
float NarrowToFloat(double value);

// Samples the generator can provide for its current sigGenN:
// min(sigGenN, 556), or 0 when sigGenN is not positive.
int32_t GeneratorSampleCount(const device::GeneratorState& g);

// Fills sigGenTable with sin(2*pi*f*(i*dt)) * amp, dt = 1/sigGenN (float),
// for i = 0 .. GeneratorSampleCount-1, and sets sigGenCount to their number
// (0 when sigGenN is not positive).
void GenerateSignal(device::GeneratorState* g);

}  // namespace dsp
