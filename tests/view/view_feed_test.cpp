// The view's data source: what the page gets for a file that is missing,
// growing, paused, restarted or spoilt, with the clock passed in.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "acquisition/capture_file.h"
#include "sim/device_model.h"
#include "view_feed.h"

namespace {

using nlohmann::json;

// Frames with a ramp on every channel, status bit 7 alternating.
std::string Blocks(int seconds, int first = 0) {
    std::vector<uint8_t> v;
    for (int k = first * 128; k < (first + seconds) * 128; ++k) {
        for (int c = 0; c < 5; ++c) v.push_back(static_cast<uint8_t>(1 + (k * (c + 1)) % 250));
        v.push_back(static_cast<uint8_t>((k % 2 ? 0x80 : 0) | 0x01));
        v.push_back(0);
    }
    return acquisition::FormatCaptureText(v.data(), static_cast<uint32_t>(v.size()));
}

void Write(const std::string& path, const std::string& text, bool append) {
    std::ofstream f(path, append ? std::ios::binary | std::ios::app : std::ios::binary | std::ios::trunc);
    f << text;
}

json State(const nyxview::ViewFeed& feed, nyxview::StateRequest r = {}, int64_t now = 0) {
    return json::parse(feed.State(r, now));
}

class ViewFeedTest : public ::testing::Test {
protected:
    void SetUp() override { std::remove(path.c_str()); }
    void TearDown() override { std::remove(path.c_str()); }
    std::string path = "view_feed_test.txt";
};

TEST_F(ViewFeedTest, MissingFileIsWaitedForThenFollowed) {
    nyxview::ViewFeed feed(path, measures::Edition::kSecond, "id1");
    feed.Poll(0);
    json s = State(feed);
    EXPECT_EQ(s["server"], "id1");
    EXPECT_FALSE(s["exists"].get<bool>());
    EXPECT_EQ(s["seconds"], 0);
    EXPECT_TRUE(s["last"].is_null());
    EXPECT_FALSE(s["live"].get<bool>());

    const uint64_t gen = feed.Generation();
    Write(path, Blocks(3), false);
    EXPECT_TRUE(feed.Poll(100));
    EXPECT_GT(feed.Generation(), gen);
    s = State(feed, {}, 100);
    EXPECT_TRUE(s["exists"].get<bool>());
    EXPECT_EQ(s["status"], "ok");
    EXPECT_EQ(s["frames"], 384);
    EXPECT_EQ(s["seconds"], 3);
    EXPECT_TRUE(s["live"].get<bool>());
    EXPECT_EQ(s["trend"]["from"], 0);
    EXPECT_EQ(s["trend"]["heart"].size(), 3u);
    EXPECT_EQ(s["trend"]["abs"].size(), 4u);
    EXPECT_EQ(s["trend"]["rel"][2].size(), 3u);
    EXPECT_EQ(s["recent"]["first"], 0);
    ASSERT_EQ(s["recent"]["ch"].size(), 6u);
    EXPECT_EQ(s["recent"]["ch"][0].size(), 384u);
    EXPECT_EQ(s["recent"]["ch"][1][5], 1 + (5 * 2) % 250);
    EXPECT_EQ(s["recent"]["ch"][5][1], 0x81);
}

// The page's figures are the library's, to the last bit (NaN as null).
TEST_F(ViewFeedTest, FiguresAreTheLibrarysOwn) {
    Write(path, Blocks(4), false);
    nyxview::ViewFeed feed(path, measures::Edition::kSecond, "id");
    feed.Poll(0);
    const json s = State(feed);
    const measures::SecondMeasures& m = feed.GetSession().Seconds().back();
    const json& last = s["last"];
    EXPECT_EQ(last["second"], 3);
    auto same = [](const json& j, double v) { return std::isnan(v) ? j.is_null() : j.get<double>() == v; };
    for (int i = 0; i < measures::kSpectrumBins; ++i) EXPECT_TRUE(same(last["spectrumDb"][i], m.spectrumDb[i])) << i;
    for (int b = 0; b < measures::kBandCount; ++b) {
        EXPECT_TRUE(same(last["bandAbs"][b], m.bandAbs[b]));
        EXPECT_TRUE(same(last["bandRel"][b], m.bandRel[b]));
        EXPECT_TRUE(same(s["trend"]["rel"][b][3], m.bandRel[b]));
    }
    EXPECT_TRUE(same(last["heart"], m.heartRate));
    EXPECT_TRUE(same(last["breath"], m.breathingRate));
    EXPECT_TRUE(same(last["resist50"], m.resist50));
    EXPECT_TRUE(same(last["resist51"], m.resist51));
    EXPECT_EQ(last["statusLast"], m.statusLast);
}

// The page asks for what it lacks: rows from `second`, frames from `frame`,
// within its recording; anything it cannot continue gets everything.
TEST_F(ViewFeedTest, SendsOnlyWhatThePageLacks) {
    Write(path, Blocks(12), false);
    nyxview::ViewFeed feed(path, measures::Edition::kSecond, "id");
    feed.Poll(0);
    struct Case {
        nyxview::StateRequest r;
        uint64_t trendFrom, recentFirst;
    } cases[] = {
        {{0, 0, 0}, 0, 2 * 128},            // first ask: the whole trend, the last 10 s
        {{0, 11, 11 * 128}, 11, 11 * 128},  // one second behind
        {{0, 12, 12 * 128}, 12, 12 * 128},  // up to date: nothing new
        {{0, 13, 99999}, 0, 2 * 128},       // ahead of the file (another file): all again
        {{5, 11, 11 * 128}, 0, 2 * 128},    // another recording: all again
    };
    for (const Case& c : cases) {
        const json s = State(feed, c.r);
        EXPECT_EQ(s["trend"]["from"], c.trendFrom) << c.r.fromSecond;
        EXPECT_EQ(s["trend"]["heart"].size(), 12 - c.trendFrom);
        EXPECT_EQ(s["recent"]["first"], c.recentFirst) << c.r.fromFrame;
        EXPECT_EQ(s["recent"]["ch"][0].size(), 12 * 128 - c.recentFirst);
    }
}

TEST_F(ViewFeedTest, LiveTurnsPausedAfterTwoSecondsWithoutABlock) {
    Write(path, Blocks(1), false);
    nyxview::ViewFeed feed(path, measures::Edition::kSecond, "id");
    EXPECT_TRUE(feed.Poll(1000));
    EXPECT_TRUE(State(feed, {}, 1000)["live"].get<bool>());
    const uint64_t gen = feed.Generation();
    EXPECT_FALSE(feed.Poll(3000));  // 2 s exactly: still live
    EXPECT_EQ(feed.Generation(), gen);
    EXPECT_TRUE(feed.Poll(3001));   // paused: the page must be told
    const json s = State(feed, {}, 3001);
    EXPECT_FALSE(s["live"].get<bool>());
    EXPECT_EQ(s["idleMs"], 2001);
    EXPECT_FALSE(feed.Poll(9000));  // still paused: nothing new
    Write(path, Blocks(1, 1), true);
    EXPECT_TRUE(feed.Poll(9100));
    EXPECT_TRUE(State(feed, {}, 9100)["live"].get<bool>());
}

TEST_F(ViewFeedTest, RestartedFileRestartsTheCount) {
    Write(path, Blocks(5), false);
    nyxview::ViewFeed feed(path, measures::Edition::kSecond, "id");
    feed.Poll(0);
    EXPECT_EQ(State(feed)["recording"], 0);
    Write(path, Blocks(2, 7), false);  // flag 1: truncated, a new recording
    EXPECT_TRUE(feed.Poll(100));
    const json s = State(feed, {0, 5, 5 * 128}, 100);
    EXPECT_EQ(s["recording"], 1);
    EXPECT_EQ(s["seconds"], 2);
    EXPECT_EQ(s["frames"], 256);
    EXPECT_EQ(s["trend"]["from"], 0);
    EXPECT_EQ(s["recent"]["first"], 0);
    EXPECT_EQ(s["recent"]["ch"][0][0], 1 + (7 * 128) % 250);
}

TEST_F(ViewFeedTest, SpoiltFilesAreShownAsFarAsSound) {
    const std::string two = Blocks(2);
    struct Case {
        std::string text;
        const char* status;
        uint64_t frames, seconds;
    } cases[] = {
        {two + " 12 x9 ", "garbage", 256, 2},                     // a token that is no value
        {two + Blocks(1, 2) + " 300 ", "garbage", 384, 3},        // a value over 255
        {two.substr(0, two.size() - 10), "partial-frame", 255, 1},  // cut short inside the last frame
    };
    for (const Case& c : cases) {
        Write(path, c.text, false);
        nyxview::ViewFeed feed(path, measures::Edition::kSecond, "id");
        feed.Poll(0);
        const json s = State(feed);
        EXPECT_EQ(s["status"], c.status) << c.status;
        EXPECT_FALSE(s["message"].get<std::string>().empty()) << c.status;
        EXPECT_EQ(s["frames"], c.frames) << c.status;
        EXPECT_EQ(s["seconds"], c.seconds) << c.status;
        EXPECT_EQ(s["trend"]["heart"].size(), c.seconds) << c.status;
    }
}

// The simulator's frames of either edition, as the plug-in records them.
std::string SimBlocks(bool firstEdition, int seconds) {
    sim::SimOptions o;
    o.firstEdition = firstEdition;
    sim::DeviceModel model(o);
    std::vector<uint8_t> v;
    for (int64_t k = 0; k < seconds * 128; ++k) {
        const std::vector<uint8_t> f = model.DecodedFrame(k);
        v.insert(v.end(), f.begin(), f.end());
    }
    return acquisition::FormatCaptureText(v.data(), static_cast<uint32_t>(v.size()));
}

// The edition asked for is read; a file of the other one is said to be
// so, never shown as frames.
TEST_F(ViewFeedTest, EditionsAreToldApart) {
    struct Case {
        bool fileFirst;
        measures::Edition asked;
        bool sound;
        const char* edition;
    } cases[] = {
        {false, measures::Edition::kSecond, true, "second"},
        {true, measures::Edition::kFirst, true, "first"},
        {true, measures::Edition::kSecond, false, nullptr},
        {false, measures::Edition::kFirst, false, nullptr},
    };
    for (const Case& c : cases) {
        Write(path, SimBlocks(c.fileFirst, 2), false);
        nyxview::ViewFeed feed(path, c.asked, "id");
        feed.Poll(0);
        const json s = State(feed);
        const std::string what = std::string(c.fileFirst ? "first" : "second") + " edition file";
        if (c.sound) {
            EXPECT_EQ(s["status"], "ok") << what;
            EXPECT_EQ(s["edition"], c.edition) << what;
            EXPECT_EQ(s["seconds"], 2) << what;
            EXPECT_EQ(s["recent"]["ch"][0].size(), 256u) << what;
        } else {
            EXPECT_NE(s["status"], "ok") << what;
            EXPECT_FALSE(s["message"].get<std::string>().empty()) << what;
            EXPECT_EQ(s["seconds"], 0) << what;
        }
    }
}

TEST(ParseStateQuery, TakesKnownKeysAndIgnoresTheRest) {
    struct Case {
        const char* query;
        uint64_t recording, second, frame, gen;
    } cases[] = {
        {"", 0, 0, 0, 0},
        {"gen=5&recording=2&second=3&frame=10", 2, 3, 10, 5},
        {"frame=7&gen=1", 0, 0, 7, 1},
        {"second=abc&frame=-1&gen=", 0, 0, 0, 0},
        {"second=99999999999999999999&x=1&=&&gen", 0, 0, 0, 0},
        {"second=3&second=4", 0, 4, 0, 0},
    };
    for (const Case& c : cases) {
        uint64_t gen = 99;
        const nyxview::StateRequest r = nyxview::ParseStateQuery(c.query, &gen);
        EXPECT_EQ(r.recording, c.recording) << c.query;
        EXPECT_EQ(r.fromSecond, c.second) << c.query;
        EXPECT_EQ(r.fromFrame, c.frame) << c.query;
        EXPECT_EQ(gen, c.gen) << c.query;
    }
}

}  // namespace
