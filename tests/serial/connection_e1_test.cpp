// The first edition's port table ("COM1".."COM10") and buffer sizes, and
// the connection methods of an instance without a record.
#include "serial_fixture.h"

namespace {

class FirstEditionTest : public SerialFixture {};

TEST_F(FirstEditionTest, PortTableEndsAtCom10) {
    struct Case {
        const char* name;
        const char* opened;
    };
    for (Case c : {Case{"COM10", "COM10"}, Case{"COM1", "COM1"}, Case{"COM12", "COM2"}, Case{"COM20", "COM2"}}) {
        ASSERT_EQ(RunInt(serial::OpenNyxConnection, c.name, 0), 1) << c.name;
        EXPECT_TRUE(platform::fake::Record(c.opened).open) << c.name;
        RunInt(serial::CloseNyxConnection);
    }
}

TEST_F(FirstEditionTest, BuffersFollowTheSmallerCapacity) {
    ASSERT_EQ(RunInt(serial::OpenNyxConnection, "COM5", 0), 1);
    EXPECT_EQ(D()->capture.captureCapacity, 16384u);
    EXPECT_EQ(D()->capture.captureBufferSize, 16384u * 4 + 10);
    EXPECT_EQ(D()->capture.channelEntries, 16384u / 7 + 10);
    // 16-bit entries: the whole array is there and zeroed.
    for (uint32_t i = 0; i < D()->capture.channelEntries; ++i) ASSERT_EQ(D()->capture.channelData[5][i], 0u);
    EXPECT_STREQ(D()->captureFile.tmpFileName, "NyxTemp.txt");
}

// An instance whose creation ran out of memory has no record (the first
// edition acquires its host services before its records, so the instance
// still answers): each method answers as for a port that is not open,
// without waiting, and writes no record anywhere; OpenNyxConnection then
// makes the record and opens.
TEST_F(FirstEditionTest, InstanceWithoutARecord) {
    host.FailAllocation(1);  // the DeviceState record
    host::XtraInstance* bare = host.NewInstance();
    ASSERT_EQ(host.LastCreateCode(), nyx::kErrOutOfMemory);
    ASSERT_EQ(bare->device, nullptr);
    struct Case {
        const char* name;
        host::LingoHandler handler;
        std::vector<int> args;
        int32_t result;
    } cases[] = {
        {"GetNyxInit", serial::GetNyxInit, {}, 0},
        {"SetNyxFlowCtrl", serial::SetNyxFlowCtrl, {3, 0}, 0},
        {"SetNyxTimeOut", serial::SetNyxTimeOut, {100, 1}, 0},
        {"EscapeNyxComm", serial::EscapeNyxComm, {1}, 0},
        {"FlushNyxComm", serial::FlushNyxComm, {}, 0},
        {"PurgeNyxComm", serial::PurgeNyxComm, {0}, 0},
        {"GetCommError", serial::GetCommError, {}, 0},
        {"SetupNyxConnection", serial::SetupNyxConnection, {9600, 8, 0, 0}, 0},
        {"GetBufferCount", serial::GetBufferCount, {}, 0},
        {"CloseNyxConnection", serial::CloseNyxConnection, {}, 1},
    };
    const uint32_t start = platform::fake::Now();
    for (const Case& c : cases) {
        nyx::HostCode code = 1;
        nyx::Value r;
        if (c.args.empty()) r = host.Call(c.handler, bare, {}, &code);
        else if (c.args.size() == 1) r = host.Call(c.handler, bare, {host.Int(c.args[0])}, &code);
        else if (c.args.size() == 2) r = host.Call(c.handler, bare, {host.Int(c.args[0]), host.Int(c.args[1])}, &code);
        else r = host.Call(c.handler, bare, {host.Int(c.args[0]), host.Int(c.args[1]), host.Int(c.args[2]), host.Int(c.args[3])}, &code);
        EXPECT_EQ(code, nyx::kOk) << c.name;
        EXPECT_EQ(host.TakeInt(r), c.result) << c.name;
    }
    EXPECT_EQ(host.TakeIntList(host.Call(serial::ReadNyxByte, bare, {host.Int(4)})), std::vector<int32_t>{});
    EXPECT_EQ(host.TakeInt(host.Call(serial::WriteNyxByte, bare, {host.Str("AB")})), 0);
    EXPECT_EQ(host.TakeMessages(), "\nBlock: AB, Len: 2\n ret = 0\n");
    EXPECT_EQ(platform::fake::Now(), start);  // nothing waited for a device
    EXPECT_EQ(bare->device, nullptr);

    EXPECT_EQ(host.TakeInt(host.Call(serial::OpenNyxConnection, bare, {host.Str("COM7"), host.Int(0)})), 1);
    ASSERT_NE(bare->device, nullptr);
    EXPECT_TRUE(platform::fake::Record("COM7").open);
    host.DestroyInstance(bare);
    EXPECT_FALSE(platform::fake::Record("COM7").open);
}

}  // namespace
