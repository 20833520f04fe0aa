// Equaliser: a linear gain per spectrum bin 0 .. 129 (eqFactors), applied by
// DoFFT to magnitudes while eqActive is 1; bandwidth is how many leading
// gains ResetEqGains restores.
#pragma once

#include <cstdint>

#include "device/fft_state.h"

namespace dsp {

constexpr int32_t kBandwidthMin = 2;
constexpr int32_t kBandwidthMax = 129;
constexpr int32_t kBandwidthFallback = 64;  // replaces a bandwidth out of range

// bandwidth outside 2 .. 129 becomes 64.
void CheckBandwidth(device::SpectrumState* s);

// Switches the equaliser on and sets the gain of the bin at or below freq Hz
// (freq / freqStep truncated; a bin outside 0 .. 129 means entry 0, which
// DoFFT never applies) to 10^(dB / 20). A fftLength that is not positive
// becomes 256 and a freqStep that is not positive (or NaN) becomes
// 1 / (fftLength / 128 Hz). Extreme dB values follow the formula: above
// about +6165 dB the gain is +infinity, below about -6500 dB it is 0.
// Returns the index written.
int32_t SetEqGain(device::SpectrumState* s, int32_t freq, int32_t dB);

// Range check of bandwidth, then gains 0 .. bandwidth-1 back to 1.0.
void ResetEqGains(device::SpectrumState* s);

}  // namespace dsp
