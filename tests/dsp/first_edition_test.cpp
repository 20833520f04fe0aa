// DoFFT and GetMaxFreq of the first edition: device channels and lists only,
// no generator, window, equaliser, dominant frequency or histogram, and
// freqStep/fftLength left alone.
#include <cmath>

#include "device/edition.h"
#include "dsp/handlers.h"
#include "dsp_fixture.h"

static_assert(device::edition::kFirst, "this test is built against the first edition");

namespace {

using FirstEdition = DspTest;

std::vector<int> Tone16(int frames, double f) {
    // 16-bit samples: the first edition's channel entries are not bytes.
    std::vector<int> v(frames);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < frames; ++i) v[i] = static_cast<int>(std::lround(30000 + 20000 * std::cos(2 * pi * f * i / 128)));
    return v;
}

TEST_F(FirstEdition, ChannelsGiveSpectraWithoutTheSecondEditionExtras) {
    GiveChannelArrays();
    SetChannel(0, Tone16(128, 9));
    d->generator.sigGenActive = 1;  // no generator in this edition
    d->generator.sigGenN = 300;
    d->spectrum.windowId = 1;  // no window
    d->spectrum.windowLength = 128;
    d->spectrum.eqActive = 1;  // no equaliser
    d->spectrum.eqFactors[9] = 100.0;
    d->dominant.domFreqEnabled = 1;
    d->spectrum.freqStep = 3.0;
    d->spectrum.fftLength = 7;
    const std::vector<double> spectrum = Floats(dsp::DoFFT, {host.Int(1), host.Int(1)});
    ASSERT_EQ(spectrum.size(), 64u);
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 8);  // bin 9
    EXPECT_NEAR(spectrum[8], 64 * 20000.0, 100.0);  // 16-bit amplitude, not equalised (x100)
    EXPECT_EQ(d->dominant.domFreq, 0.0f);
    EXPECT_EQ(d->dominant.domFreqHistogram[9], 0);
    EXPECT_EQ(d->spectrum.freqStep, 3.0);
    EXPECT_EQ(d->spectrum.fftLength, 7);
}

TEST_F(FirstEdition, ListsAreTransformedAsInTheSecondEdition) {
    EXPECT_EQ(Floats(dsp::DoFFT, {host.List({1, 0, 0, 0, 0, 0, 0, 0}), host.Int(0)}),
              (std::vector<double>{1, 0, 1, 0, 1, 0, 1, 0}));
    EXPECT_TRUE(Floats(dsp::DoFFT, {host.List({}), host.Int(1)}).empty());
}

TEST_F(FirstEdition, SplitRunsWheneverChannelsAreNotSplit) {
    GiveChannelArrays();
    SetChannel(0, Tone16(128, 9));
    d->playback.bioDataLoaded = 1;  // no playback in this edition: the split runs anyway
    d->capture.channelsSplit = 0;
    d->capture.capturedBytes = 0;  // nothing captured: the split leaves no samples
    d->capture.frameCount = 0;
    EXPECT_TRUE(Floats(dsp::DoFFT, {host.Int(1), host.Int(1)}).empty());
    EXPECT_EQ(d->capture.channelsSplit, 1);
    EXPECT_EQ(d->capture.sampleCount, 0);
}

TEST_F(FirstEdition, MaxFreqOfDeviceDataIsZero) {
    GiveChannelArrays();
    SetChannel(0, Tone16(128, 9));
    d->dominant.domFreq = 9.0f;
    EXPECT_EQ(Float(dsp::GetMaxFreq, {host.Int(1)}), 0.0);
    EXPECT_EQ(Float(dsp::GetMaxFreq, {host.List({1, 3, 3, 2})}), 32.0);
}

}  // namespace
