// The device model: frame layout, bit order, signal shapes, determinism and
// every fault, checked on the decoded values the model promises.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/device_model.h"

namespace {

using sim::DeviceModel;
using sim::MirrorByte;
using sim::SimOptions;

using Bytes = std::vector<uint8_t>;

Bytes Stream(const SimOptions& o, int frames) {
    DeviceModel m(o);
    Bytes out;
    for (int i = 0; i < frames; ++i)
        if (!m.NextFrame(out)) break;
    return out;
}

Bytes Decode(Bytes b) {
    for (uint8_t& x : b) x = MirrorByte(x);
    return b;
}

// |X(f)| of x sampled at 128 Hz, by a direct sum.
double Magnitude(const std::vector<double>& x, double f) {
    double re = 0, im = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        double a = 2 * M_PI * f * static_cast<double>(n) / 128.0;
        re += x[n] * std::cos(a);
        im -= x[n] * std::sin(a);
    }
    return std::hypot(re, im) / static_cast<double>(x.size());
}

std::vector<double> Channel(const SimOptions& o, int frames, int offset) {
    DeviceModel m(o);
    std::vector<double> v;
    for (int k = 0; k < frames; ++k) v.push_back(m.DecodedFrame(k)[offset]);
    return v;
}

TEST(MirrorByte, ReversesBitOrder) {
    const uint8_t cases[][2] = {{0x00, 0x00}, {0x01, 0x80}, {0x0B, 0xD0}, {0xFF, 0xFF}, {0x0D, 0xB0}, {0x0A, 0x50}};
    for (auto& c : cases) EXPECT_EQ(MirrorByte(c[0]), c[1]) << int(c[0]);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(MirrorByte(MirrorByte(static_cast<uint8_t>(b))), b);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ((MirrorByte(static_cast<uint8_t>(b)) >> (7 - i)) & 1, (b >> i) & 1);
    }
}

TEST(DeviceModel, SecondEditionFramesOnTheWire) {
    SimOptions o;
    o.resist50 = 77;
    o.resist51 = 201;
    o.statusBits = 0x15;
    const int kFrames = 2000;
    Bytes wire = Stream(o, kFrames);
    ASSERT_EQ(wire.size(), size_t{7} * kFrames);
    Bytes dec = Decode(wire);
    DeviceModel m(o);
    for (int k = 0; k < kFrames; ++k) {
        const uint8_t* f = &dec[7 * k];
        EXPECT_EQ(f[6], 0x00) << k;
        for (int j = 0; j < 6; ++j) ASSERT_NE(f[j], 0) << "frame " << k << " byte " << j;
        EXPECT_EQ(Bytes(f, f + 7), m.DecodedFrame(k)) << k;
        const bool q51 = (f[5] & 0x80) != 0;
        EXPECT_EQ(q51, k % 2 == 1) << k;
        EXPECT_EQ(f[4], q51 ? 201 : 77) << k;
        EXPECT_EQ(f[5] & 0x7F, 0x15) << k;
    }
}

TEST(DeviceModel, DataBytesStayInRangeUnderOverdrive) {
    SimOptions o;
    o.eegAmps = {400.0};  // far beyond 0..255: clipped to 1..255, never 0
    o.emgNoise = 500.0;
    o.statusBits = 0;     // status would be 0 on even frames: stays nonzero
    Bytes dec = Decode(Stream(o, 1024));
    bool sawLow = false, sawHigh = false;
    for (size_t k = 0; k + 7 <= dec.size(); k += 7) {
        for (int j = 0; j < 6; ++j) ASSERT_NE(dec[k + j], 0) << k / 7 << " " << j;
        sawLow |= dec[k] == 1;
        sawHigh |= dec[k] == 255;
        EXPECT_EQ(dec[k + 6], 0);
    }
    EXPECT_TRUE(sawLow);
    EXPECT_TRUE(sawHigh);
}

TEST(DeviceModel, SameSeedSameStreamOtherSeedOtherNoise) {
    SimOptions a, b, c;
    a.seed = b.seed = 42;
    c.seed = 43;
    EXPECT_EQ(Stream(a, 500), Stream(b, 500));
    Bytes sa = Decode(Stream(a, 500)), sc = Decode(Stream(c, 500));
    int differentEmg = 0;
    for (size_t k = 0; k < sa.size(); k += 7) differentEmg += sa[k + 1] != sc[k + 1];
    EXPECT_GT(differentEmg, 400);
    // The decoded frame can be asked for out of order and agrees with the stream.
    DeviceModel m(a);
    EXPECT_EQ(m.DecodedFrame(321), Bytes(sa.begin() + 321 * 7, sa.begin() + 322 * 7));
}

struct EegCase {
    std::vector<double> freqs, amps;
};

class EegSpectrum : public ::testing::TestWithParam<EegCase> {};

TEST_P(EegSpectrum, PeaksAtTheChosenFrequencies) {
    const EegCase& c = GetParam();
    SimOptions o;
    o.eegFreqs = c.freqs;
    o.eegAmps = c.amps;
    std::vector<double> eeg = Channel(o, 1024, 0);  // 8 s: bins 0.125 Hz apart
    double mean = 0;
    for (double v : eeg) mean += v;
    mean /= eeg.size();
    EXPECT_NEAR(mean, 128.0, 3.0);
    for (double& v : eeg) v -= mean;
    // Each component shows as half its amplitude at its frequency; every
    // whole-Hz bin away from the components stays small.
    for (size_t i = 0; i < c.freqs.size(); ++i)
        EXPECT_NEAR(Magnitude(eeg, c.freqs[i]), c.amps[i] / 2, c.amps[i] * 0.05 + 0.5) << c.freqs[i];
    for (int f = 1; f < 64; ++f) {
        bool component = false;
        for (double cf : c.freqs) component |= std::fabs(cf - f) < 1.0;
        if (!component) {
            EXPECT_LT(Magnitude(eeg, f), 1.0) << f << " Hz";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Components, EegSpectrum,
                         ::testing::Values(EegCase{{10.0}, {60.0}}, EegCase{{7.0}, {30.0}},
                                           EegCase{{10.0, 22.0}, {50.0, 20.0}},
                                           EegCase{{4.0, 12.0, 40.0}, {30.0, 25.0, 15.0}}));

TEST(DeviceModel, EkgBeatsAtTheHeartRate) {
    for (double bpm : {48.0, 72.0, 150.0}) {
        SimOptions o;
        o.heartRate = bpm;
        std::vector<double> ekg = Channel(o, 128 * 60, 2);
        int beats = 0;
        for (size_t i = 1; i < ekg.size(); ++i) beats += ekg[i - 1] < 120 && ekg[i] >= 120;
        EXPECT_NEAR(beats, bpm, 1.0) << bpm;
    }
}

TEST(DeviceModel, RespirationIsASlowSine) {
    SimOptions o;
    o.respFreq = 0.25;
    std::vector<double> resp = Channel(o, 128 * 40, 3);
    int rising = 0;
    for (size_t i = 1; i < resp.size(); ++i) rising += resp[i - 1] < 128 && resp[i] >= 128;
    EXPECT_NEAR(rising, 10, 1);
    double lo = 255, hi = 0;
    for (double v : resp) lo = std::min(lo, v), hi = std::max(hi, v);
    EXPECT_GT(hi - lo, 100);
}

TEST(DeviceModelFaults, SilentSendsNothing) {
    SimOptions o;
    o.silent = true;
    DeviceModel m(o);
    Bytes out;
    EXPECT_FALSE(m.NextFrame(out));
    EXPECT_TRUE(out.empty());
}

TEST(DeviceModelFaults, StreamStopsAfterN) {
    SimOptions o;
    o.stopAfterFrames = 5;
    DeviceModel m(o);
    Bytes out;
    int n = 0;
    while (n < 100 && m.NextFrame(out)) ++n;
    EXPECT_EQ(n, 5);
    EXPECT_EQ(out.size(), 35u);
    EXPECT_EQ(m.FramesSent(), 5);
}

TEST(DeviceModelFaults, GarbageBurstBeforeTheFrame) {
    SimOptions o;
    o.garbageAtFrame = 3;
    o.garbageBytes = 11;
    DeviceModel m(o);
    Bytes out = Stream(o, 6);
    ASSERT_EQ(out.size(), 6u * 7 + 11);
    Bytes clean;
    for (int k = 0; k < 6; ++k) {
        Bytes w = m.WireFrame(k);
        if (k == 3) clean.insert(clean.end(), out.begin() + 21, out.begin() + 32);
        clean.insert(clean.end(), w.begin(), w.end());
    }
    EXPECT_EQ(out, clean);
    Bytes burst(out.begin() + 21, out.begin() + 32);
    EXPECT_NE(burst, Bytes(burst.size(), burst[0]));  // not one repeated value
    EXPECT_EQ(Stream(o, 6), out);                     // deterministic too
}

TEST(DeviceModelFaults, DropAndZeroEveryN) {
    struct Case {
        int drop, zero;
    } cases[] = {{4, 0}, {0, 5}, {3, 2}};
    for (const Case& c : cases) {
        SimOptions o;
        o.dropEvery = c.drop;
        o.zeroEvery = c.zero;
        DeviceModel ref(o);
        Bytes out = Stream(o, 20);
        Bytes expect;
        for (int k = 0; k < 20; ++k) {
            Bytes w = ref.WireFrame(k);
            if (c.zero && (k + 1) % c.zero == 0) w[0] = 0;
            if (c.drop && (k + 1) % c.drop == 0) w.erase(w.begin() + 3);
            expect.insert(expect.end(), w.begin(), w.end());
        }
        EXPECT_EQ(out, expect) << c.drop << "/" << c.zero;
        size_t dropped = c.drop ? 20 / c.drop : 0;
        EXPECT_EQ(out.size(), 140 - dropped);
    }
}

TEST(DeviceModelFaults, ZeroStatusInEveryFrame) {
    for (bool first : {false, true}) {
        SimOptions o;
        o.firstEdition = first;
        DeviceModel ref(o);
        o.zeroStatus = true;
        const Bytes out = Stream(o, 20);
        Bytes expect;
        for (int k = 0; k < 20; ++k) {
            Bytes w = ref.WireFrame(k);
            ASSERT_NE(w[w.size() - 2], 0);  // the status byte is nonzero without the fault
            w[w.size() - 2] = 0;
            expect.insert(expect.end(), w.begin(), w.end());
        }
        EXPECT_EQ(out, expect) << first;
    }
}

TEST(DeviceModel, FirstEditionFrames) {
    SimOptions o;
    o.firstEdition = true;
    o.resist50 = 100;
    o.resist51 = 180;
    const int kFrames = 1024;
    Bytes wire = Stream(o, kFrames);
    ASSERT_EQ(wire.size(), size_t{13} * kFrames);
    DeviceModel m(o);
    EXPECT_EQ(m.FrameSize(), 13);
    Bytes dec = Decode(wire);
    double eegMean = 0;
    bool zeroHighByte = false;
    for (int k = 0; k < kFrames; ++k) {
        const uint8_t* f = &dec[13 * k];
        ASSERT_EQ(f[0], 0x0D) << k;
        ASSERT_EQ(f[0] & 0x0D, 0x0D);
        ASSERT_EQ(f[12], 0x0A) << k;
        EXPECT_EQ(Bytes(f, f + 13), m.DecodedFrame(k));
        int s[5];
        for (int i = 0; i < 5; ++i) {
            s[i] = f[2 * i + 1] * 256 + f[2 * i + 2];
            EXPECT_LE(s[i], 1023);
            zeroHighByte |= f[2 * i + 1] == 0;
        }
        eegMean += s[0];
        const bool q51 = (f[11] & 0x80) != 0;
        EXPECT_EQ(q51, k % 2 == 1);
        EXPECT_EQ(s[4], q51 ? 720 : 400);
    }
    EXPECT_NEAR(eegMean / kFrames, 512.0, 12.0);
    EXPECT_TRUE(zeroHighByte);  // 16-bit samples below 256 have a zero high byte
}

TEST(DeviceModel, FirstEditionShapesMatchTheSecond) {
    SimOptions o2;
    o2.eegAmps = {40.0};
    SimOptions o1 = o2;
    o1.firstEdition = true;
    DeviceModel m1(o1), m2(o2);
    for (int k = 0; k < 300; ++k) {
        Bytes a = m1.DecodedFrame(k), b = m2.DecodedFrame(k);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR((a[2 * i + 1] * 256 + a[2 * i + 2]) / 4.0, b[i], 0.6) << k;
    }
}

}  // namespace
