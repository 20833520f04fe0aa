#include "dsp/fft_analysis.h"

#include <cmath>

#include "acquisition/capture_ops.h"
#include "dsp/signal_gen.h"

namespace dsp {

int32_t ChooseLength(int32_t count, int32_t* m) {
    int32_t length = 1;
    int32_t stages = 0;
    while (length <= count / 2) {
        length *= 2;
        ++stages;
    }
    *m = stages;
    return length;
}

int32_t ChannelIndex(int32_t channel) {
    switch (channel) {
        case 1:
        case 2:
        case 3:
        case 4:
            return channel - 1;
        case 51:
            return 4;
        case 52:
            return 5;
        default:
            return -1;
    }
}

bool HalvesLength(int32_t channel) { return channel == 51 || channel == 52; }

bool ChannelLooksEmpty(const DeviceState* d, int32_t index) {
    const uint32_t room = acq::ChannelRoom(d);
    const uint32_t n = room < kEmptyCheckEntries ? room : kEmptyCheckEntries;
    for (uint32_t i = 0; i < n; ++i) {
        if (d->capture.channelData[index][i] != 0) return false;
    }
    return true;
}

void FillFromChannel(const DeviceState* d, int32_t index, double* re, int32_t length) {
    const uint32_t room = acq::ChannelRoom(d);
    for (int32_t i = 0; i < length; ++i) {
        re[i] = static_cast<uint32_t>(i) < room ? static_cast<double>(d->capture.channelData[index][i]) : 0.0;
    }
}

void FillFromGenerator(DeviceState* d, double* re, int32_t length) {
    if (d->generator.sigGenCount == 0) GenerateSignal(d);
    const uint32_t valid =
        d->generator.sigGenCount < static_cast<uint32_t>(kTableMax) ? d->generator.sigGenCount : kTableMax;
    for (int32_t i = 0; i < length; ++i) {
        re[i] = static_cast<uint32_t>(i) < valid ? static_cast<double>(d->generator.sigGenTable[i]) : 0.0;
    }
}

bool ApplyWindow(const DeviceState* d, double* re, int32_t length) {
    if (d->spectrum.windowId < 1 || d->spectrum.windowId > 7) return false;
    if (length < 0 || static_cast<uint32_t>(length) != d->spectrum.windowLength || length > kTableMax) return false;
    for (int32_t i = 0; i < length; ++i) re[i] *= d->spectrum.windowTable[i];
    return true;
}

void Magnitudes(const DeviceState* d, double* re, const double* im, int32_t length, double freqStep, bool equalise,
                int32_t* maxBin) {
    double maxValue = 0.0;
    *maxBin = 0;
    for (int32_t k = 1; k <= length / 2; ++k) {
        double magnitude = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        if (magnitude > maxValue) {
            maxValue = magnitude;
            *maxBin = k;
        }
        if (equalise && k < kEqBins) {
            // Only bins on a whole number of Hz carry a gain.
            const float f = static_cast<float>(k * freqStep);
            if (f == std::trunc(f) && d->spectrum.eqFactors[k] != 1.0) magnitude *= d->spectrum.eqFactors[k];
        }
        re[k] = magnitude;
    }
}

void RecordDominant(DeviceState* d, int32_t maxBin, double freqStep) {
    d->dominant.domFreq = static_cast<float>(maxBin * freqStep);
    if (!d->playback.bioDataLoaded && !d->dominant.domFreqEnabled) return;
    // Range test before truncation: domFreq may be far beyond int range.
    if (!(d->dominant.domFreq >= 1.0f && d->dominant.domFreq < static_cast<float>(kHistogramTop + 1))) return;
    const int32_t whole = static_cast<int32_t>(d->dominant.domFreq);
    d->dominant.domFreqHistogram[whole] += 1;
    if (static_cast<uint32_t>(d->dominant.domFreqHistogram[whole]) > d->dominant.domFreqModeCount) {
        d->dominant.domFreqMode = whole;
        d->dominant.domFreqModeCount = static_cast<uint32_t>(d->dominant.domFreqHistogram[whole]);
    }
}

void ClearDomFreqStats(DeviceState* d) { ClearDomFreqHistogram(&d->dominant); }

}  // namespace dsp
