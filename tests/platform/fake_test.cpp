// The fake platform: scheduled and streamed input on the fake clock,
// injected failures, and the records tests assert on.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "platform/fake/fake_control.h"
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

namespace {

using namespace platform;
using namespace platform::port;

class FakeTest : public ::testing::Test {
protected:
    Port* port = nullptr;
    void SetUp() override {
        platform::fake::Reset(500);
        platform::fake::AddPort("COM3");
        port = OpenComm("COM3");
        ASSERT_NE(port, nullptr);
    }
    uint32_t InQueue() {
        CommStatus st{};
        uint32_t errors = 0;
        EXPECT_TRUE(ClearCommError(port, &errors, &st));
        return st.inQueue;
    }
};

TEST_F(FakeTest, ClockMovesOnlyWhenAskedOrByIdleWaits) {
    EXPECT_EQ(TickCount(), 500u);
    IdleWait(port);
    IdleWait(nullptr);
    EXPECT_EQ(TickCount(), 502u);
    platform::fake::SetIdleStep(10);
    IdleWait(port);
    EXPECT_EQ(TickCount(), 512u);
    platform::fake::Advance(88);
    EXPECT_EQ(platform::fake::Now(), 600u);
    EXPECT_EQ(platform::fake::IdleWaits(), 3u);
}

TEST_F(FakeTest, ScheduledBytesArriveOnTime) {
    platform::fake::Schedule("COM3", 600, {1, 2});
    platform::fake::Schedule("COM3", 400, {9});  // already due
    EXPECT_EQ(InQueue(), 1u);
    platform::fake::SetNow(599);
    EXPECT_EQ(InQueue(), 1u);
    platform::fake::SetNow(600);
    EXPECT_EQ(InQueue(), 3u);
    uint8_t b[8];
    uint32_t n = 0;
    ASSERT_TRUE(ReadFile(port, b, 8, &n));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(b[2], 2);
}

TEST_F(FakeTest, StreamDeliversChunksAtItsRate) {
    std::vector<uint8_t> bytes(70);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    platform::fake::Stream("COM3", 1000, bytes, 7, 7.8125);
    EXPECT_EQ(platform::fake::Queued("COM3"), 0u);
    platform::fake::SetNow(1000);
    EXPECT_EQ(platform::fake::Queued("COM3"), 7u);
    platform::fake::SetNow(1015);  // chunks at 1000, 1007.8, 1015.6: two so far
    EXPECT_EQ(platform::fake::Queued("COM3"), 14u);
    platform::fake::SetNow(5000);
    EXPECT_EQ(platform::fake::Queued("COM3"), 70u);  // never more than the stream holds
}

TEST_F(FakeTest, FailuresCountDown) {
    platform::fake::FailCall(platform::fake::Fail::PurgeComm, kErrorGenFailure, 2);
    EXPECT_FALSE(PurgeComm(port, 15));
    EXPECT_EQ(LastError(), kErrorGenFailure);
    EXPECT_FALSE(PurgeComm(port, 15));
    EXPECT_TRUE(PurgeComm(port, 15));
    platform::fake::FailCall(platform::fake::Fail::FlushFileBuffers, kErrorNotSupported, -1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(FlushFileBuffers(port));
    EXPECT_EQ(platform::fake::Record("COM3").purges, std::vector<uint32_t>{15});
}

TEST_F(FakeTest, OpenRulesAndClosedHandles) {
    EXPECT_EQ(OpenComm("COM3"), nullptr);
    EXPECT_EQ(LastError(), kErrorAccessDenied);
    EXPECT_EQ(OpenComm("COM4"), nullptr);
    EXPECT_EQ(LastError(), kErrorFileNotFound);
    platform::fake::Record("COM4");  // asking for a record does not create a device
    EXPECT_EQ(OpenComm("COM4"), nullptr);
    ASSERT_TRUE(CloseHandle(port));
    EXPECT_FALSE(ClearCommError(port, nullptr, nullptr));  // stale handle
    EXPECT_EQ(LastError(), kErrorInvalidHandle);
    EXPECT_FALSE(ClearCommError(nullptr, nullptr, nullptr));
    Port* again = OpenComm("COM3");
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(platform::fake::Record("COM3").openCount, 2);
}

TEST_F(FakeTest, ErrorFlagsAreReportedOnce) {
    platform::fake::RaiseErrors("COM3", kCeFrame);
    platform::fake::RaiseErrors("COM3", kCeBreak);
    uint32_t e = 0;
    ASSERT_TRUE(ClearCommError(port, &e, nullptr));
    EXPECT_EQ(e, kCeFrame | kCeBreak);
    ASSERT_TRUE(ClearCommError(port, &e, nullptr));
    EXPECT_EQ(e, 0u);
}

TEST_F(FakeTest, UnplugFailsQueriesAndReads) {
    platform::fake::Schedule("COM3", 0, {1, 2, 3});
    platform::fake::Unplug("COM3");
    EXPECT_FALSE(ClearCommError(port, nullptr, nullptr));
    EXPECT_EQ(LastError(), kErrorNotReady);
    uint8_t b[3];
    uint32_t n = 7;
    EXPECT_FALSE(ReadFile(port, b, 3, &n));
    EXPECT_EQ(n, 0u);
}

TEST_F(FakeTest, RejectedStatesKeepTheLastAccepted) {
    platform::fake::RejectStates([](const LineState& s) { return s.byteSize != 8; });
    LineState s{};
    ASSERT_TRUE(GetCommState(port, &s));
    s.byteSize = 7;
    EXPECT_FALSE(SetCommState(port, &s));
    EXPECT_EQ(LastError(), kErrorInvalidParameter);
    EXPECT_EQ(platform::fake::Record("COM3").state.byteSize, 8);
    s.byteSize = 8;
    s.baudRate = 300;
    EXPECT_TRUE(SetCommState(port, &s));
    EXPECT_EQ(platform::fake::Record("COM3").state.baudRate, 300u);
    EXPECT_EQ(platform::fake::Record("COM3").setStateCalls, 2);
}

TEST_F(FakeTest, PendingTransfersFinishInTheCall) {
    platform::fake::PendingIo(true);
    const platform::fake::PortRecord& r = platform::fake::Record("COM3");
    uint8_t out[3] = {5, 6, 7};
    uint32_t n = 9;
    ASSERT_TRUE(WriteFile(port, out, 2, &n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(r.written, (std::vector<uint8_t>{5, 6}));
    EXPECT_EQ(r.completionWaits, 1u);

    // "Not complete yet" is waited for again, until the completion comes.
    platform::fake::FailCall(platform::fake::Fail::WriteCompletion, kErrorIoIncomplete, 2);
    ASSERT_TRUE(WriteFile(port, out, 1, &n));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(r.completionWaits, 4u);

    // A failed completion moves what it was told to, at most the count,
    // and reports it; LastError is the failure's.
    platform::fake::MovedBeforeFailure(5);
    platform::fake::FailCall(platform::fake::Fail::WriteCompletion, kErrorGenFailure, 1);
    EXPECT_FALSE(WriteFile(port, out, 3, &n));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(LastError(), kErrorGenFailure);
    EXPECT_EQ(r.written, (std::vector<uint8_t>{5, 6, 5, 5, 6, 7}));
    platform::fake::Schedule("COM3", 0, {1, 2, 3});
    platform::fake::MovedBeforeFailure(1);
    platform::fake::FailCall(platform::fake::Fail::ReadCompletion, kErrorGenFailure, 1);
    uint8_t b[3] = {};
    EXPECT_FALSE(ReadFile(port, b, 3, &n));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(InQueue(), 2u);

    // A failure of the call itself reports nothing, pending or not.
    platform::fake::FailCall(platform::fake::Fail::ReadFile, kErrorGenFailure, 1);
    EXPECT_FALSE(ReadFile(port, b, 2, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(InQueue(), 2u);
}

TEST_F(FakeTest, EventFailureFailsTheOpen) {
    ASSERT_TRUE(CloseHandle(port));
    platform::fake::FailCall(platform::fake::Fail::CreateEvent, kErrorNotEnoughMemory, 1);
    EXPECT_EQ(OpenComm("COM3"), nullptr);
    EXPECT_EQ(LastError(), kErrorNotEnoughMemory);
    EXPECT_FALSE(platform::fake::Record("COM3").open);
    EXPECT_EQ(PortsOpen(), 0u);
    port = OpenComm("COM3");
    EXPECT_NE(port, nullptr);
}

TEST_F(FakeTest, BeepsAreCounted) {
    SimpleBeep();
    SimpleBeep();
    EXPECT_EQ(platform::fake::Beeps(), 2);
    platform::fake::Reset();
    EXPECT_EQ(platform::fake::Beeps(), 0);
}

}  // namespace

// A polling wait as the serial code runs it: until `wanted` bytes are
// queued or `limitMs` has passed. Returns the clock and the queue count when
// it ended.
struct WaitEnd {
    uint32_t now, queued;
    bool operator==(const WaitEnd& o) const { return now == o.now && queued == o.queued; }
};

WaitEnd PollUntil(Port* port, uint32_t wanted, uint32_t limitMs) {
    const uint32_t start = TickCount();
    for (;;) {
        CommStatus st{};
        uint32_t errors = 0;
        EXPECT_TRUE(ClearCommError(port, &errors, &st));
        const uint32_t spent = TickCount() - start;
        if (st.inQueue >= wanted || spent > limitMs) return {TickCount(), st.inQueue};
        IdleWait(port, st.inQueue, wanted, limitMs - spent + 1);
    }
}

// Jumping idle turns end every wait at the same clock reading with the same
// queue as single 1 ms steps would, in far fewer turns: bytes that come in
// time, bytes that come too late, a stream at the device's rate, and
// nothing at all.
TEST(FakeIdleJump, EndsWaitsWhereSingleStepsWould) {
    struct Case {
        const char* what;
        uint32_t wanted, limitMs;
        void (*input)();
    } cases[] = {
        {"one schedule in time", 3, 5000, [] { platform::fake::Schedule("COM3", 2345, {1, 2, 3}); }},
        {"two schedules, the second completes", 4, 5000,
         [] { platform::fake::Schedule("COM3", 900, {1, 2}); platform::fake::Schedule("COM3", 4100, {3, 4}); }},
        {"too late", 2, 5000, [] { platform::fake::Schedule("COM3", 7000, {1, 2}); }},
        {"stream at the device's rate", 931, 5000,
         [] { platform::fake::Stream("COM3", 500, std::vector<uint8_t>(2000, 0x55), 7, 7.8125); }},
        {"stream too short", 931, 5000,
         [] { platform::fake::Stream("COM3", 500, std::vector<uint8_t>(700, 0x55), 7, 7.8125); }},
        {"nothing", 1, 5000, [] {}},
        {"already there", 1, 5000, [] { platform::fake::Schedule("COM3", 0, {1}); }},
    };
    for (const Case& c : cases) {
        WaitEnd ends[2];
        uint64_t turns[2];
        for (int jump = 0; jump < 2; ++jump) {
            platform::fake::Reset(500);
            platform::fake::AddPort("COM3");
            Port* port = OpenComm("COM3");
            ASSERT_NE(port, nullptr);
            platform::fake::SetIdleJump(jump == 1);
            c.input();
            ends[jump] = PollUntil(port, c.wanted, c.limitMs);
            turns[jump] = platform::fake::IdleWaits();
        }
        EXPECT_TRUE(ends[0] == ends[1]) << c.what << ": steps end at " << ends[0].now << " with " << ends[0].queued
                                        << ", jumps at " << ends[1].now << " with " << ends[1].queued;
        EXPECT_LE(turns[1], 20u) << c.what;
    }
}

// The port's queue gives back the bytes in the order they came, whatever
// the sizes of the appends and takes, across the points where it drops
// the bytes already taken (at 4096 and more) and where it empties.
TEST(FakeByteQueue, TakesWhatCameInOrderAcrossCompactions) {
    struct Pattern {
        const char* what;
        size_t maxAppend, maxTake;
    };
    const Pattern kPatterns[] = {
        {"frames in, small reads", 7, 3},
        {"blocks in, block reads", 896, 896},
        {"large appends, reads that lag", 5000, 1200},
        {"small appends, large reads", 50, 9000},
    };
    for (const Pattern& p : kPatterns) {
        std::mt19937 rng(12345);
        platform::fake::ByteQueue q;
        std::deque<uint8_t> model;
        uint8_t next = 0;
        size_t taken = 0;
        while (taken < 200000) {
            std::vector<uint8_t> in(rng() % (p.maxAppend + 1));
            for (uint8_t& b : in) b = next++;
            q.Append(in.begin(), in.end());
            model.insert(model.end(), in.begin(), in.end());
            std::vector<uint8_t> out(rng() % (p.maxTake + 1));
            const size_t n = q.Take(out.data(), out.size());
            ASSERT_EQ(n, std::min(out.size(), model.size())) << p.what;
            for (size_t k = 0; k < n; ++k, model.pop_front())
                ASSERT_EQ(out[k], model.front()) << p.what << ", byte " << taken + k;
            taken += n;
            ASSERT_EQ(q.size(), model.size()) << p.what;
        }
    }
}
