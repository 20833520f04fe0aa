// DomFreqState: the dominant-frequency statistic of DoFFT.
//
// Written by the spectrum code (src/dsp) only.
#pragma once

#include <cstdint>

namespace device {

constexpr int kHistogramSize = 33;

struct DomFreqState {
    uint8_t domFreqEnabled;                    // every DoFFT updates the histogram
    float domFreq;                             // dominant frequency of the last DoFFT
    int32_t domFreqHistogram[kHistogramSize];  // counts per whole Hz (1 .. 32 used)
    int32_t domFreqMode;                       // most frequent whole-Hz frequency
    uint32_t domFreqModeCount;                 // its count
};

// Empties the histogram and forgets its mode.
inline void ClearDomFreqHistogram(DomFreqState* f) {
    for (int32_t& h : f->domFreqHistogram) h = 0;
    f->domFreqMode = 0;
    f->domFreqModeCount = 0;
}

// Defaults: off, no frequency, an empty histogram.
void ResetDomFreq(DomFreqState* f);

}  // namespace device
