// Replay in the simulator: recorded frames streamed as the device would
// (lead-in, stop or loop at the end, the same faults as generated frames),
// the capture-file and EDF sources, the EDF signals' resampling to 128 Hz
// without aliasing, and the refusals of LoadReplay.
#include <gtest/gtest.h>

#include <edflib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"
#include "sim/resample.h"
#include "sim/sim_link.h"

namespace {

using sim::DeviceModel;
using sim::MirrorByte;
using sim::SimOptions;
using Bytes = std::vector<uint8_t>;

// n recorded frames: frame k is (k+1, 2, 3, 4, 50+k, status, 0).
std::shared_ptr<const Bytes> Recording(int n) {
    auto v = std::make_shared<Bytes>();
    for (int k = 0; k < n; ++k) {
        const uint8_t f[7] = {static_cast<uint8_t>(k + 1), 2, 3, 4, static_cast<uint8_t>(50 + k),
                              static_cast<uint8_t>(k % 2 ? 0x85 : 0x05), 0};
        v->insert(v->end(), f, f + 7);
    }
    return v;
}

// The decoded stream until the model stops (at most `limit` frames).
Bytes Decoded(const SimOptions& o, int limit) {
    DeviceModel m(o);
    Bytes out;
    for (int i = 0; i < limit; ++i)
        if (!m.NextFrame(out)) break;
    for (uint8_t& b : out) b = MirrorByte(b);
    return out;
}

Bytes FrameOf(const Bytes& rec, int k) { return Bytes(rec.begin() + 7 * k, rec.begin() + 7 * k + 7); }

TEST(Replay, StreamsTheRecordingAfterItsLeadInThenStopsOrLoops) {
    SimOptions o;
    o.replayFrames = Recording(5);
    o.leadIn = 2;
    const Bytes& rec = *o.replayFrames;

    const Bytes stop = Decoded(o, 100);
    ASSERT_EQ(stop.size(), 7u * 7) << "two lead-in frames and the five recorded, then nothing";
    EXPECT_EQ(FrameOf(stop, 0), FrameOf(rec, 0));
    EXPECT_EQ(FrameOf(stop, 1), FrameOf(rec, 0));
    EXPECT_EQ(Bytes(stop.begin() + 14, stop.end()), rec);

    o.replayLoop = true;
    const Bytes loop = Decoded(o, 2 + 5 * 3);
    ASSERT_EQ(loop.size(), 7u * 17);
    for (int k = 0; k < 15; ++k) EXPECT_EQ(FrameOf(loop, 2 + k), FrameOf(rec, k % 5)) << k;
}

TEST(Replay, FaultsApplyToReplayedFramesAsToGeneratedOnes) {
    SimOptions o;
    o.replayFrames = Recording(20);
    const Bytes& rec = *o.replayFrames;

    SimOptions zero = o;
    zero.zeroEvery = 4;  // frames 3, 7, ... start with 0x00
    const Bytes z = Decoded(zero, 100);
    ASSERT_EQ(z.size(), rec.size());
    for (int k = 0; k < 20; ++k) EXPECT_EQ(z[7 * k], (k + 1) % 4 == 0 ? 0 : k + 1) << k;

    SimOptions drop = o;
    drop.dropEvery = 10;  // frames 9 and 19 lose byte 3
    EXPECT_EQ(Decoded(drop, 100).size(), rec.size() - 2);

    SimOptions stopped = o;
    stopped.stopAfterFrames = 6;
    EXPECT_EQ(Decoded(stopped, 100), Bytes(rec.begin(), rec.begin() + 42));

    SimOptions silent = o;
    silent.silent = true;
    EXPECT_TRUE(Decoded(silent, 100).empty());

    SimOptions garbage = o;
    garbage.garbageAtFrame = 1;
    garbage.garbageBytes = 9;
    const Bytes g = Decoded(garbage, 100);
    ASSERT_EQ(g.size(), rec.size() + 9);
    EXPECT_EQ(Bytes(g.begin() + 16, g.end()), Bytes(rec.begin() + 7, rec.end()));
}

TEST(Replay, ChannelsOnlyTakesResistanceAndStatusFromTheOptions) {
    SimOptions o;
    o.replayFrames = Recording(4);
    o.replayChannelsOnly = true;
    o.resist50 = 33;
    o.resist51 = 44;
    o.statusBits = 0x12;
    const Bytes d = Decoded(o, 100);
    ASSERT_EQ(d.size(), 28u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(d[7 * k], k + 1);
        EXPECT_EQ(d[7 * k + 3], 4);
        EXPECT_EQ(d[7 * k + 4], k % 2 ? 44 : 33) << k;
        EXPECT_EQ(d[7 * k + 5], k % 2 ? 0x92 : 0x12) << k;
        EXPECT_EQ(d[7 * k + 6], 0);
    }
}

class ReplayFiles : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const {
        // In the test framework's temporary folder, never where the test was started.
        return ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
    }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << text;
    }
    // An EDF+ with "Fp1" (256 Hz, physical -100..100) ramping from -100 by
    // 1 per sample for `seconds`, and "ECG" (64 Hz) constant at 5.
    void WriteEdf(const std::string& path, int seconds) {
        const int h = edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, 2);
        ASSERT_GE(h, 0);
        const int rates[2] = {256, 64};
        const char* labels[2] = {"Fp1", "ECG"};
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(edf_set_samplefrequency(h, s, rates[s]), 0);
            ASSERT_EQ(edf_set_digital_minimum(h, s, -32768), 0);
            ASSERT_EQ(edf_set_digital_maximum(h, s, 32767), 0);
            ASSERT_EQ(edf_set_physical_minimum(h, s, -1000.0), 0);
            ASSERT_EQ(edf_set_physical_maximum(h, s, 1000.0), 0);
            ASSERT_EQ(edf_set_label(h, s, labels[s]), 0);
        }
        for (int r = 0; r < seconds; ++r) {
            std::vector<double> ramp(256), flat(64, 5.0);
            for (int i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = -100.0 + (r * 256 + i) * 0.25;
            ASSERT_EQ(edfwrite_physical_samples(h, ramp.data()), 0);
            ASSERT_EQ(edfwrite_physical_samples(h, flat.data()), 0);
        }
        ASSERT_EQ(edfclose_file(h), 0);
    }
};

TEST_F(ReplayFiles, EdfSignalsResampledTo128HzAndScaledInto1To255) {
    WriteEdf(Path("rec.edf"), 2);
    Bytes frames;
    std::string error;
    // Fp1 spans -100 .. 27.75 over the file; -100..20 goes onto 1..255 and
    // what lies above 20 stays at 255.
    ASSERT_TRUE(sim::LoadEdfChannels(Path("rec.edf"), "EEG=fp1:-100:20, EKG=ECG", &frames, &error)) << error;
    // 512 samples at 256 Hz: frames up to the last sample, at t = k / 128 s.
    ASSERT_EQ(frames.size(), 7u * 256);
    for (int k = 0; k < 256; ++k) {
        const double physical = -100.0 + 2 * k * 0.25;  // every other 256 Hz sample
        const long want = std::lround(1.0 + (physical + 100.0) * 254.0 / 120.0);
        EXPECT_NEAR(frames[7 * k], std::min(255L, want), 1) << k;  // the file's 16-bit steps
        EXPECT_EQ(frames[7 * k + 1], 128) << "EMG unmapped";
        EXPECT_EQ(frames[7 * k + 2], 128) << "EKG: a constant signal sits mid-range";
        EXPECT_EQ(frames[7 * k + 3], 128) << "RESP unmapped";
    }
    EXPECT_EQ(frames[0], 1);
    for (int k = 241; k < 256; ++k) EXPECT_EQ(frames[7 * k], 255) << "beyond HI: " << k;

    // LoadReplay takes the EDF through the options as nyx-sim does.
    sim::LinkOptions o;
    ASSERT_TRUE(sim::ParseSimOption("replay-edf=" + Path("rec.edf"), &o, &error));
    ASSERT_TRUE(sim::ParseSimOption("map=EEG=Fp1", &o, &error));
    ASSERT_TRUE(sim::LoadReplay(&o, &error)) << error;
    ASSERT_TRUE(o.device.replayFrames);
    EXPECT_TRUE(o.device.replayChannelsOnly);
    EXPECT_EQ(o.device.replayFrames->size(), 7u * 256);
}

TEST_F(ReplayFiles, RefusesWhatCannotBeReplayed) {
    WriteEdf(Path("rec.edf"), 1);
    Write(Path("cap.txt"), "  1   2   3   4   5   6   0 ");
    Write(Path("partial.txt"), "  1   2   3   4   5   6   0   7 ");
    Write(Path("text.txt"), "hello");
    struct Case {
        std::vector<std::string> options;
        const char* inMessage;
    } cases[] = {
        {{"replay=" + Path("missing.txt")}, "cannot read"},
        {{"replay=" + Path("partial.txt")}, "partial frame"},
        {{"replay=" + Path("text.txt")}, "not a capture file"},
        {{"replay=" + Path("cap.txt"), "replay-edf=" + Path("rec.edf")}, "not both"},
        {{"replay=" + Path("cap.txt"), "map=EEG=Fp1"}, "--map is for --replay-edf"},
        {{"map=EEG=Fp1"}, "--map needs --replay-edf"},
        {{"replay=" + Path("cap.txt"), "first-edition"}, "first-edition"},
        {{"replay-edf=" + Path("rec.edf")}, "needs --map"},
        {{"replay-edf=" + Path("cap.txt"), "map=EEG=Fp1"}, "cannot read"},
        {{"replay-edf=" + Path("missing.edf"), "map=EEG=Fp1"}, "cannot read"},
        {{"replay-edf=" + Path("rec.edf"), "map=EEG=Cz"}, "no signal \"Cz\" (it has Fp1, ECG)"},
        {{"replay-edf=" + Path("rec.edf"), "map=STATUS=Fp1"}, "bad --map item"},
        {{"replay-edf=" + Path("rec.edf"), "map=EEG=Fp1,EEG=ECG"}, "bad --map item"},
        {{"replay-edf=" + Path("rec.edf"), "map=EEG="}, "bad --map item"},
        {{"replay-edf=" + Path("rec.edf"), "map=Fp1"}, "bad --map item"},
    };
    for (const Case& c : cases) {
        sim::LinkOptions o;
        std::string error;
        for (const std::string& kv : c.options) ASSERT_TRUE(sim::ParseSimOption(kv, &o, &error)) << kv << error;
        EXPECT_FALSE(sim::LoadReplay(&o, &error)) << c.options[0];
        EXPECT_NE(error.find(c.inMessage), std::string::npos) << c.options[0] << ": " << error;
        EXPECT_FALSE(o.device.replayFrames) << c.options[0];
    }
    // And the good capture file is taken as it is.
    sim::LinkOptions o;
    std::string error;
    ASSERT_TRUE(sim::ParseSimOption("replay=" + Path("cap.txt"), &o, &error));
    ASSERT_TRUE(sim::LoadReplay(&o, &error)) << error;
    EXPECT_EQ(*o.device.replayFrames, (Bytes{1, 2, 3, 4, 5, 6, 0}));
    EXPECT_FALSE(o.device.replayChannelsOnly);
}

TEST(ReplayOptions, ParsedIntoTheirFields) {
    sim::LinkOptions o;
    std::string error;
    for (const char* kv : {"replay=a.txt", "replay-end=loop", "lead-in=3", "hold-until-open"})
        ASSERT_TRUE(sim::ParseSimOption(kv, &o, &error)) << kv;
    EXPECT_EQ(o.replayPath, "a.txt");
    EXPECT_TRUE(o.device.replayLoop);
    EXPECT_EQ(o.device.leadIn, 3);
    EXPECT_TRUE(o.holdUntilOpen);
    for (const char* bad : {"replay=", "replay-end=again", "lead-in=-1", "hold-until-open=1", "map="})
        EXPECT_FALSE(sim::ParseSimOption(bad, &o, &error)) << bad;
}

// --- resampling EDF signals to 128 Hz -------------------------------------------

struct Tone {
    double hz, amplitude;
};

constexpr double kTwoPi = 6.283185307179586;

std::vector<double> Tones(double rate, int seconds, const std::vector<Tone>& tones) {
    std::vector<double> x(static_cast<size_t>(std::llround(rate * seconds)));
    for (size_t i = 0; i < x.size(); ++i)
        for (const Tone& t : tones) x[i] += t.amplitude * std::sin(kTwoPi * t.hz * static_cast<double>(i) / rate);
    return x;
}

// The amplitude of the hz component of y (128 Hz) over whole seconds from
// `from` to `to` (a whole number of periods of any whole-Hz tone).
double AmplitudeAt(const std::vector<double>& y, double hz, size_t from, size_t to) {
    double re = 0, im = 0;
    for (size_t k = from; k < to; ++k) {
        re += y[k] * std::cos(kTwoPi * hz * static_cast<double>(k) / 128.0);
        im -= y[k] * std::sin(kTwoPi * hz * static_cast<double>(k) / 128.0);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(to - from);
}

double RmsOf(const std::vector<double>& y, size_t from, size_t to) {
    double sum = 0;
    for (size_t k = from; k < to; ++k) sum += y[k] * y[k];
    return std::sqrt(sum / static_cast<double>(to - from));
}

std::vector<double> To128(const std::vector<double>& x, double rate) {
    std::vector<double> y;
    std::string error;
    const size_t n = static_cast<size_t>(std::floor(static_cast<double>(x.size()) * 128.0 / rate));
    EXPECT_TRUE(sim::ResampleTo128(x, rate, n, &y, &error)) << error;
    return y;
}

TEST(Resample, TonesInTheBandKeepTheirAmplitudeWithinATenthOfADecibel) {
    for (double rate : {256.0, 500.0, 100.0, 1000.0}) {
        // A source slower than 128 Hz carries tones up to 0.95 of its own
        // Nyquist frequency (47.5 Hz at 100 Hz).
        for (int hz = 1; hz <= 50 && hz <= 0.95 * rate / 2; ++hz) {
            const std::vector<double> y = To128(Tones(rate, 6, {{static_cast<double>(hz), 1.0}}), rate);
            ASSERT_EQ(y.size(), 6u * 128);
            // The whole signal, ends included: they are continued, not cut.
            const double a = AmplitudeAt(y, hz, 0, y.size());
            EXPECT_LT(std::fabs(20 * std::log10(a)), 0.1) << rate << " Hz source, " << hz << " Hz tone: " << a;
            // And in time: sample k is the tone at k / 128 s (no delay).
            EXPECT_NEAR(y[300], std::sin(kTwoPi * hz * 300 / 128.0), 0.01) << rate << " Hz source, " << hz << " Hz";
        }
    }
}

TEST(Resample, ContentAbove64HzIsRemovedNotFoldedBack) {
    for (double rate : {256.0, 500.0}) {
        for (double hz : {65.0, 70.0, 100.0, 127.0, 200.0, 249.0}) {
            if (hz >= rate / 2) continue;
            const std::vector<double> y = To128(Tones(rate, 6, {{hz, 1.0}}), rate);
            // Anywhere in the band, the folded tone included: at least 60 dB
            // below the tone's RMS of 1/sqrt(2) (the ends left out: a tone
            // held at its last value is no longer above 64 Hz there).
            const double rms = RmsOf(y, 128, y.size() - 128);
            EXPECT_LT(20 * std::log10(rms * std::sqrt(2.0)), -60) << rate << " Hz source, " << hz << " Hz: " << rms;
            const double folded = std::fabs(hz - 128.0 * std::round(hz / 128.0));
            EXPECT_LT(AmplitudeAt(y, folded, 128, y.size() - 128), 1e-3) << rate << " Hz source, " << hz << " Hz";
        }
    }
}

TEST(Resample, RemovedContentIsMeasuredForTheWarning) {
    std::string error;
    double removed = -1;
    const std::vector<double> mixed = Tones(256, 8, {{10, 50}, {100, 20}});
    ASSERT_TRUE(sim::RemovedRms(mixed, 256, To128(mixed, 256), &removed, &error)) << error;
    EXPECT_NEAR(removed, 20 / std::sqrt(2.0), 0.05) << "the 100 Hz part";
    const std::vector<double> band = Tones(256, 8, {{10, 50}, {50, 20}});
    ASSERT_TRUE(sim::RemovedRms(band, 256, To128(band, 256), &removed, &error)) << error;
    EXPECT_LT(removed, 0.1) << "50 Hz is in the band: next to nothing is removed";
    const std::vector<double> slow = Tones(100, 8, {{10, 50}});
    ASSERT_TRUE(sim::RemovedRms(slow, 100, To128(slow, 100), &removed, &error)) << error;
    EXPECT_EQ(removed, 0.0) << "a 100 Hz source has nothing above 64 Hz";
}

// An EDF+ with one signal "Fp1" in uV at `rate` holding the tones.
void WriteTonesEdf(const std::string& path, int rate, int seconds, const std::vector<Tone>& tones) {
    const int h = edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, 1);
    ASSERT_GE(h, 0);
    ASSERT_EQ(edf_set_samplefrequency(h, 0, rate), 0);
    ASSERT_EQ(edf_set_digital_minimum(h, 0, -32768), 0);
    ASSERT_EQ(edf_set_digital_maximum(h, 0, 32767), 0);
    ASSERT_EQ(edf_set_physical_minimum(h, 0, -200.0), 0);
    ASSERT_EQ(edf_set_physical_maximum(h, 0, 200.0), 0);
    ASSERT_EQ(edf_set_physical_dimension(h, 0, "uV"), 0);
    ASSERT_EQ(edf_set_label(h, 0, "Fp1"), 0);
    const std::vector<double> x = Tones(rate, seconds, tones);
    for (int r = 0; r < seconds; ++r) ASSERT_EQ(edfwrite_physical_samples(h, const_cast<double*>(&x[r * rate])), 0);
    ASSERT_EQ(edfclose_file(h), 0);
}

// |DFT| of the EEG bytes of one 128-frame block at 1..64 Hz, as DoFFT gives it.
std::vector<double> BlockSpectrum(const Bytes& frames, size_t block) {
    std::vector<double> m(65);
    for (int hz = 1; hz <= 64; ++hz) {
        double re = 0, im = 0;
        for (size_t k = 0; k < 128; ++k) {
            const double v = frames[(block * 128 + k) * 7];
            re += v * std::cos(kTwoPi * hz * static_cast<double>(k) / 128.0);
            im -= v * std::sin(kTwoPi * hz * static_cast<double>(k) / 128.0);
        }
        m[static_cast<size_t>(hz)] = std::hypot(re, im);
    }
    return m;
}

TEST_F(ReplayFiles, EdfReplayShowsItsTonesAndNothingFoldedBack) {
    struct Case {
        int rate;
        std::vector<Tone> tones;
        std::vector<int> peaks;  // Hz of the peaks the replay must show
        bool warned;
    } cases[] = {
        // 100 Hz folds to 28 Hz under plain interpolation, as large as 10 Hz.
        {256, {{10, 50}, {100, 50}}, {10}, true},
        {500, {{10, 50}, {100, 50}}, {10}, true},
        {500, {{10, 50}, {190, 50}}, {10}, true},
        {100, {{10, 50}, {30, 25}}, {10, 30}, false},  // upsampled: no images either
        {256, {{10, 50}}, {10}, false},
    };
    constexpr int kSeconds = 6;
    for (const Case& c : cases) {
        const std::string name = Path(std::to_string(c.rate) + ".edf");
        WriteTonesEdf(name, c.rate, kSeconds, c.tones);
        Bytes frames;
        std::vector<std::string> warnings;
        std::string error;
        ASSERT_TRUE(sim::LoadEdfChannels(name, "EEG=Fp1", &frames, &error, &warnings)) << error;
        ASSERT_EQ(frames.size(), 7u * kSeconds * 128) << c.rate;
        for (size_t block = 0; block < kSeconds; ++block) {
            // The first and last second hold what the filter makes of the
            // recording's start and end (nothing lies beyond them): a small
            // spread there, still far below any folded tone.
            const double floor = block == 0 || block + 1 == kSeconds ? 0.02 : 0.005;
            const std::vector<double> m = BlockSpectrum(frames, block);
            const double top = m[static_cast<size_t>(c.peaks[0])];
            EXPECT_GT(top, 64 * 100) << c.rate << " Hz: the 10 Hz tone fills most of 1..255";
            for (int hz = 1; hz <= 64; ++hz) {
                bool peak = false;
                for (int p : c.peaks) peak = peak || p == hz;
                // The 8-bit device's quantisation floor is about 48 dB below
                // full scale; anything folded back would stand far above it.
                if (peak) EXPECT_GT(m[static_cast<size_t>(hz)], 0.25 * top) << c.rate << " Hz source, " << hz << " Hz";
                else EXPECT_LT(m[static_cast<size_t>(hz)], floor * top) << c.rate << " Hz source, block " << block
                                                                       << ", " << hz << " Hz";
            }
        }
        ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.rate;
        if (c.warned) {
            EXPECT_NE(warnings[0].find("\"Fp1\" (" + std::to_string(c.rate) + " Hz) holds content above 64 Hz"),
                      std::string::npos)
                << warnings[0];
            EXPECT_NE(warnings[0].find("filtered out"), std::string::npos) << warnings[0];
        }
    }
}

}  // namespace
