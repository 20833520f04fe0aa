#include "dsp/equaliser.h"

#include <cmath>

namespace dsp {

void CheckBandwidth(DeviceState* d) {
    if (d->spectrum.bandwidth < kBandwidthMin || d->spectrum.bandwidth > kBandwidthMax)
        d->spectrum.bandwidth = kBandwidthFallback;
}

int32_t SetEqGain(DeviceState* d, int32_t freq, int32_t dB) {
    d->spectrum.eqActive = 1;
    CheckBandwidth(d);
    if (d->spectrum.fftLength <= 0) d->spectrum.fftLength = 256;
    if (!(d->spectrum.freqStep > 0.0)) d->spectrum.freqStep = 1.0 / (d->spectrum.fftLength * (1.0 / 128.0));
    // Truncation toward zero; the range test comes first so that a huge
    // quotient never reaches the integer conversion.
    const double bin = freq / d->spectrum.freqStep;
    int32_t index = 0;
    if (bin > -1.0 && bin < static_cast<double>(kEqBins)) index = static_cast<int32_t>(bin);
    if (index < 0 || index >= kEqBins) index = 0;
    d->spectrum.eqFactors[index] = std::pow(10.0, dB / 20.0);
    return index;
}

void ResetEqGains(DeviceState* d) {
    CheckBandwidth(d);
    for (int32_t k = 0; k < d->spectrum.bandwidth && k < kEqBins; ++k) d->spectrum.eqFactors[k] = 1.0;
}

}  // namespace dsp
