#include "dsp/equaliser.h"

#include <cmath>

namespace dsp {

void CheckBandwidth(device::SpectrumState* s) {
    if (s->bandwidth < kBandwidthMin || s->bandwidth > kBandwidthMax)
        s->bandwidth = kBandwidthFallback;
}

int32_t SetEqGain(device::SpectrumState* s, int32_t freq, int32_t dB) {
    s->eqActive = 1;
    CheckBandwidth(s);
    if (s->fftLength <= 0) s->fftLength = 256;
    if (!(s->freqStep > 0.0)) s->freqStep = 1.0 / (s->fftLength * (1.0 / 128.0));
    // Truncation toward zero; the range test comes first so that a huge
    // quotient never reaches the integer conversion.
    const double bin = freq / s->freqStep;
    int32_t index = 0;
    if (bin > -1.0 && bin < static_cast<double>(device::kEqBins)) index = static_cast<int32_t>(bin);
    if (index < 0 || index >= device::kEqBins) index = 0;
    s->eqFactors[index] = std::pow(10.0, dB / 20.0);
    return index;
}

void ResetEqGains(device::SpectrumState* s) {
    CheckBandwidth(s);
    for (int32_t k = 0; k < s->bandwidth && k < device::kEqBins; ++k) s->eqFactors[k] = 1.0;
}

}  // namespace dsp
