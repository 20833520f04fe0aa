// The gated controls (timeouts, escapes, flush, purge) and GetCommError.
#include "serial_fixture.h"

namespace {

class ControlTest : public SerialFixture {};

// Every gated method answers 0 without touching the port until a setup
// succeeded: on a new instance, on an open-but-unconfigured port, after close.
TEST_F(ControlTest, GatedMethodsRefuseWithoutConnection) {
    auto expectRefused = [&](const char* when) {
        const size_t calls = platform::fake::Record("COM5").calls.size();
        EXPECT_EQ(RunInt(serial::GetNyxInit), 0) << when;
        EXPECT_EQ(RunInt(serial::SetNyxFlowCtrl, 1, 0), 0) << when;
        EXPECT_EQ(RunInt(serial::SetNyxTimeOut, 100, 2), 0) << when;
        EXPECT_EQ(RunInt(serial::EscapeNyxComm, 1), 0) << when;
        EXPECT_EQ(RunInt(serial::FlushNyxComm), 0) << when;
        EXPECT_EQ(RunInt(serial::PurgeNyxComm, 0), 0) << when;
        EXPECT_EQ(platform::fake::Record("COM5").calls.size(), calls) << when;
    };
    expectRefused("new instance");
    ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
    expectRefused("open, not configured");
    ASSERT_EQ(RunInt(serial::SetupNyxConnection, 9600, 8, 0, 0), 1);
    EXPECT_EQ(RunInt(serial::FlushNyxComm), 1);
    RunInt(serial::CloseNyxConnection);
    expectRefused("closed");
}

TEST_F(ControlTest, TimeoutsAreCappedAndPassedUnsigned) {
    struct Case {
        int time, factor;
        uint32_t wantTime, wantFactor;
    };
    const Case cases[] = {
        {100, 70000, 100, 65535},       {0, 0, 0, 0},
        {5000, 65535, 5000, 65535},     {-1, 65536, 0xFFFFFFFFu, 65535},
        {7, -2, 7, 0xFFFFFFFEu},        {2147483647, 2147483647, 2147483647u, 65535},
    };
    Connect();
    for (const Case& c : cases) {
        ASSERT_EQ(RunInt(serial::SetNyxTimeOut, c.time, c.factor), 1);
        const platform::port::CommTimeouts& t = platform::fake::Record("COM5").timeouts;
        EXPECT_EQ(t.readIntervalTimeout, 0xFFFFFFFFu);
        EXPECT_EQ(t.readTotalTimeoutMultiplier, c.wantFactor) << c.factor;
        EXPECT_EQ(t.writeTotalTimeoutMultiplier, c.wantFactor) << c.factor;
        EXPECT_EQ(t.readTotalTimeoutConstant, c.wantTime) << c.time;
        EXPECT_EQ(t.writeTotalTimeoutConstant, c.wantTime) << c.time;
    }
    platform::fake::FailCall(platform::fake::Fail::SetCommTimeouts, platform::port::kErrorInvalidParameter);
    EXPECT_EQ(RunInt(serial::SetNyxTimeOut, 1, 1), 0);
}

TEST_F(ControlTest, EscapeFunctionTable) {
    struct Case {
        int func;
        int result;
        uint32_t code;  // 0: no driver call
    };
    const Case cases[] = {
        {1, 1, platform::port::kSetDtr},   {2, 1, platform::port::kClrDtr},   {3, 1, platform::port::kSetRts},
        {4, 1, platform::port::kClrRts},   {5, 1, platform::port::kSetXon},   {6, 1, platform::port::kSetXoff},
        {7, 1, platform::port::kSetBreak}, {8, 1, platform::port::kClrBreak}, {0, 0, 0},
        {9, 0, 0},                   {-1, 0, 0},                  {1 << 30, 0, 0},
    };
    Connect();
    for (const Case& c : cases) {
        const size_t before = platform::fake::Record("COM5").escapes.size();
        EXPECT_EQ(RunInt(serial::EscapeNyxComm, c.func), c.result) << c.func;
        const std::vector<uint32_t>& e = platform::fake::Record("COM5").escapes;
        if (c.code) {
            ASSERT_EQ(e.size(), before + 1) << c.func;
            EXPECT_EQ(e.back(), c.code) << c.func;
        } else {
            EXPECT_EQ(e.size(), before) << c.func;
        }
    }
    // A driver that cannot do it (a line without modem control) gives 0.
    platform::fake::FailCall(platform::fake::Fail::EscapeCommFunction, platform::port::kErrorNotSupported);
    EXPECT_EQ(RunInt(serial::EscapeNyxComm, 1), 0);
}

TEST_F(ControlTest, PurgeFlagTable) {
    struct Case {
        int flag;
        int result;
        uint32_t flags;
    };
    const Case cases[] = {{0, 1, 15}, {1, 1, 5}, {2, 1, 10}, {3, 0, 0}, {-1, 0, 0}, {15, 0, 0}};
    Connect();
    for (const Case& c : cases) {
        const size_t before = platform::fake::Record("COM5").purges.size();
        EXPECT_EQ(RunInt(serial::PurgeNyxComm, c.flag), c.result) << c.flag;
        const std::vector<uint32_t>& p = platform::fake::Record("COM5").purges;
        if (c.flags) {
            ASSERT_EQ(p.size(), before + 1);
            EXPECT_EQ(p.back(), c.flags) << c.flag;
        } else {
            EXPECT_EQ(p.size(), before) << c.flag;
        }
    }
    // Input purge drops what was queued.
    platform::fake::Schedule("COM5", platform::fake::Now(), {1, 2, 3});
    EXPECT_EQ(RunInt(serial::GetBufferCount), 3);
    EXPECT_EQ(RunInt(serial::PurgeNyxComm, 2), 1);
    EXPECT_EQ(RunInt(serial::GetBufferCount), 0);
    platform::fake::FailCall(platform::fake::Fail::PurgeComm, platform::port::kErrorGenFailure);
    EXPECT_EQ(RunInt(serial::PurgeNyxComm, 0), 0);
}

TEST_F(ControlTest, FlushReportsTheDriver) {
    Connect();
    EXPECT_EQ(RunInt(serial::FlushNyxComm), 1);
    EXPECT_EQ(platform::fake::Record("COM5").flushes, 1);
    platform::fake::FailCall(platform::fake::Fail::FlushFileBuffers, platform::port::kErrorGenFailure);
    EXPECT_EQ(RunInt(serial::FlushNyxComm), 0);
}

TEST_F(ControlTest, CommErrorPriorityAndClearing) {
    using namespace platform::port;
    struct Case {
        uint32_t flags;
        int code;
    };
    const Case cases[] = {
        {0, 0},
        {kCeBreak, 1},
        {kCeFrame, 2},
        {kCeIoe, 3},
        {kCeOverrun, 4},
        {kCeRxOver, 5},
        {kCeRxParity, 6},
        {kCeTxFull, 7},
        {kCeMode, 8},
        {kCeBreak | kCeMode, 8},
        {kCeBreak | kCeFrame, 2},
        {kCeFrame | kCeRxParity | kCeOverrun, 6},
        {kCeRxOver | kCeIoe, 5},
        {kCeBreak | kCeFrame | kCeIoe | kCeOverrun | kCeRxOver | kCeRxParity | kCeTxFull, 7},
    };
    Connect();
    for (const Case& c : cases) {
        platform::fake::RaiseErrors("COM5", c.flags);
        EXPECT_EQ(RunInt(serial::GetCommError), c.code) << std::hex << c.flags;
        EXPECT_EQ(RunInt(serial::GetCommError), 0) << "flags are cleared by the first call";
    }
    // A queue query clears the driver's flags, but what it cleared is held
    // for the script: the next GetCommError reports it, once.
    for (const Case& c : cases) {
        platform::fake::RaiseErrors("COM5", c.flags);
        RunInt(serial::GetBufferCount);
        platform::fake::RaiseErrors("COM5", kCeBreak);  // a later flag adds to the held ones
        RunInt(serial::GetBufferCount);
        EXPECT_EQ(RunInt(serial::GetCommError), c.code == 0 ? 1 : c.code) << std::hex << c.flags;
        EXPECT_EQ(RunInt(serial::GetCommError), 0);
    }
    // Closing forgets them: without a port there are no flags.
    platform::fake::RaiseErrors("COM5", kCeFrame);
    RunInt(serial::GetBufferCount);
    RunInt(serial::CloseNyxConnection);
    EXPECT_EQ(RunInt(serial::GetCommError), 0);
}

TEST_F(ControlTest, FailedSynchronisationOverridesFlags) {
    Connect();
    D()->capture.syncStatus = 9;
    EXPECT_EQ(RunInt(serial::GetCommError), 9);
    platform::fake::RaiseErrors("COM5", platform::port::kCeMode);
    EXPECT_EQ(RunInt(serial::GetCommError), 9);
    EXPECT_EQ(RunInt(serial::GetCommError), 9);
    D()->capture.syncStatus = 0;
    EXPECT_EQ(RunInt(serial::GetCommError), 0);  // the mode flag went with the earlier call
}

TEST_F(ControlTest, CommErrorWithoutPortOrWithAGoneDevice) {
    EXPECT_EQ(RunInt(serial::GetCommError), 0);
    Connect();
    platform::fake::RaiseErrors("COM5", platform::port::kCeBreak);
    platform::fake::Unplug("COM5");
    EXPECT_EQ(RunInt(serial::GetCommError), 0);  // the driver call fails: no flags
    EXPECT_EQ(RunInt(serial::GetBufferCount), 0);
}

}  // namespace
