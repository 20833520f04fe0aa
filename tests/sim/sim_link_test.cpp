// SimLink over a real pseudo-terminal: a reader on the device path plays the
// host. Checks the bytes (against the model and the log), the pacing order
// of magnitude, the settings read back, the host's writes and purges in the
// log, the queue limit, and the port disappearing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_link.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

struct Log {
    Bytes tx, rx;
    std::vector<std::string> events, sets;
    long lost = 0;
};

Bytes ParseHex(std::istringstream& in) {
    Bytes b;
    std::string h;
    while (in >> h) b.push_back(static_cast<uint8_t>(std::stoul(h, nullptr, 16)));
    return b;
}

Log ReadLog(const std::string& path) {
    Log log;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "TX" || tag == "RX") {
            Bytes b = ParseHex(in);
            Bytes& to = tag == "TX" ? log.tx : log.rx;
            to.insert(to.end(), b.begin(), b.end());
        } else if (tag == "EV") {
            std::string e;
            in >> e;
            log.events.push_back(e);
        } else if (tag == "SET") {
            log.sets.push_back(line.substr(4));
        } else if (tag == "LOST") {
            long n = 0;
            in >> n;
            log.lost += n;
        } else {
            ADD_FAILURE() << "unknown log line: " << line;
        }
    }
    return log;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
        if (x == s) return true;
    return false;
}

// Waits (up to 10 s) for a condition that another thread makes true.
template <class F>
bool Eventually(F f) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        if (f()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return f();
}

Bytes ModelStream(const sim::SimOptions& o, int64_t frames) {
    sim::DeviceModel m(o);
    Bytes b;
    for (int64_t k = 0; k < frames; ++k) m.NextFrame(b);
    return b;
}

class SimLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/nyx-simtest-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        options_.logPath = dir_ + "/sim.log";
    }
    void TearDown() override {
        if (fd_ >= 0) close(fd_);
        link_.Stop();
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void Start() {
        std::string error;
        ASSERT_TRUE(link_.Start(options_, &path_, &error)) << error;
        ASSERT_EQ(path_.compare(0, 9, "/dev/pts/"), 0) << path_;
    }
    // Opens the device side as a host does: raw, non-blocking.
    void OpenHost() {
        fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd_, 0) << path_;
        termios t{};
        ASSERT_EQ(tcgetattr(fd_, &t), 0);
        cfmakeraw(&t);
        ASSERT_EQ(tcsetattr(fd_, TCSANOW, &t), 0);
    }
    // Reads until n bytes arrived, the port hung up, or 10 s passed.
    Bytes ReadBytes(size_t n, bool* hungUp = nullptr) {
        Bytes got;
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (got.size() < n && Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            poll(&p, 1, 50);
            uint8_t buf[4096];
            size_t want = std::min(sizeof buf, n - got.size());
            ssize_t r = read(fd_, buf, want);
            if (r > 0) got.insert(got.end(), buf, buf + r);
            if ((p.revents & POLLHUP) || (r < 0 && errno == EIO)) {
                if (hungUp) *hungUp = true;
                break;
            }
        }
        return got;
    }

    std::string dir_;
    sim::LinkOptions options_;
    sim::SimLink link_;
    std::string path_;
    int fd_ = -1;
};

TEST_F(SimLinkTest, HostReceivesTheModelStreamAndTheLogMatches) {
    options_.speed = 8;
    options_.frames = 512;
    options_.device.seed = 9;
    Start();
    OpenHost();  // opened after streaming began: nothing sent before is lost
    Bytes got = ReadBytes(512 * 7);
    EXPECT_EQ(got, ModelStream(options_.device, 512));
    ASSERT_TRUE(Eventually([&] { return !link_.Running(); }));
    EXPECT_EQ(link_.FramesSent(), 512);
    EXPECT_TRUE(link_.Drain(1000));
    link_.Stop();
    Log log = ReadLog(options_.logPath);
    EXPECT_EQ(log.tx, got);
    EXPECT_EQ(log.lost, 0);
    EXPECT_TRUE(Contains(log.events, "end"));
}

TEST_F(SimLinkTest, BeatLogHoldsTheRPeaksOfTheFramesSent) {
    options_.speed = 8;
    options_.frames = 640;  // 5 s
    options_.device.heartRate = 96;
    options_.device.heartVariability = 0.1;
    options_.beatLogPath = dir_ + "/beats.txt";
    Start();
    OpenHost();
    EXPECT_EQ(ReadBytes(640 * 7).size(), 640u * 7);
    ASSERT_TRUE(Eventually([&] { return !link_.Running(); }));
    link_.Stop();
    std::ifstream f(options_.beatLogPath);
    std::vector<double> logged;
    for (double t; f >> t;) logged.push_back(t);
    const std::vector<double> want = sim::DeviceModel(options_.device).BeatTimes(0, 5.0);
    ASSERT_EQ(logged.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(logged[i], want[i], 5e-7) << i;
}

TEST_F(SimLinkTest, FirstEditionStreamOnTheWire) {
    options_.speed = 8;
    options_.frames = 100;
    options_.device.firstEdition = true;
    Start();
    OpenHost();
    Bytes got = ReadBytes(100 * 13);
    ASSERT_EQ(got.size(), 1300u);
    for (size_t k = 0; k < 100; ++k) {
        EXPECT_EQ(sim::MirrorByte(got[13 * k]), 0x0D) << k;
        EXPECT_EQ(sim::MirrorByte(got[13 * k + 12]), 0x0A) << k;
    }
}

TEST_F(SimLinkTest, PaceFollowsTheSpeed) {
    struct Case {
        double speed;
        int frames;
    } cases[] = {{1, 64}, {16, 1024}};
    for (const Case& c : cases) {
        sim::SimLink link;
        sim::LinkOptions o;
        o.speed = c.speed;
        std::string path, error;
        ASSERT_TRUE(link.Start(o, &path, &error)) << error;
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        tcflush(fd, TCIFLUSH);
        const auto t0 = Clock::now();
        size_t got = 0;
        const size_t want = static_cast<size_t>(c.frames) * 7;
        uint8_t buf[4096];
        while (got < want && Clock::now() - t0 < std::chrono::seconds(20)) {
            ssize_t r = read(fd, buf, std::min(sizeof buf, want - got));
            if (r > 0) got += static_cast<size_t>(r);
        }
        double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        double expected = c.frames / (128.0 * c.speed);  // 0.5 s in both cases
        EXPECT_EQ(got, want);
        EXPECT_GT(secs, expected * 0.4) << "speed " << c.speed;
        EXPECT_LT(secs, expected * 10) << "speed " << c.speed;
        close(fd);
    }
}

TEST_F(SimLinkTest, SettingsTheHostAppliesAreReadBack) {
    options_.settingsPath = dir_ + "/settings";
    Start();
    OpenHost();
    struct Case {
        speed_t speed;
        uint32_t baud;
        bool twoStop, xon, rtscts;
    } cases[] = {{B9600, 9600, false, false, false},
                 {B19200, 19200, true, false, false},
                 {B110, 110, true, true, false},
                 {B38400, 38400, false, false, true}};
    for (const Case& c : cases) {
        termios t{};
        ASSERT_EQ(tcgetattr(fd_, &t), 0);
        cfsetispeed(&t, c.speed);
        cfsetospeed(&t, c.speed);
        t.c_cflag = c.twoStop ? (t.c_cflag | CSTOPB) : (t.c_cflag & ~CSTOPB);
        t.c_cflag = c.rtscts ? (t.c_cflag | CRTSCTS) : (t.c_cflag & ~CRTSCTS);
        t.c_iflag = c.xon ? (t.c_iflag | IXON | IXOFF) : (t.c_iflag & ~(IXON | IXOFF));
        ASSERT_EQ(tcsetattr(fd_, TCSANOW, &t), 0);
        sim::LineSettings s = link_.Settings();
        EXPECT_EQ(s.baud, c.baud);
        EXPECT_EQ(s.stopBits, c.twoStop ? 2 : 1);
        EXPECT_EQ(s.dataBits, 8);
        EXPECT_EQ(s.xonXoff, c.xon);
        EXPECT_EQ(s.crtscts, c.rtscts);
        const std::string text = sim::FormatSettings(s);
        EXPECT_TRUE(Eventually([&] {
            std::ifstream f(options_.settingsPath);
            std::string line;
            return std::getline(f, line) && line == text;
        })) << text;
    }
    EXPECT_EQ(sim::FormatSettings(link_.Settings()),
              "baud=38400 data=8 parity=none stop=1 xonxoff=0 rtscts=1");
    link_.Stop();
    Log log = ReadLog(options_.logPath);
    ASSERT_FALSE(log.sets.empty());
    EXPECT_EQ(log.sets.back(), "baud=38400 data=8 parity=none stop=1 xonxoff=0 rtscts=1");
}

TEST_F(SimLinkTest, HostWritesAndPurgesAreLogged) {
    Start();
    OpenHost();
    const Bytes sent = {'h', 'e', 'l', 'l', 'o', 0x00, 0xFF, 0x13};
    ASSERT_EQ(write(fd_, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ASSERT_EQ(tcflush(fd_, TCIFLUSH), 0);
    ASSERT_TRUE(Eventually([&] {
        Log log = ReadLog(options_.logPath);
        return log.rx.size() >= sent.size() && Contains(log.events, "flush-read");
    }));
    EXPECT_EQ(ReadLog(options_.logPath).rx, sent);
}

TEST_F(SimLinkTest, DisconnectHangsUpTheHost) {
    options_.speed = 4;
    Start();
    OpenHost();
    ASSERT_EQ(ReadBytes(70).size(), 70u);
    link_.Disconnect();
    EXPECT_FALSE(link_.Running());
    pollfd p{fd_, POLLIN, 0};
    ASSERT_GE(poll(&p, 1, 2000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    uint8_t buf[4096];
    ssize_t r = read(fd_, buf, sizeof buf);
    EXPECT_TRUE(r == 0 || (r < 0 && errno == EIO)) << r;  // end of file, never data
    int queued = 0;
    EXPECT_EQ(ioctl(fd_, FIONREAD, &queued), -1);  // what a host's queue count sees
    EXPECT_EQ(errno, EIO);
    link_.Stop();
    Log log = ReadLog(options_.logPath);
    EXPECT_EQ(log.events.back(), "disconnect");
}

TEST_F(SimLinkTest, CloseAfterNFrames) {
    options_.speed = 8;
    options_.closeAfterFrames = 40;
    Start();
    OpenHost();
    bool hungUp = false;
    Bytes got = ReadBytes(100000, &hungUp);
    EXPECT_TRUE(hungUp);
    EXPECT_EQ(got.size(), 280u);
    EXPECT_EQ(got, ModelStream(options_.device, 40));
    EXPECT_EQ(link_.FramesSent(), 40);
    EXPECT_TRUE(Eventually([&] { return !link_.Running(); }));
}

TEST_F(SimLinkTest, UnreadQueueIsBoundedAndNothingIsReordered) {
    options_.speed = 100;  // 12800 frames/s, far more than the queue holds
    options_.frames = 6400;
    Start();
    ASSERT_TRUE(Eventually([&] { return !link_.Running(); }));
    OpenHost();
    int queued = 0;
    ASSERT_EQ(ioctl(fd_, FIONREAD, &queued), 0);
    EXPECT_GE(queued, sim::kHostQueueLimit - 7 * 128);
    EXPECT_LE(queued, 4096);
    Bytes got = ReadBytes(static_cast<size_t>(queued));
    link_.Stop();
    Log log = ReadLog(options_.logPath);
    EXPECT_EQ(log.tx, got);
    EXPECT_EQ(static_cast<long>(log.tx.size()) + log.lost, 6400L * 7);
    Bytes model = ModelStream(options_.device, 6400);
    ASSERT_LE(got.size(), model.size());
    EXPECT_EQ(got, Bytes(model.begin(), model.begin() + got.size()));
}

TEST_F(SimLinkTest, SymlinkPointsToTheDeviceWhileRunning) {
    options_.linkPath = dir_ + "/com5";
    Start();
    char target[256] = {};
    ASSERT_GT(readlink(options_.linkPath.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(path_, target);
    int fd = open(options_.linkPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    link_.Stop();
    EXPECT_NE(access(options_.linkPath.c_str(), F_OK), 0);
}

// The stream thread sleeps until the next frame is due; once the model sends
// nothing more it must keep sleeping, not poll with a zero timeout forever.
TEST(PacingWaitMs, WaitsForTheNextFrameOrIdles) {
    struct Case {
        int64_t sent;
        double rate, elapsed;
        bool modelDone;
        int want;
    } cases[] = {
        {10, 128.0, 10 / 128.0 - 0.0045, false, 5},  // next frame due in 4.5 ms
        {10, 128.0, 10 / 128.0 + 0.5, false, 0},    // late: write at once
        {10, 128.0, 0.0, false, 20},                // far ahead: the settings poll
        {0, 128.0, 3.0, true, 20},                  // silent device
        {5, 512.0, 60.0, true, 20},                 // the stream stopped long ago
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::PacingWaitMs(c.sent, c.rate, c.elapsed, c.modelDone), c.want)
            << c.sent << " sent, " << c.elapsed << " s, done " << c.modelDone;
}

TEST(SimLinkStart, RefusesAnUnwritableLog) {
    for (bool beats : {false, true}) {
        sim::SimLink link;
        sim::LinkOptions o;
        (beats ? o.beatLogPath : o.logPath) = "/nonexistent-dir/sim.log";
        std::string path, error;
        EXPECT_FALSE(link.Start(o, &path, &error));
        EXPECT_NE(error.find("sim.log"), std::string::npos) << error;
        EXPECT_FALSE(link.Running());
    }
}

}  // namespace
