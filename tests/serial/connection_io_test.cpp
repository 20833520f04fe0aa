// ReadNyxByte, WriteNyxByte and GetBufferCount: the 5000 ms wait on the
// fake clock, the 4096-byte cap, the messages, and odd input.
#include "serial_fixture.h"

namespace {

class ReadTest : public SerialFixture {};

std::vector<uint8_t> Bytes(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
    return v;
}

std::vector<int32_t> Ints(const std::vector<uint8_t>& b) { return std::vector<int32_t>(b.begin(), b.end()); }

TEST_F(ReadTest, QueuedBytesComeBackAtOnceAsUnsignedValues) {
    Connect();
    const std::vector<uint8_t> bytes = {0, 1, 127, 128, 200, 255};
    platform::fake::Schedule("COM5", platform::fake::Now(), bytes);
    EXPECT_EQ(RunInt(serial::GetBufferCount), 6);
    const uint32_t start = platform::fake::Now();
    EXPECT_EQ(RunList(serial::ReadNyxByte, 6), Ints(bytes));
    EXPECT_EQ(platform::fake::Now(), start);  // no wait
    EXPECT_EQ(host.TakeMessages(), "");
    EXPECT_EQ(RunInt(serial::GetBufferCount), 0);
}

TEST_F(ReadTest, WaitsForLateBytes) {
    Connect();
    const uint32_t start = platform::fake::Now();
    platform::fake::Schedule("COM5", start + 1200, Bytes(4, 10));
    platform::fake::Schedule("COM5", start + 4000, Bytes(6, 20));
    const std::vector<int32_t> got = RunList(serial::ReadNyxByte, 10);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[4], 20);
    EXPECT_EQ(platform::fake::Now() - start, 4000u);
    EXPECT_EQ(host.TakeMessages(), "");
}

TEST_F(ReadTest, TimeoutPrintsOnceAndReturnsWhatCame) {
    Connect();
    platform::fake::Schedule("COM5", platform::fake::Now(), {7, 8, 9});
    const uint32_t start = platform::fake::Now();
    EXPECT_EQ(RunList(serial::ReadNyxByte, 10), (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(platform::fake::Now() - start, 5001u);
    EXPECT_EQ(host.TakeMessages(), "\nError: Low buffer!\n");
}

TEST_F(ReadTest, RequestSizes) {
    struct Case {
        int nByte;
        size_t items;
        bool waits;
    };
    const Case cases[] = {
        {-1, 0, false}, {0, 0, false}, {1, 1, false}, {4096, 4096, false},
        {4097, 4096, false}, {5000, 4096, false}, {1000000000, 4096, false},
    };
    Connect();
    for (const Case& c : cases) {
        platform::fake::Schedule("COM5", platform::fake::Now(), Bytes(5000));
        const uint32_t start = platform::fake::Now();
        EXPECT_EQ(RunList(serial::ReadNyxByte, c.nByte).size(), c.items) << c.nByte;
        EXPECT_EQ(platform::fake::Now() != start, c.waits) << c.nByte;
        EXPECT_EQ(host.TakeMessages(), "") << c.nByte;
        const uint32_t left = platform::fake::Queued("COM5");
        EXPECT_EQ(left, 5000u - c.items) << c.nByte;
        RunInt(serial::PurgeNyxComm, 2);
    }
}

TEST_F(ReadTest, WithoutPortWaitsFullLimit) {
    const uint32_t start = platform::fake::Now();
    EXPECT_TRUE(RunList(serial::ReadNyxByte, 1).empty());
    EXPECT_EQ(platform::fake::Now() - start, 5001u);
    EXPECT_EQ(host.TakeMessages(), "\nError: Low buffer!\n");
    // A port that did not exist leaves the same state.
    EXPECT_EQ(RunInt(serial::OpenNyxConnection, "COM3", 0), 0);
    EXPECT_TRUE(RunList(serial::ReadNyxByte, 3).empty());
    EXPECT_EQ(host.TakeMessages(), "\nError: Low buffer!\n");
}

TEST_F(ReadTest, DeviceVanishingMidReadEndsTheWait) {
    Connect();
    platform::fake::Schedule("COM5", platform::fake::Now(), {1, 2});
    // The device goes away while the method waits for more: the queue count
    // reads 0 from then on and the wait runs into its limit.
    platform::fake::Stream("COM5", platform::fake::Now() + 10, Bytes(3, 50), 1, 1000.0);
    platform::fake::SetIdleStep(100);
    EXPECT_EQ(RunList(serial::ReadNyxByte, 2).size(), 2u);
    platform::fake::Unplug("COM5");
    EXPECT_TRUE(RunList(serial::ReadNyxByte, 8).empty());
    EXPECT_EQ(host.TakeMessages(), "\nError: Low buffer!\n");
    EXPECT_EQ(RunInt(serial::GetBufferCount), 0);
}

TEST_F(ReadTest, NoWorkBufferGivesEmptyList) {
    Connect();
    platform::fake::Schedule("COM5", platform::fake::Now(), {1});
    host.FailAllocation(1);
    EXPECT_TRUE(RunList(serial::ReadNyxByte, 1).empty());
    EXPECT_EQ(platform::fake::Queued("COM5"), 1u);
}

class WriteTest : public SerialFixture {};

TEST_F(WriteTest, SendsTheTextAndPrintsBothLines) {
    Connect();
    EXPECT_EQ(RunInt(serial::WriteNyxByte, "AB"), 2);
    EXPECT_EQ(platform::fake::Record("COM5").written, (std::vector<uint8_t>{0x41, 0x42}));
    EXPECT_EQ(host.TakeMessages(), "\nBlock: AB, Len: 2\n ret = 2\n");
}

TEST_F(WriteTest, EmptyTextDoesNothing) {
    Connect();
    EXPECT_EQ(RunInt(serial::WriteNyxByte, ""), 0);
    EXPECT_TRUE(platform::fake::Record("COM5").written.empty());
    EXPECT_EQ(host.TakeMessages(), "");
}

TEST_F(WriteTest, TextIsNeverAFormat) {
    Connect();
    const std::string text = "%s%n%ld%%x";
    EXPECT_EQ(RunInt(serial::WriteNyxByte, text), 10);
    EXPECT_EQ(host.TakeMessages(), "\nBlock: " + text + ", Len: 10\n ret = 10\n");
    EXPECT_EQ(platform::fake::Record("COM5").written, std::vector<uint8_t>(text.begin(), text.end()));
}

TEST_F(WriteTest, LongTextIsCutAt254AndHighBytesPass) {
    Connect();
    std::string text(300, 'z');
    text[0] = '\x80';
    text[253] = '\xff';
    EXPECT_EQ(RunInt(serial::WriteNyxByte, text), 254);
    const std::vector<uint8_t>& w = platform::fake::Record("COM5").written;
    ASSERT_EQ(w.size(), 254u);
    EXPECT_EQ(w[0], 0x80);
    EXPECT_EQ(w[253], 0xff);
    EXPECT_EQ(host.TakeMessages(), "\nBlock: " + text.substr(0, 254) + ", Len: 254\n ret = 254\n");
}

TEST_F(WriteTest, WithoutPortPrintsAndReturnsZero) {
    EXPECT_EQ(RunInt(serial::WriteNyxByte, "AB"), 0);
    EXPECT_EQ(host.TakeMessages(), "\nBlock: AB, Len: 2\n ret = 0\n");
}

TEST_F(WriteTest, FailedWriteReportsZero) {
    Connect();
    platform::fake::FailCall(platform::fake::Fail::WriteFile, platform::port::kErrorGenFailure);
    EXPECT_EQ(RunInt(serial::WriteNyxByte, "xyz"), 0);
    EXPECT_EQ(host.TakeMessages(), "\nBlock: xyz, Len: 3\n ret = 0\n");
}

TEST_F(WriteTest, NoWorkBufferLeavesResultAlone) {
    Connect();
    host.FailAllocation(1);
    nyx::Value r = Run(serial::WriteNyxByte, "AB");
    EXPECT_EQ(lastCode, 0u);
    EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kVoid);
    host.Release(r);
    EXPECT_TRUE(platform::fake::Record("COM5").written.empty());
    EXPECT_EQ(host.TakeMessages(), "");
}

}  // namespace
