// SetupNyxConnection, GetNyxInit and SetNyxFlowCtrl: which values are taken,
// what reaches the driver's line state, and a rejected state.
#include "serial_fixture.h"

namespace {

class SetupTest : public SerialFixture {
protected:
    // GetNyxInit's list: the port name and the five integers after it.
    std::pair<std::string, std::vector<int32_t>> InitReport() {
        nyx::Value r = Run(serial::GetNyxInit);
        EXPECT_EQ(host.ListCount(r), 6);
        nyx::Value first{};
        EXPECT_EQ(host.Lists()->GetAt(&r, 1, &first), 0u);
        std::string name = host.AsString(first);
        host.Release(first);
        std::vector<int32_t> items = host.AsIntList(r);
        host.Release(r);
        if (!items.empty()) items.erase(items.begin());
        return std::make_pair(name, items);
    }
};

TEST_F(SetupTest, OnlyValuesInTheTablesAreTaken) {
    struct Case {
        int baud, size, par, stop;
        uint32_t wantBaud;
        uint8_t wantSize, wantPar, wantStop;
    };
    const Case cases[] = {
        {115200, 8, 0, 0, 9600, 8, 0, 0},    {19200, 4, 5, 3, 19200, 8, 0, 0},   {110, 5, 1, 1, 110, 5, 1, 1},
        {256000, 6, 4, 2, 256000, 6, 4, 2},  {14400, 9, -1, -1, 14400, 8, 0, 0}, {56000, 7, 3, 0, 56000, 7, 3, 0},
        {-9600, 0, 2, 2, 9600, 8, 2, 2},     {0, 7, 0, 0, 9600, 7, 0, 0},        {128000, 8, 0, 1, 128000, 8, 0, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
        EXPECT_EQ(RunInt(serial::SetupNyxConnection, c.baud, c.size, c.par, c.stop), 1) << c.baud;
        const platform::port::LineState& s = platform::fake::Record("COM5").state;
        EXPECT_EQ(s.baudRate, c.wantBaud) << c.baud;
        EXPECT_EQ(s.byteSize, c.wantSize) << c.baud;
        EXPECT_EQ(s.parity, c.wantPar) << c.baud;
        EXPECT_EQ(s.stopBits, c.wantStop) << c.baud;
        EXPECT_EQ(D()->link.connected, 1);
    }
}

TEST_F(SetupTest, ClearsSynchronisation) {
    Connect();
    D()->capture.synchronized = 1;
    ASSERT_EQ(RunInt(serial::SetupNyxConnection, 9600, 8, 0, 0), 1);
    EXPECT_EQ(D()->capture.synchronized, 0);
}

TEST_F(SetupTest, RejectedStateClosesThePort) {
    ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
    platform::fake::RejectStates([](const platform::port::LineState& s) { return s.byteSize < 8; });
    EXPECT_EQ(RunInt(serial::SetupNyxConnection, 9600, 6, 0, 0), 0);
    EXPECT_EQ(D()->link.connected, 0);
    EXPECT_FALSE(platform::fake::Record("COM5").open);
    EXPECT_EQ(RunInt(serial::GetBufferCount), 0);
    EXPECT_EQ(RunInt(serial::GetNyxInit), 0);
    // A later setup has no port to configure.
    EXPECT_EQ(RunInt(serial::SetupNyxConnection, 9600, 8, 0, 0), 0);
}

// A driver that answers success for settings it did not apply (Wine's on a
// pseudo-terminal: 8 data bits and no parity whatever was asked, and the
// four rates outside the POSIX table read back as 38400). Setup must read
// the state back: a 1 only when what was asked is in force, else 0 with
// the port closed, as for a refusal.
void LikeWineOnAPty(platform::port::LineState* s) {
    s->byteSize = 8;
    s->parity = 0;
    if (s->baudRate == 14400 || s->baudRate == 56000 || s->baudRate == 128000 || s->baudRate == 256000)
        s->baudRate = 38400;
}

TEST_F(SetupTest, SettingsTheDriverDidNotApplyAreARefusal) {
    struct Case {
        int baud, size, par, stop;
        int32_t want;
    };
    const Case cases[] = {
        {9600, 8, 0, 0, 1},   {19200, 8, 0, 2, 1},  {38400, 8, 0, 0, 1},  {110, 8, 0, 0, 1},
        {9600, 7, 0, 0, 0},   {9600, 8, 2, 0, 0},   {9600, 7, 1, 0, 0},   {14400, 8, 0, 0, 0},
        {56000, 8, 0, 0, 0},  {128000, 8, 0, 0, 0}, {256000, 8, 0, 0, 0}, {115200, 8, 0, 0, 1},
    };
    platform::fake::AlterStates(LikeWineOnAPty);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " " << c.size << " " << c.par << " " << c.stop);
        ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
        EXPECT_EQ(RunInt(serial::SetupNyxConnection, c.baud, c.size, c.par, c.stop), c.want);
        EXPECT_EQ(D()->link.connected, c.want);
        EXPECT_EQ(platform::fake::Record("COM5").open, c.want == 1);
        if (c.want == 1) {
            // What GetNyxInit shows is what was asked (115200 is not in the table: 9600).
            const int32_t baud = c.baud == 115200 ? 9600 : c.baud;
            EXPECT_EQ(InitReport().second, (std::vector<int32_t>{4096, baud, c.size, c.par, c.stop}));
        } else {
            EXPECT_EQ(RunInt(serial::GetNyxInit), 0);
            EXPECT_EQ(RunInt(serial::GetBufferCount), 0);
        }
        RunInt(serial::CloseNyxConnection);
    }
    // The same refusal on a connected port closes it too.
    platform::fake::AlterStates(nullptr);
    Connect();
    platform::fake::AlterStates(LikeWineOnAPty);
    EXPECT_EQ(RunInt(serial::SetupNyxConnection, 9600, 7, 0, 0), 0);
    EXPECT_FALSE(platform::fake::Record("COM5").open);
}

TEST_F(SetupTest, SettingsThatCannotBeReadBackAreNotReportedInForce) {
    ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
    // The read before the change fails (its result is not examined), the
    // read-back answers: in force.
    platform::fake::FailCall(platform::fake::Fail::GetCommState, platform::port::kErrorGenFailure, 1);
    EXPECT_EQ(RunInt(serial::SetupNyxConnection, 19200, 8, 0, 0), 1);
    // Neither answers: nothing confirms the settings.
    platform::fake::FailCall(platform::fake::Fail::GetCommState, platform::port::kErrorGenFailure, 2);
    EXPECT_EQ(RunInt(serial::SetupNyxConnection, 9600, 8, 0, 0), 0);
    EXPECT_EQ(D()->link.connected, 0);
    EXPECT_FALSE(platform::fake::Record("COM5").open);
}

TEST_F(SetupTest, InitReportsTheDriversSettings) {
    ASSERT_EQ(RunInt(serial::OpenNyxConnection, "NOPE", 0), 1);
    EXPECT_EQ(RunInt(serial::GetNyxInit), 0);  // open, not yet configured
    ASSERT_EQ(RunInt(serial::SetupNyxConnection, 9600, 8, 2, 0), 1);
    auto [name, items] = InitReport();
    EXPECT_EQ(name, "COM2");
    EXPECT_EQ(items, (std::vector<int32_t>{4096, 9600, 8, 2, 0}));
    // The driver's answer wins over the record; without one, the record.
    D()->link.baudRate = 300;
    EXPECT_EQ(InitReport().second[1], 9600);
    platform::fake::FailCall(platform::fake::Fail::GetCommState, platform::port::kErrorGenFailure);
    EXPECT_EQ(InitReport().second[1], 300);
}

TEST_F(SetupTest, FlowControlModesReachTheDriver) {
    struct Case {
        int bFlow, xChar;
        bool dsr, cts, x;
        uint8_t xon, xoff;
    };
    const Case cases[] = {
        {0, 0, false, false, false, 17, 19},  {1, 0, true, false, false, 17, 19},
        {2, 0, false, true, false, 17, 19},   {3, 0, false, false, true, 17, 19},
        {3, -4, false, false, true, 17, 19},  {3, 40, false, false, true, 40, 42},
        {3, 1, false, false, true, 1, 3},     {3, 256, false, false, true, 17, 19},
        {3, 0x1FF, false, false, true, 255, 1},
        {4, 0, false, false, false, 255, 1},  // other modes keep the last pair
    };
    for (const Case& c : cases) {
        Connect();
        ASSERT_EQ(RunInt(serial::SetNyxFlowCtrl, c.bFlow, c.xChar), 1) << c.bFlow << "/" << c.xChar;
        const platform::port::LineState& s = platform::fake::Record("COM5").state;
        EXPECT_EQ(s.fOutxDsrFlow, c.dsr);
        EXPECT_EQ(s.fDtrControl, c.dsr ? platform::port::kDtrControlHandshake : platform::port::kDtrControlEnable);
        EXPECT_EQ(s.fOutxCtsFlow, c.cts);
        EXPECT_EQ(s.fRtsControl, c.cts ? platform::port::kRtsControlHandshake : platform::port::kRtsControlEnable);
        EXPECT_EQ(s.fOutX, c.x);
        EXPECT_EQ(s.fInX, c.x);
        EXPECT_EQ(s.xonChar, c.xon) << c.xChar;
        EXPECT_EQ(s.xoffChar, c.xoff) << c.xChar;
        EXPECT_NE(s.xonChar, s.xoffChar);
        EXPECT_EQ(s.xonLim, 100);
        EXPECT_EQ(s.xoffLim, 100);
        EXPECT_EQ(s.baudRate, 9600u);  // line settings as the driver had them
        EXPECT_EQ(D()->link.flowControl, c.bFlow);
        RunInt(serial::CloseNyxConnection);
    }
}

TEST_F(SetupTest, FlowModeIsReadAgainAsBitsBySetup) {
    struct Case {
        int bFlow;
        bool dsr, cts, x;
    };
    for (Case c : {Case{1, true, false, false}, Case{2, false, true, false}, Case{3, true, true, false},
                   Case{4, false, false, true}, Case{0x107, true, true, true}}) {
        // The mode survives until the next open resets it: configure, set
        // the mode, configure again on the same connection.
        Connect();
        ASSERT_EQ(RunInt(serial::SetNyxFlowCtrl, c.bFlow, 0), 1);
        ASSERT_EQ(RunInt(serial::SetupNyxConnection, 9600, 8, 0, 0), 1);
        const platform::port::LineState& s = platform::fake::Record("COM5").state;
        EXPECT_EQ(s.fOutxDsrFlow, c.dsr) << c.bFlow;
        EXPECT_EQ(s.fOutxCtsFlow, c.cts) << c.bFlow;
        EXPECT_EQ(s.fOutX, c.x) << c.bFlow;
        EXPECT_EQ(s.xonChar, 17);
        EXPECT_EQ(s.xoffChar, 19);
    }
}

TEST_F(SetupTest, FlowControlFailureKeepsTheConnection) {
    Connect();
    platform::fake::FailCall(platform::fake::Fail::SetCommState, platform::port::kErrorInvalidParameter);
    EXPECT_EQ(RunInt(serial::SetNyxFlowCtrl, 1, 0), 0);
    EXPECT_EQ(D()->link.connected, 1);
    EXPECT_TRUE(platform::fake::Record("COM5").open);
}

TEST_F(SetupTest, ChosenXonXoffSurviveAReopen) {
    Connect();
    ASSERT_EQ(RunInt(serial::SetNyxFlowCtrl, 3, 40), 1);
    Connect();
    ASSERT_EQ(RunInt(serial::SetNyxFlowCtrl, 1, 0), 1);
    EXPECT_EQ(platform::fake::Record("COM5").state.xonChar, 40);
    EXPECT_EQ(platform::fake::Record("COM5").state.xoffChar, 42);
}

}  // namespace
