// The POSIX serial backend over a real pseudo-terminal that the test owns
// (pty_fixture.h): opening, line settings, transfers, the device going away.
#include <termios.h>

#include <cstring>
#include <string>

#include "pty_fixture.h"

namespace {

using namespace platform;
using namespace platform::port;

using ptytest::PtyTest;

TEST_F(PtyTest, SecondOpenIsRefused) {
    EXPECT_EQ(OpenComm("COM5"), nullptr);
    EXPECT_EQ(LastError(), kErrorAccessDenied);
    ASSERT_TRUE(CloseHandle(port));
    port = OpenComm("COM5");
    EXPECT_NE(port, nullptr);
}

TEST_F(PtyTest, MissingDeviceAndBadNames) {
    setenv("NYX_COM6", "/dev/nonexistent-nyx", 1);
    EXPECT_EQ(OpenComm("COM6"), nullptr);
    EXPECT_EQ(LastError(), kErrorFileNotFound);
    unsetenv("NYX_COM6");
    for (const char* name : {"COM", "COM0", "COMx", "LPT1", "COM5x", ""}) {
        EXPECT_EQ(OpenComm(name), nullptr) << name;
        EXPECT_EQ(LastError(), kErrorFileNotFound) << name;
    }
    setenv("NYX_COM6", "/dev/null", 1);  // exists, but is not a terminal
    EXPECT_EQ(OpenComm("COM6"), nullptr);
    unsetenv("NYX_COM6");
}

TEST_F(PtyTest, LineSettingsAreVisibleOnTheMaster) {
    LineState s{};
    ASSERT_TRUE(GetCommState(port, &s));
    EXPECT_EQ(s.baudRate, 9600u);
    EXPECT_EQ(s.byteSize, 8);
    s.baudRate = 19200;
    s.stopBits = 2;
    ASSERT_TRUE(SetCommState(port, &s)) << LastError();
    termios t{};
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_lflag & ICANON);  // raw
    EXPECT_FALSE(t.c_lflag & ECHO);

    for (uint32_t rate : {110u, 14400u, 56000u, 128000u, 256000u, 38400u}) {
        s.baudRate = rate;
        ASSERT_TRUE(SetCommState(port, &s)) << rate;
        LineState back{};
        ASSERT_TRUE(GetCommState(port, &back));
        EXPECT_EQ(back.baudRate, rate);
    }
}

TEST_F(PtyTest, UnsupportedSettingsFailLikeWindows) {
    LineState s{};
    ASSERT_TRUE(GetCommState(port, &s));
    LineState bad = s;
    bad.byteSize = 4;
    EXPECT_FALSE(SetCommState(port, &bad));
    EXPECT_EQ(LastError(), kErrorInvalidParameter);
    bad = s;
    bad.stopBits = 1;  // 1.5 stop bits need 5 data bits
    EXPECT_FALSE(SetCommState(port, &bad));
    EXPECT_EQ(LastError(), kErrorInvalidParameter);
    // What the line cannot do is refused, not silently ignored.
    bad = s;
    bad.byteSize = 7;
    bad.parity = 2;
    if (!SetCommState(port, &bad)) {
        EXPECT_EQ(LastError(), kErrorInvalidParameter);
        LineState back{};
        ASSERT_TRUE(GetCommState(port, &back));
        EXPECT_EQ(back.byteSize, 8);
    }
    // Modem lines: a pseudo-terminal has none.
    for (uint32_t f : {kSetDtr, kClrDtr, kSetRts, kClrRts}) {
        EXPECT_FALSE(EscapeCommFunction(port, f)) << f;
        EXPECT_EQ(LastError(), kErrorNotSupported) << f;
    }
    for (uint32_t f : {kSetBreak, kClrBreak, kSetXoff, kSetXon}) EXPECT_TRUE(EscapeCommFunction(port, f)) << f;
    EXPECT_FALSE(EscapeCommFunction(port, 7));
    EXPECT_FALSE(PurgeComm(port, 0x100));
    EXPECT_TRUE(PurgeComm(port, 15));
    EXPECT_TRUE(FlushFileBuffers(port));
}

TEST_F(PtyTest, BytesBothWaysAndQueueCount) {
    const char in[] = "\x01\x80\xff" "abc";
    ASSERT_EQ(write(master, in, 6), 6);
    EXPECT_EQ(WaitQueued(6), 6u);
    uint8_t b[16] = {};
    uint32_t n = 0;
    ASSERT_TRUE(ReadFile(port, b, 4, &n));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::memcmp(b, in, 4), 0);
    EXPECT_EQ(WaitQueued(2), 2u);
    ASSERT_TRUE(ReadFile(port, b, 16, &n));  // only what is queued
    EXPECT_EQ(n, 2u);
    ASSERT_TRUE(ReadFile(port, b, 16, &n));  // nothing queued: 0 at once
    EXPECT_EQ(n, 0u);

    const uint8_t out[] = {'x', 0, 0xfe, 'z'};
    ASSERT_TRUE(WriteFile(port, out, 4, &n));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(ReadMaster(4), std::string(reinterpret_cast<const char*>(out), 4));
}

TEST_F(PtyTest, PurgeDropsQueuedInput) {
    ASSERT_EQ(write(master, "12345", 5), 5);
    ASSERT_EQ(WaitQueued(5), 5u);
    ASSERT_TRUE(PurgeComm(port, kPurgeRxAbort | kPurgeRxClear));
    CommStatus st{};
    ASSERT_TRUE(ClearCommError(port, nullptr, &st));
    EXPECT_EQ(st.inQueue, 0u);
}

TEST_F(PtyTest, DeviceSideClosingFailsTheQueueQuery) {
    ASSERT_TRUE(ClearCommError(port, nullptr, nullptr));
    close(master);
    master = -1;
    EXPECT_FALSE(ClearCommError(port, nullptr, nullptr));
    const uint32_t e = LastError();
    EXPECT_TRUE(e == kErrorNotReady || e == kErrorGenFailure) << e;
    uint8_t b[4];
    uint32_t n = 9;
    ReadFile(port, b, 4, &n);  // may fail; must not hang or crash
    EXPECT_EQ(n, 0u);
    IdleWait(port);  // a hung-up descriptor does not make the wait spin forever
}

TEST(PosixTicks, CountUpInMilliseconds) {
    const uint32_t a = TickCount();
    IdleWait(nullptr);
    IdleWait(nullptr);
    const uint32_t b = TickCount();
    EXPECT_GE(b - a, 2u);  // each idle turn without a port sleeps 1 ms
    EXPECT_LT(b - a, 1000u);
}

}  // namespace
