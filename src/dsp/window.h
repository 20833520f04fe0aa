// Window functions: the coefficient table that DoFFT multiplies into its
// input before a transform of windowLength points.
//
// Ids: 0 none, 1 Hanning, 2 Hamming, 3 Kaiser, 4 Chebyshev, 5 triangular,
// 6 Bartlett, 7 Blackman. Ids 3 and 4 have no formula of their own and give
// the flat table of id 0; ids 5 and 6 give the same triangle.
#pragma once

#include <cstdint>

#include "device/fft_state.h"

namespace dsp {

constexpr uint16_t kWindowCount = 8;
constexpr uint32_t kWindowDefaultLength = 128;
// The plug-in's pi for windows and the generator: the float nearest 3.14159.
constexpr float kPi = 3.14159f;

// Computes windowTable[0 .. windowLength-1] for windowId (a windowLength of 0
// becomes 128; one above the table's 556 entries is cut to 556; an id above
// 7 becomes 0). Argument x = 2*pi*i/(L-1) in double from the float pi; a
// one-point window is the single coefficient 1.0.
void FillWindow(device::SpectrumState* s);

}  // namespace dsp
