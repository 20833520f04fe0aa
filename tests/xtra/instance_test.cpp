// Create and destroy routines: what a failed create leaves is exactly what
// destroy frees, and destroy closes a port the record still holds.
#include <gtest/gtest.h>

#include "device/device_state.h"
#include "nyx/ids.h"
#include "platform/fake/fake_control.h"
#include "stats/range_stats.h"
#include "serial/handlers.h"
#include "host_fixture.h"

namespace {

TEST(Create, FillsEveryFieldWithZeroFilledRecords) {
    testhost::Host host;
    host::XtraInstance* x = host.NewInstance();
    ASSERT_EQ(host.LastCreateCode(), nyx::kOk);
    EXPECT_EQ(x->values, host.Values());
    EXPECT_EQ(x->messages, host.Messages());
    EXPECT_EQ(x->lists, host.Lists());
    EXPECT_NE(x->file, nullptr);
    EXPECT_EQ(x->fileStream, nullptr);
    ASSERT_NE(x->device, nullptr);
    ASSERT_NE(x->rangeStats, nullptr);
    // Host blocks come uncleared; the records must not.
    EXPECT_EQ(host.BlockSize(x->device), sizeof(device::DeviceState));
    const auto* bytes = reinterpret_cast<const unsigned char*>(x->device);
    size_t nonzero = 0;
    for (size_t i = 0; i < sizeof(device::DeviceState); ++i) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_EQ(x->rangeStats->limitsSet, 0);
    EXPECT_EQ(x->rangeStats->end, 0u);
    EXPECT_EQ(host.ServiceRefs(), 4);  // values, messages, lists, file
    host.DestroyInstance(x);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    EXPECT_EQ(host.ServiceRefs(), 0);
    EXPECT_EQ(host.BadFrees(), 0u);
}

TEST(Create, FailedAllocationsLeaveWhatDestroyFrees) {
    for (uint64_t nth : {1u, 2u}) {
        SCOPED_TRACE(nth);
        testhost::Host host;
        host.FailAllocation(nth);
        host::XtraInstance* x = host.NewInstance();
        EXPECT_EQ(host.LastCreateCode(), nyx::kErrOutOfMemory);
        EXPECT_EQ(x->device != nullptr, nth == 2);
        EXPECT_EQ(x->rangeStats, nullptr);
        EXPECT_EQ(x->values, nullptr);  // the records come first
        host.DestroyInstance(x);
        EXPECT_EQ(host.LiveBlocks(), 0u);
        EXPECT_EQ(host.BadFrees(), 0u);
        EXPECT_EQ(host.ServiceRefs(), 0);
    }
}

struct RefusalCase {
    const char* name;
    const nyx::Guid* iid;
    nyx::HostCode refusal;  // kOk: the host succeeds but gives nothing
    nyx::HostCode expected;
    int acquiredBefore;
};

class CreateRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CreateRefused, ReturnsTheCodeAndDestroyReleasesWhatWasAcquired) {
    const RefusalCase& c = GetParam();
    testhost::Host host;
    host.RefuseService(*c.iid, c.refusal);
    host::XtraInstance* x = host.NewInstance();
    EXPECT_EQ(host.LastCreateCode(), c.expected);
    EXPECT_EQ(host.ServiceRefs(), c.acquiredBefore);
    host.DestroyInstance(x);
    EXPECT_EQ(host.ServiceRefs(), 0);
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Services, CreateRefused,
    ::testing::Values(RefusalCase{"values", &nyx::kIidHostValues, 0x80040011, 0x80040011, 0},
                      RefusalCase{"messages", &nyx::kIidHostMessages, 0x80040012, 0x80040012, 1},
                      RefusalCase{"lists", &nyx::kIidHostLists, 0x80040013, 0x80040013, 2},
                      RefusalCase{"file", &nyx::kIidHostFile, 0x80040014, 0x80040014, 3},
                      // Success without an interface is still a failure.
                      RefusalCase{"emptyLists", &nyx::kIidHostLists, nyx::kOk, nyx::kErrNoInterface, 2}),
    [](const auto& info) { return std::string(info.param.name); });

class DestroyPort : public testhost::HostFixture {
protected:
    void SetUp() override {
        platform::fake::Reset();
        platform::fake::AddPort("COM2");
        HostFixture::SetUp();
        ASSERT_EQ(host.LastCreateCode(), nyx::kOk);
        ASSERT_EQ(host.TakeInt(Call(serial::OpenNyxConnection, {host.Str("COM2"), host.Int(8192)})), 1);
        ASSERT_TRUE(platform::fake::Record("COM2").open);
    }
};

TEST_F(DestroyPort, ClosesAConnectedPortAndFreesTheBuffers) {
    ASSERT_EQ(host.TakeInt(Call(serial::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)})), 1);
    ASSERT_EQ(x->device->link.connected, 1);
    DestroyInstance();
    EXPECT_FALSE(platform::fake::Record("COM2").open);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    EXPECT_EQ(host.BadFrees(), 0u);
}

TEST_F(DestroyPort, ClosesAPortThatWasNeverConfigured) {
    ASSERT_EQ(x->device->link.connected, 0);
    DestroyInstance();
    EXPECT_FALSE(platform::fake::Record("COM2").open);
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

}  // namespace
