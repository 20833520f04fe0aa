// Spectrum operations behind DoFFT and its companions: length choice,
// channel and generator input, window, magnitudes with the equaliser, and
// the dominant-frequency statistic. Pure code over the records it is given
// (the one it writes by pointer, those it only reads by const reference)
// and caller arrays; the Lingo side lives in the handlers.
#pragma once

#include <cstdint>

#include "device/capture_state.h"
#include "device/dom_freq_state.h"
#include "device/fft_state.h"
#include "device/generator_state.h"
#include "device/playback_state.h"

namespace dsp {

// Seconds between two device frames: 128 frames a second.
constexpr double kSamplePeriod = 1.0 / 128.0;
// Leading entries of a channel array that must not all be 0 for DoFFT.
constexpr uint32_t kEmptyCheckEntries = 24;
// Highest histogram entry: dominant frequencies 1 .. 32 Hz are counted.
constexpr int32_t kHistogramTop = 32;

// Largest power of two L <= count and m = log2 L; count >= 1.
int32_t ChooseLength(int32_t count, int32_t* m);

// channelData index of a DoFFT channel number (1..4 -> 0..3, 51 -> 4,
// 52 -> 5), or -1 for any other number.
int32_t ChannelIndex(int32_t channel);
// Channels 51 and 52 are transformed at half length.
bool HalvesLength(int32_t channel);

// True when the first 24 entries of channel array `index` (as many as it
// has) are all 0.
bool ChannelLooksEmpty(const device::CaptureState& c, int32_t index);

// re[i] = channel entry i for i < length (entries beyond the array's room
// read as 0).
void FillFromChannel(const device::CaptureState& c, int32_t index, double* re, int32_t length);

// re[i] = sigGenTable[i] for i < length; entries at or beyond sigGenCount
// (the table was generated for a smaller N that was raised while the
// generator stayed active) read as 0. Generates the table first when
// sigGenCount is 0. length must not exceed 556.
void FillFromGenerator(device::GeneratorState* g, double* re, int32_t length);

// Multiplies re[0 .. length-1] by the window when 1 <= windowId <= 7 and
// length equals windowLength (<= 556). Returns whether it did.
bool ApplyWindow(const device::SpectrumState& s, double* re, int32_t length);

// Magnitude mode: for bins k = 1 .. length/2 stores sqrt(re^2 + im^2) into
// re[k], equalised when `equalise` (eqActive) says so. *maxBin receives the
// first bin of the largest magnitude before equalisation (0 when none
// exceeds 0.0). freqStep is Hz per bin.
void Magnitudes(const device::SpectrumState& s, double* re, const double* im, int32_t length, double freqStep, bool equalise,
                int32_t* maxBin);

// domFreq = maxBin * freqStep (as float); counts it into the histogram when
// bio-data is playing (playback.bioDataLoaded) or counting is enabled,
// keeping the mode.
void RecordDominant(device::DomFreqState* f, const device::PlaybackState& playback, int32_t maxBin, double freqStep);

// Histogram, mode and mode count back to 0. Bio-data playback clears the
// statistic through it when a playback restarts.
void ClearDomFreqStats(device::DomFreqState* f);

// Largest item of a list of c values read by `at` (positions 1 .. c): the
// first position whose value exceeds every earlier one and 0.0; position 0
// and value 0.0 when none does.
struct MaxResult {
    int32_t position;
    double value;
};
template <typename At>
MaxResult FindMax(int32_t c, At at) {
    MaxResult r = {0, 0.0};
    for (int32_t i = 1; i <= c; ++i) {
        const double v = at(i);
        if (v > r.value) {
            r.value = v;
            r.position = i;
        }
    }
    return r;
}

}  // namespace dsp
