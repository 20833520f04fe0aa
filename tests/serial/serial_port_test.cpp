// The serial primitives and WaitForQueue over the fake port and clock,
// without a host: a record, InitDeviceState, then the primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/device_state.h"
#include "platform/fake/fake_control.h"
#include "serial/serial_port.h"

namespace {

using platform::port::LineState;

class PortTest : public ::testing::Test {
protected:
    device::DeviceState d{};
    void SetUp() override {
        platform::fake::Reset();
        platform::fake::AddPort("COM2");
        platform::fake::AddPort("COM5");
        device::InitDeviceState(nullptr, &d);
    }
    void TearDown() override {
        serial::ClosePort(&d.link);
        EXPECT_EQ(platform::port::PortsOpen(), 0u);
    }
    void OpenCom5() {
        d.link.portNumber = 5;
        ASSERT_TRUE(serial::OpenPort(&d.link));
    }
};

TEST_F(PortTest, OpenUsesResetPortAndDefaultTimeouts) {
    ASSERT_TRUE(serial::OpenPort(&d.link));  // portNumber 2 after the reset
    const platform::fake::PortRecord& r = platform::fake::Record("COM2");
    EXPECT_TRUE(r.open);
    EXPECT_EQ(r.inQueueSize, 4096u);
    EXPECT_EQ(r.outQueueSize, 4096u);
    EXPECT_EQ(r.purges, std::vector<uint32_t>{15});
    EXPECT_EQ(r.timeouts.readIntervalTimeout, 0xFFFFFFFFu);
    EXPECT_EQ(r.timeouts.readTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(r.timeouts.readTotalTimeoutConstant, 1000u);
    EXPECT_EQ(r.timeouts.writeTotalTimeoutMultiplier, 2u);  // 19200 / 9600
    EXPECT_EQ(r.timeouts.writeTotalTimeoutConstant, 0u);
    EXPECT_EQ(d.link.connected, 0);
}

TEST_F(PortTest, WriteMultiplierFollowsBaudRate) {
    struct Case { uint32_t baud, multiplier; };
    for (Case c : {Case{110, 174}, Case{9600, 2}, Case{14400, 1}, Case{19200, 1}, Case{38400, 0}, Case{256000, 0}}) {
        d.link.baudRate = c.baud;
        d.link.portNumber = 5;
        ASSERT_TRUE(serial::OpenPort(&d.link));
        EXPECT_EQ(platform::fake::Record("COM5").timeouts.writeTotalTimeoutMultiplier, c.multiplier) << c.baud;
        serial::ClosePort(&d.link);
        device::InitDeviceState(nullptr, &d);
    }
}

TEST_F(PortTest, OpenFailsForMissingOrBusyPort) {
    d.link.portNumber = 9;  // never added
    EXPECT_FALSE(serial::OpenPort(&d.link));
    EXPECT_EQ(d.link.portHandle, nullptr);
    EXPECT_EQ(platform::port::LastError(), platform::port::kErrorFileNotFound);

    // The port's I/O events cannot be made: the open fails with that error
    // and leaves nothing open, and the next open succeeds.
    d.link.portNumber = 5;
    platform::fake::FailCall(platform::fake::Fail::CreateEvent, platform::port::kErrorNotEnoughMemory, 1);
    EXPECT_FALSE(serial::OpenPort(&d.link));
    EXPECT_EQ(d.link.portHandle, nullptr);
    EXPECT_EQ(platform::port::LastError(), platform::port::kErrorNotEnoughMemory);
    EXPECT_FALSE(platform::fake::Record("COM5").open);
    EXPECT_EQ(platform::port::PortsOpen(), 0u);
    serial::ClosePort(&d.link);

    OpenCom5();
    device::DeviceState other{};
    device::InitDeviceState(nullptr, &other);
    other.link.portNumber = 5;
    EXPECT_FALSE(serial::OpenPort(&other.link));  // no sharing
    EXPECT_EQ(platform::port::LastError(), platform::port::kErrorAccessDenied);
    serial::ClosePort(&other.link);
}

TEST_F(PortTest, ApplyCommStateMapsFlowControlBits) {
    struct Case {
        uint8_t flow;
        bool dsr;
        uint8_t dtr;
        bool cts;
        uint8_t rts;
        bool x;
    };
    const Case cases[] = {
        {0, false, platform::port::kDtrControlEnable, false, platform::port::kRtsControlEnable, false},
        {1, true, platform::port::kDtrControlHandshake, false, platform::port::kRtsControlEnable, false},
        {2, false, platform::port::kDtrControlEnable, true, platform::port::kRtsControlHandshake, false},
        {3, true, platform::port::kDtrControlHandshake, true, platform::port::kRtsControlHandshake, false},
        {4, false, platform::port::kDtrControlEnable, false, platform::port::kRtsControlEnable, true},
        {7, true, platform::port::kDtrControlHandshake, true, platform::port::kRtsControlHandshake, true},
    };
    OpenCom5();
    for (const Case& c : cases) {
        d.link.flowControl = c.flow;
        d.link.baudRate = 19200;
        d.link.dataBits = 7;
        d.link.parity = 2;
        d.link.stopBits = 2;
        ASSERT_TRUE(serial::ApplyCommState(&d.link)) << int(c.flow);
        const LineState& s = platform::fake::Record("COM5").state;
        EXPECT_EQ(s.fOutxDsrFlow, c.dsr) << int(c.flow);
        EXPECT_EQ(s.fDtrControl, c.dtr) << int(c.flow);
        EXPECT_EQ(s.fOutxCtsFlow, c.cts) << int(c.flow);
        EXPECT_EQ(s.fRtsControl, c.rts) << int(c.flow);
        EXPECT_EQ(s.fOutX, c.x) << int(c.flow);
        EXPECT_EQ(s.fInX, c.x) << int(c.flow);
        EXPECT_EQ(s.baudRate, 19200u);
        EXPECT_EQ(s.byteSize, 7);
        EXPECT_EQ(s.parity, 2);
        EXPECT_EQ(s.stopBits, 2);
        EXPECT_EQ(s.xonChar, 17);
        EXPECT_EQ(s.xoffChar, 19);
        EXPECT_EQ(s.xonLim, 100);
        EXPECT_EQ(s.xoffLim, 100);
        EXPECT_TRUE(s.fBinary);
        EXPECT_TRUE(s.fParity);
        EXPECT_EQ(d.link.connected, 1);
    }
}

TEST_F(PortTest, RejectedLineStateClosesPort) {
    OpenCom5();
    platform::fake::RejectStates([](const LineState& s) { return s.byteSize == 5; });
    d.link.dataBits = 5;
    EXPECT_FALSE(serial::ApplyCommState(&d.link));
    EXPECT_EQ(d.link.connected, 0);
    EXPECT_EQ(d.link.portHandle, nullptr);
    EXPECT_FALSE(platform::fake::Record("COM5").open);
    EXPECT_EQ(platform::port::PortsOpen(), 0u);
    EXPECT_EQ(serial::BytesInQueue(&d.link), 0u);
    // The port can be opened again.
    EXPECT_TRUE(serial::OpenPort(&d.link));
}

TEST_F(PortTest, ReadTakesAtMostWhatIsQueued) {
    OpenCom5();
    uint8_t buffer[100] = {};
    EXPECT_EQ(serial::ReadPort(&d.link, buffer, 100), 0u);
    EXPECT_EQ(platform::fake::Record("COM5").readCalls, 0u);  // empty queue: no read issued

    std::vector<uint8_t> thirty(30);
    for (int i = 0; i < 30; ++i) thirty[i] = static_cast<uint8_t>(200 + i);
    platform::fake::Schedule("COM5", platform::fake::Now(), thirty);
    EXPECT_EQ(serial::ReadPort(&d.link, buffer, 100), 30u);
    EXPECT_TRUE(std::equal(thirty.begin(), thirty.end(), buffer));
    EXPECT_EQ(platform::fake::Queued("COM5"), 0u);
    EXPECT_EQ(buffer[30], 0);  // nothing past what was read
}

// The loss accounting of the primitives. A reported loss (CE_RXOVER,
// CE_OVERRUN) with q bytes queued: every read until q bytes have been read
// may span the gap (acrossLoss), the next is past it. Other flags open no
// window. An input purge closes it. Every flag a query cleared is held
// for TakeCommErrors (GetCommError), once.
TEST_F(PortTest, ReadsAfterAReportedLossMaySpanItUntilTheQueuedBytesAreRead) {
    using namespace platform::port;
    const struct {
        const char* name;
        uint32_t flags;
        uint32_t window;  // bytes queued when the flag is seen, that reads may span
    } cases[] = {
        {"queue overflow", kCeRxOver, 100},
        {"character overrun", kCeOverrun, 100},
        {"framing error", kCeFrame, 0},
        {"break", kCeBreak, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenCom5();
        platform::fake::Schedule("COM5", platform::fake::Now(), std::vector<uint8_t>(100, 0x41));
        platform::fake::RaiseErrors("COM5", c.flags);
        EXPECT_EQ(serial::BytesInQueue(&d.link), 100u);  // sees the flag with 100 queued
        platform::fake::Schedule("COM5", platform::fake::Now(), std::vector<uint8_t>(200, 0x42));
        uint8_t buffer[300];
        uint32_t read = 0;
        for (uint32_t chunk : {30u, 60u, 10u, 50u}) {
            bool across = true;
            EXPECT_EQ(serial::ReadPort(&d.link, buffer, chunk, &across), chunk);
            EXPECT_EQ(across, read < c.window) << "read of " << chunk << " after " << read;
            read += chunk;
        }
        EXPECT_EQ(serial::TakeCommErrors(&d.link), c.flags);  // held although the queries cleared the driver's
        EXPECT_EQ(serial::TakeCommErrors(&d.link), 0u);       // once

        // A purge ends the window; a flag the driver still holds is of bytes it discarded.
        platform::fake::Schedule("COM5", platform::fake::Now(), std::vector<uint8_t>(50, 0x43));
        platform::fake::RaiseErrors("COM5", c.flags);
        EXPECT_TRUE(serial::BytesInQueue(&d.link) > 0);
        platform::fake::RaiseErrors("COM5", kCeRxOver);
        ASSERT_TRUE(PurgeComm(d.link.portHandle, kPurgeRxAbort | kPurgeRxClear));
        serial::NoteInputPurged(&d.link);
        platform::fake::Schedule("COM5", platform::fake::Now(), std::vector<uint8_t>(20, 0x44));
        bool across = true;
        EXPECT_EQ(serial::ReadPort(&d.link, buffer, 20, &across), 20u);
        EXPECT_FALSE(across);
        EXPECT_EQ(serial::TakeCommErrors(&d.link), c.flags | kCeRxOver);
        serial::ClosePort(&d.link);
    }
}

TEST_F(PortTest, PendingTransfersGiveWhatTheirCompletionReports) {
    OpenCom5();
    platform::fake::PendingIo(true);
    const platform::fake::PortRecord& r = platform::fake::Record("COM5");
    platform::fake::Schedule("COM5", platform::fake::Now(), {1, 2, 3, 4});
    uint8_t buffer[4] = {};
    EXPECT_EQ(serial::ReadPort(&d.link, buffer, 3), 3u);
    EXPECT_EQ(buffer[2], 3);
    const uint8_t out[] = {9, 8, 7};
    EXPECT_EQ(serial::WritePort(&d.link, out, 3), 3u);
    EXPECT_EQ(r.written, (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(r.calls.back(), "WriteFile");  // a transfer that completed leaves the error flags alone

    // A completion that fails: its count is the result (not 0), and the
    // port's error flags are cleared right after it.
    struct Case {
        const char* what;
        platform::fake::Fail which;
        uint32_t moved;
    };
    const Case cases[] = {
        {"read, nothing moved", platform::fake::Fail::ReadCompletion, 0},
        {"read, one byte moved", platform::fake::Fail::ReadCompletion, 1},
        {"write, nothing moved", platform::fake::Fail::WriteCompletion, 0},
        {"write, two bytes moved", platform::fake::Fail::WriteCompletion, 2},
    };
    for (const Case& c : cases) {
        const bool read = c.which == platform::fake::Fail::ReadCompletion;
        platform::port::PurgeComm(d.link.portHandle, platform::port::kPurgeRxClear);
        platform::fake::Schedule("COM5", platform::fake::Now(), {5, 6, 7});
        platform::fake::MovedBeforeFailure(c.moved);
        platform::fake::FailCall(c.which, platform::port::kErrorGenFailure, 1);
        const size_t sentBefore = r.written.size();
        const uint32_t got = read ? serial::ReadPort(&d.link, buffer, 3) : serial::WritePort(&d.link, out, 3);
        EXPECT_EQ(got, c.moved) << c.what;
        const size_t moved = read ? 3u - platform::fake::Queued("COM5") : r.written.size() - sentBefore;
        EXPECT_EQ(moved, c.moved) << c.what;
        ASSERT_GE(r.calls.size(), 2u);
        EXPECT_EQ(r.calls[r.calls.size() - 2], read ? "ReadFile" : "WriteFile") << c.what;
        EXPECT_EQ(r.calls.back(), "ClearCommError") << c.what;
    }
}

TEST_F(PortTest, FailedTransfersReturnZero) {
    OpenCom5();
    platform::fake::Schedule("COM5", platform::fake::Now(), {1, 2, 3});
    platform::fake::FailCall(platform::fake::Fail::ReadFile, platform::port::kErrorGenFailure);
    uint8_t buffer[3];
    EXPECT_EQ(serial::ReadPort(&d.link, buffer, 3), 0u);
    platform::fake::FailCall(platform::fake::Fail::WriteFile, platform::port::kErrorGenFailure);
    EXPECT_EQ(serial::WritePort(&d.link, buffer, 3), 0u);
    EXPECT_EQ(serial::WritePort(&d.link, buffer, -1), 0u);
    EXPECT_EQ(serial::WritePort(&d.link, buffer, 0), 0u);
}

TEST_F(PortTest, NoPortMeansZeroEverywhere) {
    uint8_t buffer[4];
    EXPECT_EQ(serial::ReadPort(&d.link, buffer, 4), 0u);
    EXPECT_EQ(serial::WritePort(&d.link, buffer, 4), 0u);
    EXPECT_EQ(serial::BytesInQueue(&d.link), 0u);
}

TEST_F(PortTest, CloseLowersDtrThenPurgesThenCloses) {
    OpenCom5();
    ASSERT_TRUE(serial::ApplyCommState(&d.link));
    serial::ClosePort(&d.link);
    const platform::fake::PortRecord& r = platform::fake::Record("COM5");
    std::vector<std::string> tail(r.calls.end() - 3, r.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"EscapeCommFunction", "PurgeComm", "CloseHandle"}));
    EXPECT_EQ(r.escapes.back(), platform::port::kClrDtr);
    EXPECT_EQ(r.purges.back(), 15u);
    EXPECT_FALSE(r.open);
    EXPECT_EQ(d.link.connected, 0);
    EXPECT_EQ(d.link.portHandle, nullptr);
    EXPECT_EQ(platform::port::PortsOpen(), 0u);
    serial::ClosePort(&d.link);  // again: nothing left to release
}

TEST(ClosePortOnFreshRecord, IsHarmless) {
    platform::fake::Reset();
    device::DeviceState zero{};
    serial::ClosePort(&zero.link);
    EXPECT_EQ(zero.link.connected, 0);
}

class WaitTest : public PortTest {};

TEST_F(WaitTest, ReturnsAsSoonAsTheCountIsReached) {
    OpenCom5();
    const uint32_t start = platform::fake::Now();
    platform::fake::Schedule("COM5", start + 40, {1, 2});
    platform::fake::Schedule("COM5", start + 90, {3});
    EXPECT_TRUE(serial::WaitForQueue(&d.link, 3, 5000));
    EXPECT_EQ(platform::fake::Now() - start, 90u);
    EXPECT_EQ(platform::fake::IdleWaits(), 90u);  // one idle turn per fake millisecond
}

TEST_F(WaitTest, GivesUpJustAfterTheLimit) {
    OpenCom5();
    const uint32_t start = platform::fake::Now();
    EXPECT_FALSE(serial::WaitForQueue(&d.link, 1, 5000));
    EXPECT_EQ(platform::fake::Now() - start, 5001u);  // "more than 5000 ms"
    // Bytes that arrive at exactly 5000 ms still count.
    platform::fake::Schedule("COM5", platform::fake::Now() + 5000, {1});
    EXPECT_TRUE(serial::WaitForQueue(&d.link, 1, 5000));
}

TEST_F(WaitTest, EachTurnSaysWhatItWaitsForAndTheTimeLeft) {
    // The platform's idle wait may sleep as long as a turn is asked for:
    // each turn must say how many bytes are queued, how many are wanted,
    // and no more time than is left before the limit has passed.
    OpenCom5();
    const uint32_t start = platform::fake::Now();
    platform::fake::Schedule("COM5", start, {1, 2, 3});
    platform::fake::SetIdleStep(250);
    EXPECT_FALSE(serial::WaitForQueue(&d.link, 10, 5000));
    const platform::fake::IdleTurn t = platform::fake::LastIdleWait();
    EXPECT_EQ(t.queued, 3u);
    EXPECT_EQ(t.wanted, 10u);
    EXPECT_EQ(t.atMs - start, 5000u);  // turns at 0, 250, ..., 5000
    EXPECT_EQ(t.maxMs, 1u);            // the limit passes 1 ms later
    platform::fake::SetIdleStep(1);
    platform::fake::Schedule("COM5", platform::fake::Now() + 10, {4});
    EXPECT_FALSE(serial::WaitForQueue(&d.link, 5, 3000));
    EXPECT_EQ(platform::fake::LastIdleWait().queued, 4u);
    EXPECT_EQ(platform::fake::LastIdleWait().maxMs, 1u);
}

TEST_F(WaitTest, SurvivesTickWrapAround) {
    serial::ClosePort(&d.link);  // its port belongs to the world about to be reset
    platform::fake::Reset(0xFFFFFFFFu - 1000);
    platform::fake::AddPort("COM5");
    device::InitDeviceState(nullptr, &d);
    OpenCom5();
    const uint32_t start = platform::fake::Now();
    EXPECT_FALSE(serial::WaitForQueue(&d.link, 1, 5000));
    EXPECT_EQ(static_cast<uint32_t>(platform::fake::Now() - start), 5001u);
}

TEST_F(WaitTest, WithoutPortWaitsTheFullLimit) {
    const uint32_t start = platform::fake::Now();
    EXPECT_FALSE(serial::WaitForQueue(&d.link, 1, 5000));
    EXPECT_EQ(platform::fake::Now() - start, 5001u);
}

TEST(DeviceReset, KeepsTablesAndGivesDefaults) {
    platform::fake::Reset();
    device::DeviceState d{};
    d.spectrum.windowTable[3] = 0.5f;
    d.generator.sigGenTable[7] = 2.5f;
    d.playback.bioFileName[0] = 'b';
    d.capture.captureTarget = 77;
    d.capture.syncStatus = 9;
    device::InitDeviceState(nullptr, &d);
    EXPECT_EQ(d.spectrum.windowTable[3], 0.5f);
    EXPECT_EQ(d.generator.sigGenTable[7], 2.5f);
    EXPECT_EQ(d.playback.bioFileName[0], 'b');
    EXPECT_EQ(d.capture.captureTarget, 77u);
    EXPECT_EQ(d.capture.syncStatus, 9);
    EXPECT_EQ(d.link.portNumber, 2);
    EXPECT_EQ(d.link.baudRate, 9600u);
    EXPECT_EQ(d.link.inQueueSize, 4096);
    EXPECT_EQ(d.capture.captureCapacity, 40960u);
    EXPECT_EQ(d.spectrum.eqFactors[129], 1.0);
    EXPECT_EQ(d.spectrum.bandwidth, 32);
    EXPECT_EQ(d.playback.bioRestart, 1);
    EXPECT_EQ(d.generator.sigGenN, 300);
    EXPECT_STREQ(d.captureFile.tmpFileName, "NyxData.txt");
    EXPECT_EQ(d.link.xonChar, 17);
    EXPECT_EQ(d.link.xoffChar, 19);
    EXPECT_EQ(d.initDone, 1);

    // A second reset keeps XON/XOFF characters that were chosen since.
    d.link.xonChar = 40;
    d.link.xoffChar = 42;
    device::InitDeviceState(nullptr, &d);
    EXPECT_EQ(d.link.xonChar, 40);
    EXPECT_EQ(d.link.xoffChar, 42);
}

}  // namespace
