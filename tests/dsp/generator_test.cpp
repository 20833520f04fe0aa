// The signal generator: SetSigGen, GetSignal and what DoFFT takes from it.
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/handlers.h"
#include "dsp_fixture.h"

namespace {



class GeneratorCalls : public DspTest {
protected:
    int32_t SetSigGen(int flag, double f, double a, int n) {
        return Int(dsp::SetSigGen, {host.Int(flag), host.Float(f), host.Float(a), host.Int(n)});
    }
    std::vector<double> GetSignal() { return Floats(dsp::GetSignal, {}); }
};

TEST_F(GeneratorCalls, DefaultsGiveFivePeriodsOverThreeHundredSamples) {
    EXPECT_EQ(SetSigGen(1, 5.0, 1.0, 300), 1);
    EXPECT_EQ(host.TakeMessages(), "SigGen was activated.\n");
    const std::vector<double> s = GetSignal();
    ASSERT_EQ(s.size(), 300u);
    EXPECT_EQ(s[0], 0.0);
    EXPECT_NEAR(s[15], 1.0, 1e-5);
    EXPECT_NEAR(s[30], 0.0, 1e-5);
    EXPECT_NEAR(s[45], -1.0, 1e-5);
    // The formula with its float steps, written out.
    const float dt = 1.0f / 300.0f, omega = 2.0f * 3.14159f * 5.0f;
    for (int i = 0; i < 300; ++i) {
        const float t = static_cast<float>(i) * dt;
        EXPECT_EQ(s[i], static_cast<double>(static_cast<float>(std::sin(static_cast<double>(omega * t)) * 1.0f))) << i;
    }
}

TEST_F(GeneratorCalls, MessagesOnlyOnChange) {
    EXPECT_EQ(SetSigGen(0, 5.0, 1.0, 300), 1);
    EXPECT_EQ(host.TakeMessages(), "");
    EXPECT_EQ(SetSigGen(1, 5.0, 1.0, 300), 1);
    EXPECT_EQ(SetSigGen(1, 5.0, 1.0, 300), 1);
    EXPECT_EQ(host.TakeMessages(), "SigGen was activated.\n");
    EXPECT_EQ(SetSigGen(2, 5.0, 1.0, 300), 1);
    EXPECT_EQ(host.TakeMessages(), "SigGen was deactivated.\n");
    EXPECT_EQ(d->generator.sigGenActive, 0);
}

TEST_F(GeneratorCalls, SettingsAreStoredEvenWhenNotActivating) {
    EXPECT_EQ(SetSigGen(0, 7.5, 2.0, 128), 1);
    EXPECT_EQ(d->generator.sigGenFreq, 7.5f);
    EXPECT_EQ(d->generator.sigGenAmp, 2.0f);
    EXPECT_EQ(d->generator.sigGenN, 128);
    EXPECT_TRUE(GetSignal().empty());
    EXPECT_EQ(host.TakeMessages(), "SigGen not actived yet!\n");
}

TEST_F(GeneratorCalls, TableIsKeptUntilReactivated) {
    EXPECT_EQ(SetSigGen(1, 5.0, 1.0, 300), 1);
    const std::vector<double> first = GetSignal();
    EXPECT_EQ(SetSigGen(1, 9.0, 3.0, 300), 1);  // still active: no regeneration
    EXPECT_EQ(GetSignal(), first);
    EXPECT_EQ(SetSigGen(0, 9.0, 3.0, 300), 1);
    EXPECT_EQ(SetSigGen(1, 9.0, 3.0, 300), 1);
    const std::vector<double> second = GetSignal();
    ASSERT_EQ(second.size(), 300u);
    EXPECT_NE(second, first);
    EXPECT_NEAR(second[300 / 36], 3.0 * std::sin(2 * 3.14159 * 9.0 * (300 / 36) / 300.0), 1e-5);
}

// Sample counts: 556 fit the table; more are limited to the first 556
// samples of the one-second signal (spacing 1/N); none for N <= 0.
TEST_F(GeneratorCalls, SampleCountsAreLimitedToTheTable) {
    const struct {
        int n;
        size_t samples;
        size_t bins;  // magnitudes from DoFFT
    } cases[] = {{0, 0, 0}, {-1, 0, 0}, {1, 1, 0}, {556, 556, 256}, {557, 556, 256}, {1000000, 556, 256}};
    for (const auto& c : cases) {
        EXPECT_EQ(SetSigGen(0, 5.0, 1.0, c.n), 1);
        EXPECT_EQ(SetSigGen(1, 5.0, 1.0, c.n), 1);
        const std::vector<double> s = GetSignal();
        ASSERT_EQ(s.size(), c.samples) << c.n;
        if (c.samples > 1) {
            EXPECT_NEAR(s[1], std::sin(2 * 3.14159 * 5.0 / c.n), 1e-6) << c.n;
        }
        EXPECT_EQ(Floats(dsp::DoFFT, {host.Int(0), host.Int(1)}).size(), c.bins) << c.n;
        if (c.bins > 0) {
            EXPECT_DOUBLE_EQ(d->spectrum.freqStep, c.n / 512.0) << c.n;
            EXPECT_EQ(d->spectrum.fftLength, 512);
        }
    }
}

TEST_F(GeneratorCalls, OddFrequenciesStayInsideTheTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double f : {0.0, nan, 1e9, 1e300, -1e300}) {
        EXPECT_EQ(SetSigGen(0, f, 1.0, 300), 1);
        EXPECT_EQ(SetSigGen(1, f, 1.0, 300), 1);
        const std::vector<double> s = GetSignal();
        ASSERT_EQ(s.size(), 300u) << f;
        for (double v : s) {
            if (f == 0.0) {
                EXPECT_EQ(v, 0.0);
            } else if (std::fabs(f) < 1e38) {  // representable as a float
                EXPECT_LE(std::fabs(v), 1.0) << f;
            }  // NaN and frequencies beyond float range give NaN samples
        }
        const std::vector<double> spectrum = Floats(dsp::DoFFT, {host.Int(0), host.Int(1)});
        EXPECT_EQ(spectrum.size(), 128u) << f;
        if (f == 0.0) {
            EXPECT_EQ(d->dominant.domFreq, 0.0f);
        }
    }
    EXPECT_TRUE(std::isinf(d->generator.sigGenFreq));  // 1e300 narrowed like IEEE does
}

TEST_F(GeneratorCalls, RaisedNReadsZerosBeyondTheGeneratedSamples) {
    EXPECT_EQ(SetSigGen(1, 5.0, 1.0, 100), 1);
    const std::vector<double> old = GetSignal();
    ASSERT_EQ(old.size(), 100u);
    EXPECT_EQ(SetSigGen(1, 5.0, 1.0, 300), 1);  // table stays at 100 samples
    for (int i = 100; i < device::kTableMax; ++i) d->generator.sigGenTable[i] = 99.0f;  // stale entries must not be read
    const std::vector<double> got = Floats(dsp::DoFFT, {host.Int(0), host.Int(1)});
    std::vector<double> padded = old;
    padded.resize(256, 0.0);
    EXPECT_EQ(SetSigGen(0, 5.0, 1.0, 300), 1);
    EXPECT_EQ(got, Floats(dsp::DoFFT, {NumberList(padded), host.Int(1)}));
}

class FreshRecord : public GeneratorCalls {
protected:
    FreshRecord() { initialise = false; }
};

TEST_F(FreshRecord, FirstSetSigGenInitialisesTheRecordOnce) {
    EXPECT_EQ(d->initDone, 0);
    EXPECT_EQ(SetSigGen(0, 6.0, 1.0, 200), 1);
    EXPECT_EQ(d->initDone, 1);
    EXPECT_EQ(d->spectrum.bandwidth, 32);
    EXPECT_STREQ(d->captureFile.tmpFileName, "NyxData.txt");
    std::strcpy(d->captureFile.tmpFileName, "Other.txt");
    EXPECT_EQ(SetSigGen(1, 6.0, 1.0, 200), 1);
    EXPECT_STREQ(d->captureFile.tmpFileName, "Other.txt");
    EXPECT_EQ(d->generator.sigGenN, 200);
}

}  // namespace
