// Replay in the simulator: recorded frames streamed as the device would
// (lead-in, stop or loop at the end, the same faults as generated frames),
// the capture-file and EDF sources, and the refusals of LoadReplay.
#include <gtest/gtest.h>

#include <edflib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/device_model.h"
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
        return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + name;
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

}  // namespace
