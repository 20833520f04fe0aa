// The measures library: reading capture text of both editions as it grows
// (pieces, restarts, files cut short, garbage, the wrong edition), and the
// accuracy of its measures against the simulated device's own truth (beat
// times, breathing rate, the EEG's alpha amplitude). The capture text is
// written by the plug-in's own formatter; the signals by the simulator's
// device model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/capture_file.h"
#include "measures/measures.h"
#include "sim/device_model.h"
#include "support/irregular_files.h"

namespace {

using measures::Edition;
using measures::FileStatus;
using measures::Session;

// Decoded frames [first, first + count) of a model, as the recorder stores them.
std::vector<uint8_t> Decoded(const sim::DeviceModel& m, int64_t first, int64_t count) {
    std::vector<uint8_t> v;
    for (int64_t k = first; k < first + count; ++k) {
        const std::vector<uint8_t> f = m.DecodedFrame(k);
        v.insert(v.end(), f.begin(), f.end());
    }
    return v;
}

// The capture file's text of those values, one append per second as
// RecordNyxSample writes it.
std::string Text(const std::vector<uint8_t>& v, size_t appendValues) {
    std::string s;
    for (size_t at = 0; at < v.size(); at += appendValues) {
        const size_t n = std::min(appendValues, v.size() - at);
        s += acquisition::FormatCaptureText(v.data() + at, static_cast<uint32_t>(n));
    }
    return s;
}

std::string Capture(const sim::SimOptions& o, double seconds) {
    sim::DeviceModel m(o);
    const int fb = m.FrameSize();
    return Text(Decoded(m, 0, static_cast<int64_t>(seconds * 128)), 128u * fb);
}

Session Read(const std::string& text, Edition e = Edition::kAuto) {
    Session s(e);
    s.Feed(text.data(), text.size());
    s.Finish();
    return s;
}

// ---- reading ----------------------------------------------------------

TEST(SessionReading, PiecesOfAnySizeReadAsTheWhole) {
    sim::SimOptions o;
    for (bool first : {false, true}) {
        o.firstEdition = first;
        const std::string text = Capture(o, 3.5);  // 3 whole seconds and half of one
        const Session whole = Read(text);
        EXPECT_EQ(whole.FrameEdition(), first ? Edition::kFirst : Edition::kSecond);
        EXPECT_EQ(whole.Frames(), 448u);
        ASSERT_EQ(whole.Seconds().size(), 3u);
        EXPECT_EQ(whole.Status(), FileStatus::kOk) << whole.Message();
        for (size_t piece : {1u, 3u, 7u, 113u, 4096u}) {
            Session s(Edition::kAuto);
            for (size_t at = 0; at < text.size(); at += piece) s.Feed(text.data() + at, std::min(piece, text.size() - at));
            ASSERT_EQ(s.Seconds().size(), 3u) << piece;
            EXPECT_EQ(s.Frames(), 448u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(s.Seconds()[i].bandAbs, whole.Seconds()[i].bandAbs) << piece;
                EXPECT_EQ(s.Seconds()[i].spectrumDb, whole.Seconds()[i].spectrumDb) << piece;
            }
        }
    }
}

TEST(SessionReading, FramesDecodeByEdition) {
    sim::SimOptions o;
    for (bool first : {false, true}) {
        o.firstEdition = first;
        sim::DeviceModel m(o);
        const Session s = Read(Capture(o, 1));
        const std::vector<measures::Frame> f = s.RecentFrames(1);
        ASSERT_EQ(f.size(), 128u);
        for (int64_t k : {0, 1, 77}) {
            const std::vector<uint8_t> d = m.DecodedFrame(k);
            for (int c = 0; c < 5; ++c)
                EXPECT_EQ(f[k].ch[c], first ? d[2 * c + 1] * 256 + d[2 * c + 2] : d[c]) << k << " " << c;
            EXPECT_EQ(f[k].ch[measures::kStatus], first ? d[11] : d[5]);
        }
    }
}

struct BadCase {
    const char* name;
    std::string text;  // fed whole, then Finish
    Edition asked;
    FileStatus status;
    uint64_t frames;   // whole frames kept
    const char* says;  // in the message
};

std::string SecondText(int seconds) { return Capture(sim::SimOptions{}, seconds); }
std::string FirstText(int seconds) {
    sim::SimOptions o;
    o.firstEdition = true;
    return Capture(o, seconds);
}

TEST(SessionReading, TheSoundPartOfABadFileCountsAndTheStatusSaysWhy) {
    const std::string two = SecondText(2);
    std::vector<uint8_t> values = Decoded(sim::DeviceModel(sim::SimOptions{}), 0, 256);
    values[199 * 7 + 6] = 5;  // frame 200's terminator
    const std::string badEnd = Text(values, 896);
    const std::string cut = two.substr(0, 2000);
    std::istringstream tokens(cut);
    uint64_t cutValues = 0;
    for (std::string t; tokens >> t;) ++cutValues;
    const BadCase cases[] = {
        {"garbage line", two.substr(0, 4 * 896 + 64) + "oops, not a number\r\n" + two.substr(4 * 896 + 64),
         Edition::kAuto, FileStatus::kGarbage, 128, "\"oops,\" is not a value 0..255"},
        {"value over 255", "256 " + two, Edition::kAuto, FileStatus::kGarbage, 0, "\"256\""},
        {"cut short", cut, Edition::kAuto, FileStatus::kPartialFrame, cutValues / 7,
         "ends inside frame"},
        {"lost terminator", badEnd, Edition::kAuto, FileStatus::kGarbage, 199, "frame 200 does not end"},
        {"first edition asked of 7-byte frames", two, Edition::kFirst, FileStatus::kOtherEdition, 0,
         "7-byte second-edition"},
        {"second edition asked of 13-byte frames", FirstText(1), Edition::kSecond, FileStatus::kOtherEdition, 0,
         "13-byte first-edition"},
        {"neither", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 ", Edition::kAuto,
         FileStatus::kNeither, 0, "neither"},
        {"empty", "  \r\n", Edition::kAuto, FileStatus::kWaiting, 0, ""},
    };
    for (const BadCase& c : cases) {
        const Session s = Read(c.text, c.asked);
        EXPECT_EQ(s.Status(), c.status) << c.name << ": " << s.Message();
        EXPECT_EQ(s.Frames(), c.frames) << c.name;
        EXPECT_EQ(s.Seconds().size(), c.frames / 128) << c.name;
        EXPECT_NE(s.Message().find(c.says), std::string::npos) << c.name << ": " << s.Message();
    }
}

TEST(SessionReading, AFrameInTheMiddleOfAnAppendWaitsAndIsNoFault) {
    const std::string text = SecondText(1);
    Session s(Edition::kSecond);
    s.Feed(text.data(), 4 * 28 + 2 + 10);  // one line, then "  x" of the next value
    EXPECT_EQ(s.Status(), FileStatus::kPartialFrame);
    EXPECT_EQ(s.Frames(), 4u);
    s.Feed(text.data() + 124, text.size() - 124);
    EXPECT_EQ(s.Status(), FileStatus::kOk);
    EXPECT_EQ(s.Frames(), 128u);
    EXPECT_EQ(s.Seconds().size(), 1u);
}

TEST(SessionReading, RestartForgetsTheCount) {
    Session s(Edition::kAuto);
    const std::string text = SecondText(3);
    s.Feed(text.data(), text.size());
    ASSERT_EQ(s.Seconds().size(), 3u);
    s.Restart();
    EXPECT_EQ(s.Restarts(), 1u);
    EXPECT_EQ(s.Frames(), 0u);
    EXPECT_TRUE(s.Seconds().empty());
    EXPECT_EQ(s.Status(), FileStatus::kWaiting);
    const std::string first = FirstText(1);  // a new recording may be of the other edition
    s.Feed(first.data(), first.size());
    EXPECT_EQ(s.FrameEdition(), Edition::kFirst);
    EXPECT_EQ(s.Seconds().size(), 1u);
    EXPECT_EQ(s.Seconds()[0].second, 0u);
}

// ---- following a file -------------------------------------------------

void WriteFile(const std::string& path, const std::string& text, bool append) {
    std::ofstream f(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    f << text;
}

TEST(CaptureFollower, FollowsGrowthAndSeesEveryKindOfRestart) {
    const std::string path = "follow.txt";
    std::remove(path.c_str());
    const std::string a = SecondText(3), b = Capture([] { sim::SimOptions o; o.seed = 9; return o; }(), 3);
    const size_t block = a.size() / 3;
    measures::CaptureFollower f(path, Edition::kAuto);

    measures::PollResult r = f.Poll();
    EXPECT_FALSE(r.exists) << "waits for a file that is not there yet";
    EXPECT_EQ(f.GetSession().Status(), FileStatus::kWaiting);

    WriteFile(path, a.substr(0, block), false);
    r = f.Poll();
    EXPECT_TRUE(r.exists);
    EXPECT_FALSE(r.restarted);
    EXPECT_EQ(r.firstNewSecond, 0u);
    EXPECT_EQ(f.GetSession().Seconds().size(), 1u);

    WriteFile(path, a.substr(block, 2 * block), true);
    r = f.Poll();
    EXPECT_FALSE(r.restarted);
    EXPECT_EQ(r.firstNewSecond, 1u);
    EXPECT_EQ(f.GetSession().Seconds().size(), 3u);
    EXPECT_EQ(f.Poll().newBytes, 0u) << "nothing new";

    // Restarted with one block: shorter than what was read.
    WriteFile(path, b.substr(0, block), false);
    r = f.Poll();
    EXPECT_TRUE(r.restarted);
    EXPECT_EQ(r.firstNewSecond, 0u);
    EXPECT_EQ(f.GetSession().Seconds().size(), 1u);
    EXPECT_EQ(f.GetSession().Restarts(), 1u);

    // Restarted again with one block of other values: the same length.
    WriteFile(path, a.substr(0, block), false);
    r = f.Poll();
    EXPECT_TRUE(r.restarted);
    EXPECT_EQ(f.GetSession().Seconds().size(), 1u);
    EXPECT_EQ(f.GetSession().Restarts(), 2u);

    // Restarted and grown past the old length before the poll.
    WriteFile(path, b, false);
    r = f.Poll();
    EXPECT_TRUE(r.restarted);
    EXPECT_EQ(f.GetSession().Seconds().size(), 3u);
    std::remove(path.c_str());
}

TEST(CaptureFollower, NamesThatAreNoRegularFileAreNeverRead) {
    // A FIFO would block an open for reading, /dev/zero never ends.
    for (const testfiles::Irregular& i : testfiles::IrregularFiles(".")) {
        measures::CaptureFollower f(i.path, Edition::kAuto);
        const measures::PollResult r = f.Poll();
        EXPECT_FALSE(r.exists) << i.what;
        EXPECT_EQ(r.newBytes, 0u) << i.what;
        EXPECT_EQ(f.GetSession().Status(), FileStatus::kWaiting) << i.what;
    }
}

// ---- accuracy ---------------------------------------------------------

bool Near(double got, double want, double tolerance) { return std::fabs(got - want) <= tolerance; }

TEST(HeartRate, TenSecondMeansAndEveryBeatMatchTheSimulatedHeart) {
    for (double bpm : {40.0, 55.0, 72.0, 100.0, 130.0, 160.0, 180.0}) {
        for (bool first : {false, true}) {
            sim::SimOptions o;
            o.heartRate = bpm;
            o.heartVariability = 0.10;
            o.ekgNoise = 6;
            o.firstEdition = first;
            o.seed = static_cast<uint32_t>(bpm);
            const double seconds = 70;
            const Session s = Read(Capture(o, seconds));
            ASSERT_EQ(s.Seconds().size(), 70u);
            // Every beat, found or simulated, in [0.1 s, 69.5 s): confirmed by the end.
            const std::vector<double> truth = sim::DeviceModel(o).BeatTimes(0.1, seconds - 0.5);
            std::vector<double> found;
            for (const auto& m : s.Seconds())
                for (double t : m.beats)
                    if (t >= 0.1 - 1.0 / 128 && t < seconds - 0.5) found.push_back(t);
            ASSERT_EQ(found.size(), truth.size()) << bpm << (first ? " first edition" : "");
            for (size_t i = 0; i < truth.size(); ++i)
                EXPECT_LE(std::fabs(found[i] - truth[i]), 1.0 / 128) << bpm << " beat " << i;
            // The mean of the per-second rates over each 10 s after the first 10.
            for (size_t w = 10; w + 10 <= s.Seconds().size(); w += 10) {
                double sum = 0;
                for (size_t i = w; i < w + 10; ++i) {
                    ASSERT_FALSE(std::isnan(s.Seconds()[i].heartRate)) << bpm << " second " << i;
                    sum += s.Seconds()[i].heartRate;
                }
                EXPECT_TRUE(Near(sum / 10, bpm, 2.0)) << bpm << " bpm, seconds " << w << "..: " << sum / 10;
            }
        }
    }
}

TEST(HeartRate, NoHeartbeatMeansNoRateNotTheLastOne) {
    for (double noise : {0.0, 2.0, 8.0}) {
        sim::SimOptions o;
        o.heartRate = 70;
        sim::DeviceModel beating(o);
        o.heartRate = 0;  // an electrode off: the baseline and its noise only
        o.ekgNoise = noise;
        sim::DeviceModel flat(o);
        std::vector<uint8_t> v = Decoded(beating, 0, 20 * 128);
        const std::vector<uint8_t> rest = Decoded(flat, 20 * 128, 20 * 128);
        v.insert(v.end(), rest.begin(), rest.end());
        const Session s = Read(Text(v, 896));
        ASSERT_EQ(s.Seconds().size(), 40u);
        EXPECT_TRUE(Near(s.Seconds()[19].heartRate, 70, 2.0)) << s.Seconds()[19].heartRate;
        size_t beatsAfter = 0;
        for (size_t i = 22; i < 40; ++i) {
            EXPECT_TRUE(std::isnan(s.Seconds()[i].heartRate)) << "noise " << noise << ", second " << i;
            beatsAfter += s.Seconds()[i].beats.size();
        }
        EXPECT_EQ(beatsAfter, 0u) << "noise " << noise;
    }
}

TEST(BreathingRate, WithinOneBreathAMinuteFrom6To30) {
    for (double rate : {6.0, 8.0, 12.0, 15.0, 20.0, 25.0, 30.0}) {
        sim::SimOptions o;
        o.respFreq = rate / 60;
        const Session s = Read(Capture(o, 80));
        // The rate is known once two breaths are in (at 6 a minute 10 s apart).
        for (size_t i = 25; i < s.Seconds().size(); ++i)
            EXPECT_TRUE(Near(s.Seconds()[i].breathingRate, rate, 1.0))
                << rate << " a minute, second " << i << ": " << s.Seconds()[i].breathingRate;
        size_t breaths = 0;
        for (const auto& m : s.Seconds()) breaths += m.breaths.size();
        EXPECT_NEAR(static_cast<double>(breaths), 80 * rate / 60, 1.5) << rate;
    }
}

// EEG of 10 s at each alpha amplitude in turn, theta and beta unchanged.
Session AlphaSteps(const std::vector<double>& amplitudes) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < amplitudes.size(); ++i) {
        sim::SimOptions o;
        o.eegFreqs = {6.0, 10.0, 20.0};
        o.eegAmps = {15.0, amplitudes[i], 10.0};
        const std::vector<uint8_t> part = Decoded(sim::DeviceModel(o), static_cast<int64_t>(i) * 1280, 1280);
        v.insert(v.end(), part.begin(), part.end());
    }
    return Read(Text(v, 896));
}

TEST(BandPower, AlphaShareRisesAndFallsWithThe10HzAmplitude) {
    const std::vector<double> amps = {0, 10, 30, 60, 30, 10, 0};
    const Session s = AlphaSteps(amps);
    ASSERT_EQ(s.Seconds().size(), 70u);
    // The mean share over the last 8 s of each step (the 2 s Welch window
    // then lies within the step).
    std::vector<double> share;
    for (size_t step = 0; step < amps.size(); ++step) {
        double sum = 0;
        for (size_t i = step * 10 + 2; i < step * 10 + 10; ++i) sum += s.Seconds()[i].bandRel[measures::kAlpha];
        share.push_back(sum / 8);
    }
    for (size_t i = 1; i <= 3; ++i) EXPECT_GT(share[i], share[i - 1] + 0.05) << "rises at step " << i;
    for (size_t i = 4; i < share.size(); ++i) EXPECT_LT(share[i], share[i - 1] - 0.05) << "falls at step " << i;
    EXPECT_GT(share[3], 0.8);
    EXPECT_LT(share[0], 0.05);
    // The shares of a second add up to 1, and the spectrum peaks at 10 Hz.
    const measures::SecondMeasures& m = s.Seconds()[35];
    double total = 0;
    for (double r : m.bandRel) total += r;
    EXPECT_NEAR(total, 1.0, 1e-12);
    int peak = 0;
    for (int k = 0; k < measures::kSpectrumBins; ++k)
        if (m.spectrumDb[k] > m.spectrumDb[peak]) peak = k;
    EXPECT_EQ(peak + 1, 10);
}

TEST(SecondMeasures, ResistanceQuantitiesAndStatusBitsPerSecond) {
    sim::SimOptions o;
    o.resist50 = 90;
    o.resist51 = 200;
    o.statusBits = 0x25;
    for (bool first : {false, true}) {
        o.firstEdition = first;
        const Session s = Read(Capture(o, 2));
        ASSERT_EQ(s.Seconds().size(), 2u);
        const measures::SecondMeasures& m = s.Seconds()[1];
        EXPECT_DOUBLE_EQ(m.resist50, first ? 360 : 90);
        EXPECT_DOUBLE_EQ(m.resist51, first ? 800 : 200);
        EXPECT_EQ(m.statusOr, 0x25);
        EXPECT_EQ(m.statusLast, 0xA5) << "the last frame of a second (odd) carries quantity 51";
    }
}

TEST(MeasureText, ShortestExactTextAndEmptyForUnknown) {
    EXPECT_EQ(measures::FormatMeasure(std::nan("")), "");
    EXPECT_EQ(measures::FormatMeasure(72.5), "72.5");
    EXPECT_EQ(measures::FormatMeasure(-120), "-120");
    for (double v : {0.1, 1.0 / 3, 1e-300, 123456.789e10, -2.5e-7})
        EXPECT_EQ(std::strtod(measures::FormatMeasure(v).c_str(), nullptr), v) << v;
    // A row has a field for every header column.
    sim::SimOptions o;
    const Session s = Read(Capture(o, 3));
    const std::string header = measures::CsvHeader(), row = measures::CsvRow(s.Seconds()[2]);
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), std::count(header.begin(), header.end(), ','));
    EXPECT_EQ(row.compare(0, 2, "2,"), 0) << row;
}

}  // namespace
