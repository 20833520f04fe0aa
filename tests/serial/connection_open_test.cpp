// OpenNyxConnection, CloseNyxConnection and the instance's destroy routine:
// port choice, queue size, buffers, re-opening, and what is released.
#include "serial_fixture.h"

namespace {

class OpenTest : public SerialFixture {};

TEST_F(OpenTest, PortNamesAndQueueSizes) {
    struct Case {
        const char* name;
        int inQueue;
        const char* opened;
        uint32_t queue;
    };
    const Case cases[] = {
        {"COM7", 0, "COM7", 4096},      {"COM12", 8192, "COM12", 8192}, {"com7", 0, "COM2", 4096},
        {"COM1", -5, "COM1", 4096},     {"COM20", 1, "COM20", 1},       {"COM21", 0, "COM2", 4096},
        {"COM0", 0, "COM2", 4096},      {"COM07", 0, "COM2", 4096},     {" COM7", 0, "COM2", 4096},
        {"", 0, "COM2", 4096},          {"COM5 ", 2000000000, "COM2", 2000000000u},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RunInt(serial::OpenNyxConnection, c.name, c.inQueue), 1) << c.name;
        EXPECT_EQ(lastCode, 0u);
        const platform::fake::PortRecord& r = platform::fake::Record(c.opened);
        EXPECT_TRUE(r.open) << c.name;
        EXPECT_EQ(r.inQueueSize, c.queue) << c.name;
        EXPECT_EQ(D()->link.inQueueSize, static_cast<int32_t>(c.queue)) << c.name;
        EXPECT_EQ(D()->link.connected, 0) << c.name;
        ASSERT_EQ(RunInt(serial::CloseNyxConnection), 1);
        EXPECT_FALSE(r.open) << c.name;  // an unconfigured port is closed too
    }
}

TEST_F(OpenTest, LongAndStrangeNamesOpenTheDefaultPort) {
    const std::string names[] = {std::string(300, 'C'), "COM%d%s%n", "COM5\x80\xff"};
    for (const std::string& n : names) {
        ASSERT_EQ(RunInt(serial::OpenNyxConnection, n, 0), 1);
        EXPECT_TRUE(platform::fake::Record("COM2").open);
        RunInt(serial::CloseNyxConnection);
    }
}

TEST_F(OpenTest, BuffersAreSizedAndZeroed) {
    ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
    device::DeviceState* d = D();
    EXPECT_EQ(d->capture.captureBufferSize, 40960u * 4 + 10);
    EXPECT_EQ(d->capture.channelEntries, 40960u / 7 + 10);
    for (uint32_t i = 0; i < d->capture.captureBufferSize; ++i) ASSERT_EQ(d->capture.captureBuffer[i], 0) << i;
    for (int j = 0; j < device::kChannelCount; ++j) {
        ASSERT_NE(d->capture.channelData[j], nullptr);
        for (uint32_t i = 0; i < d->capture.channelEntries; ++i)
            ASSERT_EQ(d->capture.channelData[j][i], 0) << j << "/" << i;
    }
}

TEST_F(OpenTest, MissingOrBusyPortGivesZero) {
    EXPECT_EQ(RunInt(serial::OpenNyxConnection, "COM3", 0), 0);  // no such device
    EXPECT_EQ(D()->link.portHandle, nullptr);

    host::XtraInstance* other = host.NewInstance();
    std::swap(x, other);
    ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
    std::swap(x, other);
    EXPECT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 0);  // held by the other instance
    EXPECT_EQ(platform::fake::Record("COM5").openCount, 1);
    host.DestroyInstance(other);
    EXPECT_FALSE(platform::fake::Record("COM5").open);
    EXPECT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
}

TEST_F(OpenTest, ReopeningClosesTheEarlierPortAndBuffers) {
    Connect("COM5");
    const size_t blocks = host.LiveBlocks();
    // The same port again: the earlier connection is closed first.
    ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
    EXPECT_EQ(platform::fake::Record("COM5").openCount, 2);
    EXPECT_EQ(host.LiveBlocks(), blocks);
    EXPECT_EQ(platform::port::PortsOpen(), 1u);
    // Another port: the first one is released.
    ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM7", 0), 1);
    EXPECT_FALSE(platform::fake::Record("COM5").open);
    EXPECT_TRUE(platform::fake::Record("COM7").open);
    EXPECT_EQ(host.LiveBlocks(), blocks);
}

TEST_F(OpenTest, ResetsSettingsOfEarlierUse) {
    Connect("COM5");
    device::DeviceState* d = D();
    d->spectrum.bandwidth = 7;
    d->capture.synchronized = 1;
    std::snprintf(d->captureFile.tmpFileName, sizeof d->captureFile.tmpFileName, "%s", "other.txt");
    ASSERT_EQ(RunInt(serial::SetupNyxConnection, 19200, 7, 1, 2), 1);
    ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
    EXPECT_EQ(d->spectrum.bandwidth, 32);
    EXPECT_EQ(d->link.baudRate, 9600u);
    EXPECT_EQ(d->link.dataBits, 8);
    EXPECT_EQ(d->capture.synchronized, 0);
    EXPECT_STREQ(d->captureFile.tmpFileName, "NyxData.txt");
}

TEST_F(OpenTest, OutOfMemoryAtEachBufferGivesHostCode) {
    // Allocations of an open on an existing record: six channel arrays,
    // then the capture buffer.
    for (uint64_t nth = 1; nth <= 7; ++nth) {
        host.FailAllocation(nth);
        EXPECT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 0) << nth;
        EXPECT_EQ(lastCode, nyx::kErrOutOfMemory) << nth;
        EXPECT_TRUE(platform::fake::Record("COM5").open) << nth;  // the port stays open
        EXPECT_EQ(D()->capture.captureBuffer, nullptr) << nth;
        host.FailAllocation(0);
    }
    // The next open starts clean and succeeds; destroy (TearDown) frees all.
    EXPECT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
    EXPECT_EQ(lastCode, 0u);
}

TEST_F(OpenTest, EventFailureFailsTheOpen) {
    // The port's I/O events cannot be made: the open of the port fails, as
    // for a missing port. The record was reset, no port is held, no buffer
    // was allocated; a later open succeeds.
    const size_t recordsOnly = host.LiveBlocks();
    Connect("COM5");
    ASSERT_EQ(RunInt(serial::SetupNyxConnection, 19200, 7, 1, 2), 1);
    platform::fake::FailCall(platform::fake::Fail::CreateEvent, platform::port::kErrorNotEnoughMemory, 1);
    EXPECT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 0);
    EXPECT_EQ(lastCode, 0u);
    EXPECT_EQ(platform::port::LastError(), platform::port::kErrorNotEnoughMemory);
    EXPECT_FALSE(platform::fake::Record("COM5").open);
    EXPECT_EQ(platform::port::PortsOpen(), 0u);
    EXPECT_EQ(D()->link.portHandle, nullptr);
    EXPECT_EQ(D()->link.connected, 0);
    EXPECT_EQ(D()->link.baudRate, 9600u);
    EXPECT_EQ(D()->capture.captureBuffer, nullptr);
    EXPECT_EQ(host.LiveBlocks(), recordsOnly);  // the earlier open's buffers were returned
    EXPECT_EQ(RunInt(serial::GetNyxInit), 0);
    EXPECT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
}

TEST_F(OpenTest, CloseIsIdempotent) {
    Connect();
    EXPECT_EQ(RunInt(serial::CloseNyxConnection), 1);
    const size_t calls = platform::fake::Record("COM5").calls.size();
    EXPECT_EQ(RunInt(serial::CloseNyxConnection), 1);
    EXPECT_EQ(platform::fake::Record("COM5").calls.size(), calls);  // second call does nothing
    EXPECT_EQ(D()->link.connected, 0);
    EXPECT_EQ(RunInt(serial::GetNyxInit), 0);
}

TEST_F(OpenTest, MethodsOnANewInstanceSeeNoPort) {
    EXPECT_EQ(RunInt(serial::GetBufferCount), 0);
    EXPECT_EQ(RunInt(serial::GetCommError), 0);
    EXPECT_EQ(RunInt(serial::CloseNyxConnection), 1);
    EXPECT_EQ(RunInt(serial::SetupNyxConnection, 9600, 8, 0, 0), 0);
}

class DestroyTest : public SerialFixture {};

TEST_F(DestroyTest, ClosesAConnectedPort) {
    Connect();
    host.DestroyInstance(x);
    const platform::fake::PortRecord& r = platform::fake::Record("COM5");
    EXPECT_FALSE(r.open);
    EXPECT_EQ(r.escapes.back(), platform::port::kClrDtr);
    EXPECT_EQ(platform::port::PortsOpen(), 0u);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    x = host.NewInstance();  // for TearDown
}

TEST_F(DestroyTest, ClosesAnOpenedButUnconfiguredPort) {
    ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
    host.DestroyInstance(x);
    EXPECT_FALSE(platform::fake::Record("COM5").open);
    EXPECT_EQ(platform::port::PortsOpen(), 0u);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    x = host.NewInstance();
}

}  // namespace
