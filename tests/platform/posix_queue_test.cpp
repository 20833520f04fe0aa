// The POSIX backend's own input queue and reader thread, over a pseudo-
// terminal (pty_fixture.h): the size SetupComm asks for, overflow reported
// once as CE_RXOVER, purge, flow control holding bytes back, writes that
// report only what left, and the reader thread ending on every path.
#include <sys/ioctl.h>

#include <string>
#include <thread>

#include "platform/posix/posix_port.h"
#include "pty_fixture.h"

namespace {

using namespace platform;
using namespace platform::port;
using ptytest::AwaitThreadCount;
using ptytest::PtyTest;
using ptytest::ThreadCount;

constexpr uint32_t kPurgeAll = kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear;  // 15, as the close purges

// n bytes that show their position (no run of 256 repeats without a shift).
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

std::string ReadAll(Port* port, uint32_t n) {
    std::string got(n, '\0');
    uint32_t k = 0;
    if (!ReadFile(port, &got[0], n, &k)) return "<read failed>";
    got.resize(k);
    return got;
}

uint32_t ErrorFlags(Port* port, CommStatus* st = nullptr) {
    uint32_t e = 0;
    EXPECT_TRUE(ClearCommError(port, &e, st)) << LastError();
    return e;
}

class QueueTest : public PtyTest {};

TEST_F(QueueTest, HoldsWhatSetupCommAskedForBeyondTheTerminalsBuffer) {
    // The kernel's tty buffer stops at 4095 bytes; the queue is the backend's.
    ASSERT_TRUE(SetupComm(port, 16384, 4096));
    const std::string sent = Pattern(16384);
    std::thread device([&] { WriteMaster(sent); });
    EXPECT_EQ(WaitQueued(16384), 16384u);
    device.join();
    CommStatus st{};
    EXPECT_EQ(ErrorFlags(port, &st), 0u);
    EXPECT_EQ(st.inQueue, 16384u);
    EXPECT_EQ(ReadAll(port, 16384), sent);
    EXPECT_EQ(ErrorFlags(port, &st), 0u);
    EXPECT_EQ(st.inQueue, 0u);
}

TEST_F(QueueTest, DefaultsTo4096BytesBeforeSetupComm) {
    const std::string sent = Pattern(5000);
    WriteMaster(sent);  // the reader takes it all: 4096 queued, the rest dropped
    uint32_t e = 0;
    for (int turn = 0; turn < 2000 && !(e & kCeRxOver); ++turn) {
        e |= ErrorFlags(port);
        if (!(e & kCeRxOver)) IdleWait(nullptr, 0, 1, 1);
    }
    EXPECT_EQ(e & kCeRxOver, kCeRxOver);
    CommStatus st{};
    ErrorFlags(port, &st);
    EXPECT_EQ(st.inQueue, 4096u);
    EXPECT_EQ(ReadAll(port, 5000), sent.substr(0, 4096));
}

TEST_F(QueueTest, FullQueueDropsNewBytesAndReportsRxOverOnce) {
    ASSERT_TRUE(SetupComm(port, 16, 4096));
    WriteMaster("ABCDEFGHIJKLMNOPQRST");  // 20 bytes into 16
    uint32_t e = 0;
    for (int turn = 0; turn < 2000 && !(e & kCeRxOver); ++turn) {
        e = ErrorFlags(port);
        if (!(e & kCeRxOver)) IdleWait(nullptr, 0, 1, 1);
    }
    EXPECT_EQ(e, kCeRxOver);
    CommStatus st{};
    EXPECT_EQ(ErrorFlags(port, &st), 0u);  // cleared by the call that reported it
    EXPECT_EQ(st.inQueue, 16u);
    EXPECT_EQ(ReadAll(port, 100), "ABCDEFGHIJKLMNOP");  // the oldest bytes stay
    // Room again: new bytes are queued, and nothing is reported.
    WriteMaster("xyz");
    EXPECT_EQ(WaitQueued(3), 3u);
    EXPECT_EQ(ErrorFlags(port), 0u);
    EXPECT_EQ(ReadAll(port, 100), "xyz");
}

TEST_F(QueueTest, InputFlowControlHoldsBytesBackInsteadOfDropping) {
    ASSERT_TRUE(SetupComm(port, 16, 4096));
    LineState s{};
    ASSERT_TRUE(GetCommState(port, &s));
    s.fInX = true;
    s.xonChar = 17;
    s.xoffChar = 19;
    ASSERT_TRUE(SetCommState(port, &s)) << LastError();
    WriteMaster("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(WaitQueued(16), 16u);
    EXPECT_EQ(ReadAll(port, 10), "ABCDEFGHIJ");
    EXPECT_EQ(WaitQueued(10), 10u);  // the held bytes follow once there is room
    EXPECT_EQ(ReadAll(port, 100), "KLMNOPQRST");
    EXPECT_EQ(ErrorFlags(port), 0u);
}

TEST_F(QueueTest, ShrinkingKeepsTheOldestAndReportsTheLoss) {
    ASSERT_TRUE(SetupComm(port, 64, 4096));
    WriteMaster("0123456789");
    ASSERT_EQ(WaitQueued(10), 10u);
    ASSERT_TRUE(SetupComm(port, 4, 4096));
    CommStatus st{};
    EXPECT_EQ(ErrorFlags(port, &st), kCeRxOver);
    EXPECT_EQ(st.inQueue, 4u);
    EXPECT_EQ(ReadAll(port, 100), "0123");
    EXPECT_FALSE(SetupComm(port, 0, 4096));
    EXPECT_EQ(LastError(), kErrorInvalidParameter);
}

TEST_F(QueueTest, PurgeEmptiesAFullQueueAndLaterBytesAreQueued) {
    ASSERT_TRUE(SetupComm(port, 8, 4096));
    WriteMaster("0123456789");
    uint32_t e = 0;
    for (int turn = 0; turn < 2000 && !(e & kCeRxOver); ++turn) {
        e = ErrorFlags(port);
        if (!(e & kCeRxOver)) IdleWait(nullptr, 0, 1, 1);
    }
    ASSERT_EQ(e, kCeRxOver);
    struct Case {
        uint32_t flags;
        bool empties;
    };
    for (const Case& c : {Case{kPurgeTxAbort | kPurgeTxClear, false}, Case{kPurgeRxClear, true}}) {
        SCOPED_TRACE(c.flags);
        ASSERT_TRUE(PurgeComm(port, c.flags));
        CommStatus st{};
        ErrorFlags(port, &st);
        EXPECT_EQ(st.inQueue, c.empties ? 0u : 8u);
    }
    WriteMaster("abc");
    EXPECT_EQ(WaitQueued(3), 3u);
    EXPECT_EQ(ReadAll(port, 100), "abc");
}

TEST_F(QueueTest, IdleWaitReturnsWhenTheBytesCome) {
    // A turn asked for a minute returns once the bytes it waits for are
    // queued: the reader notifies the waiting thread.
    std::thread device([&] {
        // Start writing once the host thread is (most likely) waiting; the
        // test is right whichever comes first.
        IdleWait(nullptr, 0, 1, 20);
        WriteMaster("12345");
    });
    const uint32_t t0 = TickCount();
    uint32_t turns = 0;
    CommStatus st{};
    for (; turns < 100; ++turns) {
        ErrorFlags(port, &st);
        if (st.inQueue >= 5) break;
        IdleWait(port, st.inQueue, 5, 60000);
    }
    device.join();
    EXPECT_EQ(st.inQueue, 5u);
    EXPECT_LE(turns, 5u);  // a turn per arrival at most
    // Not a speed check: a turn that missed the notification would last the
    // whole minute.
    EXPECT_LT(TickCount() - t0, 30000u);
}

// ---- writes ----

TEST_F(QueueTest, WriteToADeviceThatReadsLateReportsOnlyWhatLeft) {
    CommTimeouts t{};
    t.writeTotalTimeoutConstant = 50;  // the device reads nothing meanwhile
    ASSERT_TRUE(SetCommTimeouts(port, &t));
    const std::string out = Pattern(256 * 1024);
    uint32_t n = 0;
    WriteFile(port, out.data(), static_cast<uint32_t>(out.size()), &n);
    EXPECT_GT(n, 0u);
    EXPECT_LT(n, out.size());  // a terminal does not hold 256 KiB
    // The close's purge discards nothing that was reported as written.
    ASSERT_TRUE(PurgeComm(port, kPurgeAll));
    ASSERT_TRUE(CloseHandle(port));
    port = nullptr;
    const std::string got = ReadMaster(out.size());
    EXPECT_EQ(got.size(), n);
    EXPECT_EQ(got, out.substr(0, got.size()));
}

TEST_F(QueueTest, CompletedWritesSurviveThePurgeAndCloseThatFollow) {
    const std::string out = Pattern(3000);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        if (!port) {
            port = OpenComm("COM5");
            ASSERT_NE(port, nullptr);
        }
        uint32_t n = 0;
        ASSERT_TRUE(WriteFile(port, out.data(), 150, &n));
        ASSERT_EQ(n, 150u);
        ASSERT_TRUE(PurgeComm(port, kPurgeAll));
        ASSERT_TRUE(CloseHandle(port));
        port = nullptr;
        EXPECT_EQ(ReadMaster(150), out.substr(0, 150));
    }
}

// ---- the reader thread ends on every path ----

TEST_F(QueueTest, ReaderThreadEndsWithTheClose) {
    EXPECT_EQ(ThreadCount(), threadsBeforeOpen + 1);
    WriteMaster("pending");  // bytes still queued at the close
    ASSERT_EQ(WaitQueued(7), 7u);
    ASSERT_TRUE(CloseHandle(port));
    port = nullptr;
    EXPECT_EQ(AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);  // joined by the close
    for (int run = 0; run < 50; ++run) {
        port = OpenComm("COM5");
        ASSERT_NE(port, nullptr);
        ASSERT_TRUE(SetupComm(port, 100000, 4096));
        ASSERT_TRUE(CloseHandle(port));
        port = nullptr;
    }
    EXPECT_EQ(AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);
    EXPECT_EQ(PortsOpen(), 0u);
}

TEST_F(QueueTest, ReaderThreadEndsWhenTheDeviceGoesAway) {
    ASSERT_TRUE(SetupComm(port, 8192, 4096));
    WriteMaster("last words");
    ASSERT_EQ(WaitQueued(10), 10u);
    close(master);  // the pseudo-terminal's device side: an unplugged adapter
    master = -1;
    EXPECT_EQ(AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);
    // The port reports the loss; what had arrived is still there to read.
    EXPECT_FALSE(ClearCommError(port, nullptr, nullptr));
    EXPECT_EQ(LastError(), kErrorNotReady);
    EXPECT_EQ(ReadAll(port, 100), "last words");
    uint32_t n = 9;
    uint8_t b[4];
    EXPECT_FALSE(ReadFile(port, b, 4, &n));
    EXPECT_EQ(n, 0u);
    IdleWait(port, 0, 1, 5);  // nothing can come: the turn ends at its time
    EXPECT_EQ(PortsOpen(), 1u);
    ASSERT_TRUE(CloseHandle(port));
    port = nullptr;
    EXPECT_EQ(PortsOpen(), 0u);
    EXPECT_EQ(AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);
}

}  // namespace

namespace {

// How long the reader may leave bytes in the kernel, for a device far faster
// than its line (the simulator at speed 60 sends about 54 000 bytes a second,
// so the kernel's 4095 bytes fill in 76 ms). The host's Refresh takes bytes
// too: a reader that then finds the kernel empty must keep the pace it knew,
// not fall back to its longest pause while the device floods on.
TEST(DevicePaceTest, ShortPausesSurviveReadsThatFindNothing) {
    struct Step {
        uint64_t received;
        uint32_t nowMs;  // after the start
        int capMs;       // expected longest pause after the step
    };
    const Step steps[] = {
        {0, 0, 200},       // the reader starts: nothing known
        {5400, 100, 9},    // 54 bytes per ms: 512 bytes take 9 ms
        {5400, 101, 9},    // the host's Refresh took the bytes: the pace still holds
        {5400, 150, 9},    // and still, however long nothing is seen
        {10800, 200, 9},   // 5400 more in the 100 ms since the last estimate
        {10807, 1200, 200},  // a trickle: 7 bytes in a second, the longest pause
        {12000, 1201, 1},  // a flood: 1193 bytes in 1 ms, never under 1 ms
    };
    // The clock is TickCount: the same steps across its 2^32 ms wrap.
    for (uint32_t start : {0u, 0xFFFFFF00u}) {
        platform::port::posix::DevicePace pace;
        for (const Step& s : steps) {
            pace.Note(s.received, start + s.nowMs, 512, 200);
            EXPECT_EQ(pace.capMs, s.capMs) << "after " << s.received << " bytes at " << s.nowMs << " ms from "
                                           << start;
        }
    }
}

}  // namespace
