// Call of the second edition: selector 0 runs nothing, 1..52 reach their
// handlers, anything above (as an unsigned number) prints the
// not-implemented message and reports success.
#include <gtest/gtest.h>

#include <vector>

#include "failing_new.h"
#include "host_fixture.h"
#include "platform/fake/fake_control.h"

namespace {

class Dispatch : public testhost::HostFixture {
protected:
    void SetUp() override {
        platform::fake::Reset();
        HostFixture::SetUp();
        ASSERT_EQ(host.LastCreateCode(), nyx::kOk);
    }
};

TEST_F(Dispatch, SelectorZeroRunsNoHandler) {
    nyx::HostCode code = 1;
    nyx::Value r = host.CallSelector(x, 0, {host.Int(10), host.Int(2), host.Int(4)}, &code);
    EXPECT_EQ(code, nyx::kOk);
    EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kVoid);
    EXPECT_EQ(host.TakeMessages(), "");
    // Had selector 0 reached SetLimits, this mean would cover [3, 4] only.
    nyx::Value mean = host.CallSelector(x, 2, {host.List({1, 2, 3, 4, 5})});
    EXPECT_DOUBLE_EQ(host.AsFloat(mean), 3.0);
    host.Release(mean);
}

TEST_F(Dispatch, FirstSelectorsReachTheStatistics) {
    nyx::Value one = host.CallSelector(x, 1, {host.Int(4), host.Int(2), host.Int(4)});
    EXPECT_EQ(host.KindOf(one), testhost::Host::Kind::kInt);
    EXPECT_EQ(host.AsInt(one), 1);
    nyx::Value mean = host.CallSelector(x, 2, {host.List({1, 2, 3, 4})});
    EXPECT_DOUBLE_EQ(host.AsFloat(mean), 3.5);  // limits of selector 1 applied
    nyx::Value min = host.CallSelector(x, 11, {host.List({9, 8, 7, 6})});
    EXPECT_DOUBLE_EQ(host.AsFloat(min), 6.0);  // GetMin over positions 2 and 3
    for (nyx::Value* v : {&one, &mean, &min}) host.Release(*v);
}

TEST_F(Dispatch, LastSelectorClosesTheConnection) {
    platform::fake::AddPort("COM3");
    nyx::Value opened = host.CallSelector(x, 34, {host.Str("COM3"), host.Int(8192)});
    ASSERT_EQ(host.AsInt(opened), 1);
    ASSERT_TRUE(platform::fake::Record("COM3").open);
    nyx::HostCode code = 1;
    nyx::Value closed = host.CallSelector(x, 52, {}, &code);
    EXPECT_EQ(code, nyx::kOk);
    EXPECT_EQ(host.AsInt(closed), 1);
    EXPECT_FALSE(platform::fake::Record("COM3").open);
    host.Release(opened);
    host.Release(closed);
}

// A handler whose working memory cannot be had: the failure comes back as
// a host code, never as an exception through the host's call.
TEST_F(Dispatch, AllocationFailureInsideAHandlerIsOutOfMemory) {
    constexpr int32_t kItems = 100003;  // EvaluateNyxList copies them into kItems ints
    nyx::Value list = host.IntList(std::vector<int32_t>(kItems, 7));
    nyx::HostCode code = 0;
    nyx::Value r = host.Void();
    failing_new::Arm(kItems * sizeof(int32_t));
    EXPECT_NO_THROW(r = host.CallSelector(x, 43, {list, host.Int(1)}, &code));
    failing_new::Disarm();
    EXPECT_EQ(failing_new::Refused(), 1);
    EXPECT_EQ(code, nyx::kErrOutOfMemory);
    host.Release(r);
}

class OutOfRange : public Dispatch, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(OutOfRange, PrintsNotImplementedAndSucceeds) {
    nyx::HostCode code = 1;
    nyx::Value r = host.CallSelector(x, GetParam(), {host.Int(1)}, &code);
    EXPECT_EQ(code, nyx::kOk);
    EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kVoid);
    EXPECT_EQ(host.TakeMessages(), "Error (kMoaMmErr_NotImplemented)!\n");
}

INSTANTIATE_TEST_SUITE_P(Selectors, OutOfRange, ::testing::Values(53u, 54u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu));

}  // namespace
