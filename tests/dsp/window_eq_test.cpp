// Window tables against their formulas, and the equaliser settings.
#include <cmath>
#include <climits>

#include "dsp/handlers.h"
#include "dsp_fixture.h"

namespace {

using Windows = DspTest;

// The formulas, written out independently: x = 2 pi i / 127 with the float
// pi 3.14159 widened to double.
double Formula(int id, int i) {
    const double pi = static_cast<double>(3.14159f);
    const double x = 2.0 * pi * i / 127.0;
    switch (id) {
        case 1: return 0.5 * (1 - std::cos(x));
        case 2: return 0.54 - 0.46 * std::cos(x);
        case 5:
        case 6: return i <= 63 ? 2.0 * i / 127.0 : 2.0 - 2.0 * i / 127.0;
        case 7: return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(4.0 * pi * i / 127.0);
        default: return 1.0;
    }
}

TEST_F(Windows, EveryIdMatchesItsFormula) {
    for (int id = 0; id <= 7; ++id) {
        ASSERT_EQ(Int(dsp::SetWindow, {host.Int(id)}), 1) << id;
        EXPECT_EQ(d->spectrum.windowId, id);
        const std::vector<double> w = Floats(dsp::GetWindow, {});
        ASSERT_EQ(w.size(), 128u) << id;
        for (int i = 0; i < 128; ++i) {
            EXPECT_EQ(w[i], static_cast<double>(static_cast<float>(Formula(id, i)))) << "id " << id << " i " << i;
        }
    }
}

TEST_F(Windows, GoldenValuesAtTheEndsAndTheMiddle) {
    struct Golden {
        int id, i;
        double value, tolerance;
    };
    const Golden golden[] = {
        {1, 0, 0.0, 0.0},        {1, 127, 6.4e-12, 0.3e-12},  // not 0: pi is 3.14159
        {1, 63, 0.99985, 1e-5},  {1, 64, 0.99985, 1e-5},
        {2, 0, 0.08, 1e-7},      {2, 127, 0.08, 1e-7},       {2, 64, 0.99986, 1e-5},
        {5, 0, 0.0, 0.0},        {5, 63, 126.0 / 127, 1e-7}, {5, 64, 126.0 / 127, 1e-7}, {5, 127, 0.0, 1e-7},
        {7, 0, 0.0, 1e-7},       {7, 127, 0.0, 1e-7},        {7, 64, 0.99970, 1e-4},
        {3, 64, 1.0, 0.0},       {4, 0, 1.0, 0.0},           {0, 127, 1.0, 0.0},
    };
    for (const Golden& g : golden) {
        ASSERT_EQ(Int(dsp::SetWindow, {host.Int(g.id)}), 1);
        EXPECT_NEAR(d->spectrum.windowTable[g.i], g.value, g.tolerance) << "id " << g.id << " i " << g.i;
    }
    ASSERT_EQ(Int(dsp::SetWindow, {host.Int(1)}), 1);
    EXPECT_GT(d->spectrum.windowTable[127], 0.0f);
    EXPECT_NEAR(d->spectrum.windowTable[63], d->spectrum.windowTable[64], 1e-6);  // symmetric up to the pi error
}

TEST_F(Windows, TableIsZeroBeforeTheFirstSetWindow) {
    EXPECT_EQ(Floats(dsp::GetWindow, {}), std::vector<double>(128, 0.0));
}

TEST_F(Windows, InvalidIdSelectsNoWindowAndKeepsTheTable) {
    ASSERT_EQ(Int(dsp::SetWindow, {host.Int(7)}), 1);
    const std::vector<double> blackman = Floats(dsp::GetWindow, {});
    for (int id : {8, -1, 65536 + 1, INT_MIN}) {
        EXPECT_EQ(Int(dsp::SetWindow, {host.Int(id)}), 0) << id;
        EXPECT_EQ(d->spectrum.windowId, 0);
        EXPECT_EQ(Floats(dsp::GetWindow, {}), blackman);
    }
}

using Equaliser = DspTest;

TEST_F(Equaliser, BandwidthOutsideRangeBecomes64) {
    EXPECT_EQ(Int(dsp::GetBandbreite, {}), 32);
    const struct {
        int in, stored;
    } cases[] = {{1, 64}, {130, 64}, {-5, 64}, {2, 2}, {129, 129}, {INT_MIN, 64}, {50, 50}};
    for (const auto& c : cases) {
        EXPECT_EQ(Int(dsp::SetBandbreite, {host.Int(c.in)}), 1);
        EXPECT_EQ(Int(dsp::GetBandbreite, {}), c.stored) << c.in;
    }
}

TEST_F(Equaliser, SetEqMapsHzToBinsWithTheLastFreqStep) {
    const struct {
        double freqStep;
        int freq, dB, index;
        double factor;
    } cases[] = {
        {1.0, 10, 20, 10, 10.0}, {2.0, 5, 0, 2, 1.0}, {1.0, 200, 20, 0, 10.0}, {1.0, -3, 20, 0, 10.0},
        {1.0, 129, -20, 129, 0.1}, {1.0, 130, 20, 0, 10.0}, {0.5, 64, 40, 128, 100.0},
    };
    for (const auto& c : cases) {
        for (double& f : d->spectrum.eqFactors) f = 1.0;
        d->spectrum.freqStep = c.freqStep;
        d->spectrum.eqActive = 0;
        EXPECT_EQ(Int(dsp::SetEQ, {host.Int(c.freq), host.Int(c.dB)}), 1);
        EXPECT_EQ(d->spectrum.eqActive, 1);
        for (int k = 0; k < device::kEqBins; ++k) {
            EXPECT_DOUBLE_EQ(d->spectrum.eqFactors[k], k == c.index ? c.factor : 1.0)
                << "freq " << c.freq << " bin " << k;
        }
    }
    EXPECT_NEAR(std::pow(10.0, -6 / 20.0), 0.501, 1e-3);
}

TEST_F(Equaliser, MissingLengthAndStepGetDefaults) {
    d->spectrum.fftLength = 0;
    d->spectrum.freqStep = 0.0;
    EXPECT_EQ(Int(dsp::SetEQ, {host.Int(3), host.Int(20)}), 1);
    EXPECT_EQ(d->spectrum.fftLength, 256);
    EXPECT_DOUBLE_EQ(d->spectrum.freqStep, 0.5);
    EXPECT_DOUBLE_EQ(d->spectrum.eqFactors[6], 10.0);
    d->spectrum.freqStep = std::nan("");
    EXPECT_EQ(Int(dsp::SetEQ, {host.Int(1), host.Int(20)}), 1);
    EXPECT_DOUBLE_EQ(d->spectrum.freqStep, 0.5);
}

TEST_F(Equaliser, ExtremeGainsFollowTheFormula) {
    EXPECT_EQ(Int(dsp::SetEQ, {host.Int(5), host.Int(INT_MAX)}), 1);
    EXPECT_TRUE(std::isinf(d->spectrum.eqFactors[5]));
    EXPECT_EQ(Int(dsp::SetEQ, {host.Int(6), host.Int(INT_MIN)}), 1);
    EXPECT_EQ(d->spectrum.eqFactors[6], 0.0);
    EXPECT_EQ(Int(dsp::SetEQ, {host.Int(INT_MIN), host.Int(10)}), 1);
    EXPECT_DOUBLE_EQ(d->spectrum.eqFactors[0], std::pow(10.0, 0.5));
    EXPECT_EQ(Int(dsp::SetEQ, {host.Int(INT_MAX), host.Int(10)}), 1);  // far above bin 129: entry 0
    for (int k = 7; k < device::kEqBins; ++k) EXPECT_EQ(d->spectrum.eqFactors[k], 1.0) << k;
}

TEST_F(Equaliser, ResetRestoresOnlyTheBandwidth) {
    d->spectrum.eqFactors[10] = 4.0;
    d->spectrum.eqFactors[40] = 4.0;
    d->spectrum.eqActive = 1;
    EXPECT_EQ(Int(dsp::ResetEQ, {}), 1);
    EXPECT_EQ(d->spectrum.eqFactors[10], 1.0);
    EXPECT_EQ(d->spectrum.eqFactors[40], 4.0);  // beyond the default bandwidth of 32
    EXPECT_EQ(d->spectrum.eqActive, 1);
    d->spectrum.bandwidth = 500;  // out of range: 64 first
    EXPECT_EQ(Int(dsp::ResetEQ, {}), 1);
    EXPECT_EQ(d->spectrum.bandwidth, 64);
    EXPECT_EQ(d->spectrum.eqFactors[40], 1.0);
}

TEST_F(Equaliser, OnlyFlagOneSwitchesOn) {
    for (int flag : {1, 2, 0, -1, 1}) {
        EXPECT_EQ(Int(dsp::ActivateEQ, {host.Int(flag)}), 1);
        EXPECT_EQ(d->spectrum.eqActive, flag == 1 ? 1 : 0) << flag;
    }
}

}  // namespace
