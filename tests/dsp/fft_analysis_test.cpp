// DoFFT and its companions on lists, device channels and the generator.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "dsp/fft_engine.h"
#include "dsp/fft_plan.h"
#include "dsp/handlers.h"
#include "dsp_fixture.h"

namespace {

using dsp::DoFFT;

const double kPi = std::acos(-1.0);

// Independent reference: magnitudes of bins 1 .. n/2 of the exact DFT (full
// 2pi, long double) of the first n values.
std::vector<double> ReferenceMagnitudes(const std::vector<double>& x, size_t n) {
    std::vector<double> out;
    const long double twoPi = 2.0L * std::acos(-1.0L);
    for (size_t k = 1; k <= n / 2; ++k) {
        long double sr = 0, si = 0;
        for (size_t t = 0; t < n; ++t) {
            const long double a = twoPi * static_cast<long double>((k * t) % n) / n;
            sr += x[t] * std::cos(a);
            si -= x[t] * std::sin(a);
        }
        out.push_back(static_cast<double>(std::sqrt(sr * sr + si * si)));
    }
    return out;
}

std::vector<double> RandomValues(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    std::vector<double> v(n);
    for (double& e : v) e = u(gen);
    return v;
}

// 128 + 100 cos(2 pi f i / 128), a byte channel with its peak at f Hz.
std::vector<int> ToneBytes(int frames, double f) {
    std::vector<int> v(frames);
    for (int i = 0; i < frames; ++i) v[i] = static_cast<int>(std::lround(128 + 100 * std::cos(2 * kPi * f * i / 128)));
    return v;
}

using Spectrum = DspTest;

TEST_F(Spectrum, ImpulseListGivesFlatSpectrumInBothModes) {
    const std::vector<double> impulse = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Floats(DoFFT, {NumberList(impulse), host.Int(1)}), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(Floats(DoFFT, {NumberList(impulse), host.Int(0)}), (std::vector<double>{1, 0, 1, 0, 1, 0, 1, 0}));
    EXPECT_DOUBLE_EQ(d->spectrum.freqStep, 16.0);  // 128 Hz / 8 points
    EXPECT_EQ(d->spectrum.fftLength, 8);
}

TEST_F(Spectrum, ListsMatchAnIndependentDftTo1e9) {
    for (size_t count : {2u, 16u, 255u, 300u, 1024u, 4096u}) {
        const std::vector<double> values = RandomValues(count, static_cast<uint32_t>(count));
        size_t n = 1;
        while (n * 2 <= count) n *= 2;  // the largest power of two not above count
        const std::vector<double> got = Floats(DoFFT, {NumberList(values), host.Int(1)});
        const std::vector<double> want = ReferenceMagnitudes(values, n);
        ASSERT_EQ(got.size(), n / 2) << count;
        double peak = 0;
        for (double w : want) peak = std::max(peak, w);
        for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9 * peak) << count << " bin " << k + 1;
        EXPECT_EQ(d->spectrum.fftLength, static_cast<int32_t>(n));
    }
}

// The record's engine is made by the first DoFFT and kept, across lengths
// and across a new initialisation of the record (as every OpenNyxConnection
// does); each spectrum is, byte for byte, what a new engine gives for the
// same numbers, whatever lengths ran before it.
TEST_F(Spectrum, KeptEngineGivesWhatANewEngineGives) {
    EXPECT_EQ(d->spectrum.fftPlan, nullptr);
    const std::vector<int32_t> counts = {4096, 128, 1024, 16, 8192, 2, 4096};
    const dsp::FftPlan* plan = nullptr;
    for (size_t i = 0; i < counts.size(); ++i) {
        const int32_t n = counts[i];
        const std::vector<double> values = RandomValues(static_cast<size_t>(n), 300u + static_cast<uint32_t>(i));
        const std::vector<double> got = Floats(DoFFT, {NumberList(values), host.Int(0)});
        if (i == 0) plan = d->spectrum.fftPlan;
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(d->spectrum.fftPlan, plan) << i;

        std::vector<double> re = values, im(values.size(), 0.0);
        int32_t m = 0;
        while ((1 << m) < n) ++m;
        dsp::FftEngine fresh;
        fresh.Transform(n, m, re.data(), im.data());
        ASSERT_EQ(fresh.error, 0);
        std::vector<double> want;
        for (int32_t k = 1; k <= n / 2; ++k) {
            want.push_back(re[k]);
            want.push_back(im[k]);
        }
        ASSERT_EQ(got.size(), want.size()) << n;
        EXPECT_EQ(0, std::memcmp(got.data(), want.data(), want.size() * sizeof(double))) << "n=" << n;
        if (i == 2) {
            device::InitDeviceState(x, d);
        }
    }
}

TEST_F(Spectrum, ComplexModeInterleavesRealAndImaginaryParts) {
    const std::vector<double> values = RandomValues(64, 5);
    const std::vector<double> complex = Floats(DoFFT, {NumberList(values), host.Int(0)});
    const std::vector<double> magnitude = Floats(DoFFT, {NumberList(values), host.Int(1)});
    ASSERT_EQ(complex.size(), 64u);
    ASSERT_EQ(magnitude.size(), 32u);
    for (size_t k = 0; k < 32; ++k) {
        EXPECT_EQ(magnitude[k], std::sqrt(complex[2 * k] * complex[2 * k] + complex[2 * k + 1] * complex[2 * k + 1]));
    }
}

TEST_F(Spectrum, OtherFlagsGiveEmptyListAndNoDominantFrequency) {
    GiveChannelArrays();
    SetChannel(0, ToneBytes(128, 10));
    EXPECT_EQ(Floats(DoFFT, {host.Int(1), host.Int(1)}).size(), 64u);
    EXPECT_FLOAT_EQ(d->dominant.domFreq, 10.0f);
    EXPECT_TRUE(Floats(DoFFT, {host.Int(1), host.Int(2)}).empty());
    EXPECT_EQ(d->dominant.domFreq, 0.0f);
}

TEST_F(Spectrum, OneElementListNamesTheChannel) {
    GiveChannelArrays();
    SetChannel(1, ToneBytes(128, 7));
    const std::vector<double> direct = Floats(DoFFT, {host.Int(2), host.Int(1)});
    const std::vector<double> viaList = Floats(DoFFT, {host.List({2}), host.Int(1)});
    ASSERT_EQ(direct.size(), 64u);
    EXPECT_EQ(direct, viaList);
}

TEST_F(Spectrum, EveryChannelIsReadFromItsArray) {
    struct Case {
        int channel, array;
        double tone;
        size_t bins;  // 51 and 52 are transformed at half length
        float domFreq;
    };
    const Case cases[] = {{1, 0, 3, 64, 3}, {2, 1, 9, 64, 9}, {3, 2, 17, 64, 17}, {4, 3, 30, 64, 30},
                          // 64 points of a 10 Hz tone: peak in bin 5, reported with the 128-point step.
                          {51, 4, 10, 32, 5}, {52, 5, 20, 32, 10}};
    GiveChannelArrays();
    for (const Case& c : cases) SetChannel(c.array, ToneBytes(128, c.tone));
    for (const Case& c : cases) {
        const std::vector<double> spectrum = Floats(DoFFT, {host.Int(c.channel), host.Int(1)});
        ASSERT_EQ(spectrum.size(), c.bins) << c.channel;
        EXPECT_FLOAT_EQ(d->dominant.domFreq, c.domFreq) << c.channel;
        EXPECT_DOUBLE_EQ(d->spectrum.freqStep, 1.0) << c.channel;
        EXPECT_EQ(d->spectrum.fftLength, 128) << c.channel;
    }
}

TEST_F(Spectrum, UnknownChannelsAndMissingArraysGiveEmptyList) {
    EXPECT_TRUE(Floats(DoFFT, {host.Int(1), host.Int(1)}).empty());  // no arrays yet
    GiveChannelArrays();
    SetChannel(0, ToneBytes(128, 3));
    for (int channel : {5, 50, 53, 0, -1}) {
        EXPECT_TRUE(Floats(DoFFT, {host.Int(channel), host.Int(1)}).empty()) << channel;
    }
    EXPECT_EQ(d->spectrum.fftLength, 128);
    EXPECT_DOUBLE_EQ(d->spectrum.freqStep, 1.0);
    EXPECT_EQ(host.TakeMessages(), "");
}

TEST_F(Spectrum, SilentChannelReportsEvaluationError) {
    GiveChannelArrays();
    std::vector<int> values(128, 0);
    values[24] = 200;  // only the first 24 entries are looked at
    SetChannel(0, values);
    const int beeps = platform::fake::Beeps();
    EXPECT_TRUE(Floats(DoFFT, {host.Int(1), host.Int(1)}).empty());
    EXPECT_EQ(host.TakeMessages(), "\nEvaluation ERROR!\n");
    EXPECT_EQ(platform::fake::Beeps(), beeps + 1);
}

TEST_F(Spectrum, UnsplitCaptureIsSplitFirst) {
    GiveChannelArrays();
    ASSERT_TRUE(acquisition::EnsureCaptureBytes(x->header.allocator, &d->capture, 896));
    const std::vector<int> eeg = ToneBytes(128, 12);
    for (int k = 0; k < 128; ++k) {
        for (int j = 0; j < 6; ++j) d->capture.captureBuffer[7 * k + j] = static_cast<uint8_t>(j == 0 ? eeg[k] : 1 + j);
        d->capture.captureBuffer[7 * k + 6] = 0;
    }
    d->capture.capturedBytes = 896;
    d->capture.frameCount = 128;
    d->capture.captureDecoded = 1;
    d->capture.channelsSplit = 0;
    EXPECT_EQ(Floats(DoFFT, {host.Int(1), host.Int(1)}).size(), 64u);
    EXPECT_EQ(d->capture.channelsSplit, 1);
    EXPECT_EQ(d->capture.sampleCount, 128);
    EXPECT_FLOAT_EQ(d->dominant.domFreq, 12.0f);
}

TEST_F(Spectrum, HalvedOnePointChannelReturnsNothing) {
    GiveChannelArrays();
    SetChannel(4, std::vector<int>(1, 9));
    EXPECT_TRUE(Floats(DoFFT, {host.Int(51), host.Int(1)}).empty());
    EXPECT_EQ(host.TakeMessages(), "");  // nothing transformed, no engine error
}

TEST_F(Spectrum, GeneratorAtDefaultsPeaksInBin4) {
    EXPECT_EQ(Int(dsp::SetSigGen, {host.Int(1), host.Float(5.0), host.Float(1.0), host.Int(300)}), 1);
    const std::vector<double> spectrum = Floats(DoFFT, {host.Int(0), host.Int(1)});
    ASSERT_EQ(spectrum.size(), 128u);
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(), 3);  // bin 4
    EXPECT_DOUBLE_EQ(d->spectrum.freqStep, 300.0 / 256.0);
    EXPECT_FLOAT_EQ(d->dominant.domFreq, 4.6875f);
    // The generator replaces a list argument too.
    EXPECT_EQ(Floats(DoFFT, {host.List({1, 2, 3, 4}), host.Int(1)}), spectrum);
}

TEST_F(Spectrum, WindowAppliesOnlyToItsLength) {
    ASSERT_EQ(Int(dsp::SetWindow, {host.Int(1)}), 1);
    const std::vector<double> values = RandomValues(256, 8);
    std::vector<double> windowed(values.begin(), values.begin() + 128);
    for (size_t i = 0; i < 128; ++i) windowed[i] *= static_cast<double>(d->spectrum.windowTable[i]);
    std::vector<double> first128(values.begin(), values.begin() + 128);

    // 128 points: the window is applied, exactly as if the list had been windowed.
    const std::vector<double> got = Floats(DoFFT, {NumberList(first128), host.Int(1)});
    ASSERT_EQ(Int(dsp::SetWindow, {host.Int(0)}), 1);
    EXPECT_EQ(got, Floats(DoFFT, {NumberList(windowed), host.Int(1)}));

    // 256 points: no window even while one is selected.
    ASSERT_EQ(Int(dsp::SetWindow, {host.Int(1)}), 1);
    const std::vector<double> plain = Floats(DoFFT, {NumberList(values), host.Int(1)});
    ASSERT_EQ(Int(dsp::SetWindow, {host.Int(0)}), 1);
    EXPECT_EQ(plain, Floats(DoFFT, {NumberList(values), host.Int(1)}));
}

TEST_F(Spectrum, EqualiserScalesWholeHzBinsAfterTheMaxSearch) {
    GiveChannelArrays();
    std::vector<int> eeg = ToneBytes(128, 10);
    const std::vector<int> other = ToneBytes(128, 20);
    for (int i = 0; i < 128; ++i) eeg[i] = (eeg[i] + other[i] / 2) / 2;  // 10 Hz strong, 20 Hz weaker
    SetChannel(0, eeg);
    const std::vector<double> before = Floats(DoFFT, {host.Int(1), host.Int(1)});
    EXPECT_EQ(Int(dsp::SetEQ, {host.Int(20), host.Int(40)}), 1);  // x100 at 20 Hz
    const std::vector<double> after = Floats(DoFFT, {host.Int(1), host.Int(1)});
    ASSERT_EQ(after.size(), 64u);
    for (size_t k = 0; k < 64; ++k) {
        if (k + 1 == 20) {
            EXPECT_DOUBLE_EQ(after[k], before[k] * 100.0);
        } else {
            EXPECT_EQ(after[k], before[k]) << k + 1;
        }
    }
    EXPECT_GT(after[19], after[9]);
    EXPECT_FLOAT_EQ(d->dominant.domFreq, 10.0f);  // found before equalisation
    EXPECT_EQ(Int(dsp::ActivateEQ, {host.Int(0)}), 1);
    EXPECT_EQ(Floats(DoFFT, {host.Int(1), host.Int(1)}), before);
}

TEST_F(Spectrum, EqualiserSkipsBinsOffWholeHz) {
    // A 256-point list: bins are 0.5 Hz apart; bin 3 (1.5 Hz) is not whole.
    const std::vector<double> values = RandomValues(256, 3);
    const std::vector<double> before = Floats(DoFFT, {NumberList(values), host.Int(1)});
    d->spectrum.eqActive = 1;
    d->spectrum.eqFactors[3] = 5.0;
    d->spectrum.eqFactors[4] = 5.0;
    const std::vector<double> after = Floats(DoFFT, {NumberList(values), host.Int(1)});
    EXPECT_EQ(after[2], before[2]);                   // bin 3, 1.5 Hz
    EXPECT_DOUBLE_EQ(after[3], before[3] * 5.0);      // bin 4, 2 Hz
}

TEST_F(Spectrum, HistogramCountsWholeHzAndKeepsTheFirstMode) {
    GiveChannelArrays();
    EXPECT_EQ(Int(dsp::EnableDomFreq, {host.Int(1)}), 1);
    EXPECT_EQ(Ints(dsp::GetFreqVert, {}), std::vector<int32_t>(32, 0));
    EXPECT_EQ(Int(dsp::GetDomFreq, {}), 0);
    for (double f : {7.0, 3.0, 3.0, 7.0, 40.0}) {
        SetChannel(0, ToneBytes(128, f));
        Floats(DoFFT, {host.Int(1), host.Int(1)});
    }
    std::vector<int32_t> want(32, 0);
    want[7 - 1] = 2;
    want[3 - 1] = 2;
    EXPECT_EQ(Ints(dsp::GetFreqVert, {}), want);  // 40 Hz is beyond the histogram
    EXPECT_EQ(Int(dsp::GetDomFreq, {}), 3);       // 7 reached 2 later: equal is not enough
    EXPECT_EQ(d->dominant.domFreqModeCount, 2u);

    EXPECT_EQ(Int(dsp::EnableDomFreq, {host.Int(0)}), 1);  // stop, keep counts
    SetChannel(0, ToneBytes(128, 3));
    Floats(DoFFT, {host.Int(1), host.Int(1)});
    EXPECT_EQ(Ints(dsp::GetFreqVert, {}), want);
    EXPECT_EQ(Int(dsp::EnableDomFreq, {host.Int(1)}), 1);  // clears
    EXPECT_EQ(Ints(dsp::GetFreqVert, {}), std::vector<int32_t>(32, 0));
}

TEST_F(Spectrum, ZeroSpectrumLeavesHistogramAlone) {
    EXPECT_EQ(Int(dsp::EnableDomFreq, {host.Int(1)}), 1);
    EXPECT_EQ(Floats(DoFFT, {NumberList(std::vector<double>(128, 0.0)), host.Int(1)}), std::vector<double>(64, 0.0));
    EXPECT_EQ(d->dominant.domFreq, 0.0f);
    EXPECT_EQ(Ints(dsp::GetFreqVert, {}), std::vector<int32_t>(32, 0));
}

TEST_F(Spectrum, BadListItemsReadAsZeroOrPropagate) {
    // Strings and nested lists convert to 0.0: an impulse remains.
    const std::vector<double> mixed = Floats(
        DoFFT, {host.List({1, "a", std::vector<testhost::Item>{1, 2}, "b", 0, 0, 0, 0}), host.Int(1)});
    EXPECT_EQ(mixed, (std::vector<double>{1, 1, 1, 1}));
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> special =
        Floats(DoFFT, {NumberList({std::nan(""), inf, -inf, 1, 2, 3, 4, 5}), host.Int(1)});
    ASSERT_EQ(special.size(), 4u);
    for (double v : special) EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(d->dominant.domFreq, 0.0f);  // NaN never beats 0.0
}

TEST_F(Spectrum, MillionNumbersUseTheLargestPowerOfTwo) {
    std::vector<double> values(1000000, 0.0);
    values[0] = 2.0;
    const std::vector<double> spectrum = Floats(DoFFT, {NumberList(values), host.Int(1)});
    ASSERT_EQ(spectrum.size(), 262144u);
    EXPECT_EQ(spectrum.front(), 2.0);
    EXPECT_EQ(spectrum.back(), 2.0);
    EXPECT_EQ(d->spectrum.fftLength, 524288);
}

TEST_F(Spectrum, FailedAllocationGivesEmptyListWithoutLeak) {
    for (uint64_t nth : {1u, 2u}) {
        nyx::Value list = NumberList({1, 2, 3, 4});
        nyx::Value flag = host.Int(1);
        host.FailAllocation(nth);
        nyx::Value r = host.Call(DoFFT, x, {list, flag});
        host.FailAllocation(0);
        EXPECT_EQ(host.ListCount(r), 0) << nth;
        host.Release(r);
    }
}

TEST_F(Spectrum, FrequencyAxisFollowsSampleCount) {
    EXPECT_TRUE(Floats(dsp::GetFreqValues, {}).empty());
    d->capture.sampleCount = 128;
    std::vector<double> want;
    for (int k = 1; k <= 64; ++k) want.push_back(k);
    EXPECT_EQ(Floats(dsp::GetFreqValues, {}), want);
    d->capture.sampleCount = 100;  // not a power of two: 1.28 Hz apart
    const std::vector<double> axis = Floats(dsp::GetFreqValues, {});
    ASSERT_EQ(axis.size(), 50u);
    EXPECT_DOUBLE_EQ(axis[0], 1.28);
    EXPECT_DOUBLE_EQ(axis[49], 64.0);
}

TEST_F(Spectrum, MaximumQueriesOnLists) {
    EXPECT_EQ(Floats(dsp::GetMaxValue, {host.List({1, 3, 3, 2}), host.Float(0.5)}), (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(Float(dsp::GetMaxAmp, {host.List({1, 3, 3, 2})}), 3.0);
    EXPECT_EQ(Float(dsp::GetMaxFreq, {host.List({1, 3, 3, 2})}), 32.0);
    EXPECT_EQ(Float(dsp::GetMaxAmp, {host.List({-1, -2})}), 0.0);
    EXPECT_EQ(Floats(dsp::GetMaxValue, {host.List({-1, -2}), host.Float(2.0)}), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(Floats(dsp::GetMaxValue, {host.List({1, 5}), host.Float(0.0)}), (std::vector<double>{0.0, 5.0}));
}

TEST_F(Spectrum, MaximumQueriesOnDeviceData) {
    // No device data yet: the results prepared before any work.
    EXPECT_TRUE(Floats(dsp::GetMaxValue, {host.List({7}), host.Float(1.0)}).empty());
    EXPECT_EQ(Int(dsp::GetMaxAmp, {host.Int(1)}), 0);
    EXPECT_EQ(Int(dsp::GetMaxFreq, {host.List({})}), 0);
    EXPECT_TRUE(Floats(dsp::GetMaxValue, {host.List({}), host.Float(1.0)}).empty());

    GiveChannelArrays();
    SetChannel(0, ToneBytes(128, 21));
    Floats(DoFFT, {host.Int(1), host.Int(1)});
    EXPECT_EQ(Floats(dsp::GetMaxValue, {host.List({7}), host.Float(1.0)}), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(Float(dsp::GetMaxAmp, {host.Int(1)}), 0.0);
    EXPECT_EQ(Float(dsp::GetMaxFreq, {host.Int(1)}), 21.0);
}

}  // namespace
