// ParseSimOption: every key lands in its field; bad keys and values are
// refused with a message and change nothing.
#include <gtest/gtest.h>

#include <functional>

#include "sim/sim_link.h"

namespace {

using sim::LinkOptions;

struct Good {
    const char* text;
    std::function<bool(const LinkOptions&)> check;
};

TEST(ParseSimOption, AcceptsEveryKey) {
    const Good cases[] = {
        {"speed=60", [](const LinkOptions& o) { return o.speed == 60.0; }},
        {"seed=7", [](const LinkOptions& o) { return o.device.seed == 7u; }},
        {"seconds=2.5", [](const LinkOptions& o) { return o.seconds == 2.5; }},
        {"frames=1280", [](const LinkOptions& o) { return o.frames == 1280; }},
        {"log=/tmp/x.log", [](const LinkOptions& o) { return o.logPath == "/tmp/x.log"; }},
        {"link=/tmp/com5", [](const LinkOptions& o) { return o.linkPath == "/tmp/com5"; }},
        {"settings-file=/tmp/s", [](const LinkOptions& o) { return o.settingsPath == "/tmp/s"; }},
        {"eeg=10:60,22:20",
         [](const LinkOptions& o) {
             return o.device.eegFreqs == std::vector<double>{10, 22} &&
                    o.device.eegAmps == std::vector<double>{60, 20};
         }},
        {"eeg=7.5:30", [](const LinkOptions& o) { return o.device.eegFreqs == std::vector<double>{7.5}; }},
        {"eeg-noise=0", [](const LinkOptions& o) { return o.device.eegNoise == 0.0; }},
        {"emg-noise=3", [](const LinkOptions& o) { return o.device.emgNoise == 3.0; }},
        {"heart-rate=90", [](const LinkOptions& o) { return o.device.heartRate == 90.0; }},
        {"resp-freq=0.5", [](const LinkOptions& o) { return o.device.respFreq == 0.5; }},
        {"resist50=1", [](const LinkOptions& o) { return o.device.resist50 == 1; }},
        {"resist51=255", [](const LinkOptions& o) { return o.device.resist51 == 255; }},
        {"status=0x7f", [](const LinkOptions& o) { return o.device.statusBits == 0x7F; }},
        {"first-edition", [](const LinkOptions& o) { return o.device.firstEdition; }},
        {"silent", [](const LinkOptions& o) { return o.device.silent; }},
        {"garbage-at=12:40",
         [](const LinkOptions& o) { return o.device.garbageAtFrame == 12 && o.device.garbageBytes == 40; }},
        {"drop-every=50", [](const LinkOptions& o) { return o.device.dropEvery == 50; }},
        {"zero-every=9", [](const LinkOptions& o) { return o.device.zeroEvery == 9; }},
        {"zero-status", [](const LinkOptions& o) { return o.device.zeroStatus; }},
        {"stop-after=300", [](const LinkOptions& o) { return o.device.stopAfterFrames == 300; }},
        {"close-after=64", [](const LinkOptions& o) { return o.closeAfterFrames == 64; }},
    };
    for (const Good& c : cases) {
        LinkOptions o;
        std::string error;
        EXPECT_TRUE(sim::ParseSimOption(c.text, &o, &error)) << c.text << ": " << error;
        EXPECT_TRUE(c.check(o)) << c.text;
    }
}

TEST(ParseSimOption, RefusesBadInput) {
    const char* cases[] = {"speed=0",     "speed=-2",        "speed=fast",     "speed=",
                           "speed",       "seed=-1",         "seed=4294967296", "frames=-5",
                           "eeg=10",      "eeg=10:60,",      "eeg=a:b",        "eeg=-3:10",
                           "resist50=0",  "resist51=256",    "status=128",     "garbage-at=5",
                           "garbage-at=5:0", "drop-every=0", "zero-every=x", "zero-status=1",   "first-edition=1",
                           "silent=yes",  "colour=red",      "",               "log="};
    for (const char* text : cases) {
        LinkOptions o;
        std::string error;
        EXPECT_FALSE(sim::ParseSimOption(text, &o, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        LinkOptions fresh;
        EXPECT_EQ(o.speed, fresh.speed) << text;
        EXPECT_EQ(o.device.eegFreqs, fresh.device.eegFreqs) << text;
        EXPECT_EQ(o.device.resist50, fresh.device.resist50) << text;
    }
}

}  // namespace
