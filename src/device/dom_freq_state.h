// DomFreqState: the dominant-frequency statistic of DoFFT.
//
// Written by the spectrum code (src/dsp) only.
#pragma once

#include <cstdint>

constexpr int kHistogramSize = 33;

struct DomFreqState {
    uint8_t domFreqEnabled;                    // every DoFFT updates the histogram
    float domFreq;                             // dominant frequency of the last DoFFT
    int32_t domFreqHistogram[kHistogramSize];  // counts per whole Hz (1 .. 32 used)
    int32_t domFreqMode;                       // most frequent whole-Hz frequency
    uint32_t domFreqModeCount;                 // its count
};

// Defaults: off, no frequency, an empty histogram.
void ResetDomFreq(DomFreqState* f);
