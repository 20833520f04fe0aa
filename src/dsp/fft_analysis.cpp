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

bool ChannelLooksEmpty(const device::CaptureState& c, int32_t index) {
    const uint32_t room = acquisition::ChannelRoom(c);
    const uint32_t n = room < kEmptyCheckEntries ? room : kEmptyCheckEntries;
    for (uint32_t i = 0; i < n; ++i) {
        if (c.channelData[index][i] != 0) return false;
    }
    return true;
}

void FillFromChannel(const device::CaptureState& c, int32_t index, double* re, int32_t length) {
    const uint32_t room = acquisition::ChannelRoom(c);
    for (int32_t i = 0; i < length; ++i) {
        re[i] = static_cast<uint32_t>(i) < room ? static_cast<double>(c.channelData[index][i]) : 0.0;
    }
}

void FillFromGenerator(device::GeneratorState* g, double* re, int32_t length) {
    if (g->sigGenCount == 0) GenerateSignal(g);
    const uint32_t valid = g->sigGenCount < static_cast<uint32_t>(device::kTableMax) ? g->sigGenCount : device::kTableMax;
    for (int32_t i = 0; i < length; ++i) {
        re[i] = static_cast<uint32_t>(i) < valid ? static_cast<double>(g->sigGenTable[i]) : 0.0;
    }
}

bool ApplyWindow(const device::SpectrumState& s, double* re, int32_t length) {
    if (s.windowId < 1 || s.windowId > 7) return false;
    if (length < 0 || static_cast<uint32_t>(length) != s.windowLength || length > device::kTableMax) return false;
    for (int32_t i = 0; i < length; ++i) re[i] *= s.windowTable[i];
    return true;
}

void Magnitudes(const device::SpectrumState& s, double* re, const double* im, int32_t length, double freqStep, bool equalise,
                int32_t* maxBin) {
    double maxValue = 0.0;
    *maxBin = 0;
    for (int32_t k = 1; k <= length / 2; ++k) {
        double magnitude = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        if (magnitude > maxValue) {
            maxValue = magnitude;
            *maxBin = k;
        }
        if (equalise && k < device::kEqBins) {
            // Only bins on a whole number of Hz carry a gain.
            const float f = static_cast<float>(k * freqStep);
            if (f == std::trunc(f) && s.eqFactors[k] != 1.0) magnitude *= s.eqFactors[k];
        }
        re[k] = magnitude;
    }
}

void RecordDominant(device::DomFreqState* f, const device::PlaybackState& playback, int32_t maxBin, double freqStep) {
    f->domFreq = static_cast<float>(maxBin * freqStep);
    if (!playback.bioDataLoaded && !f->domFreqEnabled) return;
    // Range test before truncation: domFreq may be far beyond int range.
    if (!(f->domFreq >= 1.0f && f->domFreq < static_cast<float>(kHistogramTop + 1))) return;
    const int32_t whole = static_cast<int32_t>(f->domFreq);
    f->domFreqHistogram[whole] += 1;
    if (static_cast<uint32_t>(f->domFreqHistogram[whole]) > f->domFreqModeCount) {
        f->domFreqMode = whole;
        f->domFreqModeCount = static_cast<uint32_t>(f->domFreqHistogram[whole]);
    }
}

void ClearDomFreqStats(device::DomFreqState* f) { device::ClearDomFreqHistogram(f); }

}  // namespace dsp
