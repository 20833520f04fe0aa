// Call of the second edition: selector 0 runs nothing, 1..52 reach their
// handlers, anything above (as an unsigned number) prints the
// not-implemented message and reports success.
#include <gtest/gtest.h>

#include <vector>

#include "failing_new.h"
#include "platform/fake/fake_control.h"
#include "test_host.h"

namespace {

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        x_ = host_.NewInstance();
        ASSERT_EQ(host_.LastCreateCode(), nyx::kOk);
    }
    void TearDown() override {
        host_.DestroyInstance(x_);
        EXPECT_EQ(host_.LiveBlocks(), 0u);
        EXPECT_EQ(host_.LiveValues(), 0u);
        EXPECT_EQ(host_.BadReleases(), 0u);
    }
    testhost::Host host_;
    XtraInstance* x_ = nullptr;
};

TEST_F(Dispatch, SelectorZeroRunsNoHandler) {
    nyx::HostCode code = 1;
    nyx::Value r = host_.CallSelector(x_, 0, {host_.Int(10), host_.Int(2), host_.Int(4)}, &code);
    EXPECT_EQ(code, nyx::kOk);
    EXPECT_EQ(host_.KindOf(r), testhost::Host::Kind::kVoid);
    EXPECT_EQ(host_.TakeMessages(), "");
    // Had selector 0 reached SetLimits, this mean would cover [3, 4] only.
    nyx::Value mean = host_.CallSelector(x_, 2, {host_.List({1, 2, 3, 4, 5})});
    EXPECT_DOUBLE_EQ(host_.AsFloat(mean), 3.0);
    host_.Release(mean);
}

TEST_F(Dispatch, FirstSelectorsReachTheStatistics) {
    nyx::Value one = host_.CallSelector(x_, 1, {host_.Int(4), host_.Int(2), host_.Int(4)});
    EXPECT_EQ(host_.KindOf(one), testhost::Host::Kind::kInt);
    EXPECT_EQ(host_.AsInt(one), 1);
    nyx::Value mean = host_.CallSelector(x_, 2, {host_.List({1, 2, 3, 4})});
    EXPECT_DOUBLE_EQ(host_.AsFloat(mean), 3.5);  // limits of selector 1 applied
    nyx::Value min = host_.CallSelector(x_, 11, {host_.List({9, 8, 7, 6})});
    EXPECT_DOUBLE_EQ(host_.AsFloat(min), 6.0);  // GetMin over positions 2 and 3
    for (nyx::Value* v : {&one, &mean, &min}) host_.Release(*v);
}

TEST_F(Dispatch, LastSelectorClosesTheConnection) {
    fake::AddPort("COM3");
    nyx::Value opened = host_.CallSelector(x_, 34, {host_.Str("COM3"), host_.Int(8192)});
    ASSERT_EQ(host_.AsInt(opened), 1);
    ASSERT_TRUE(fake::Record("COM3").open);
    nyx::HostCode code = 1;
    nyx::Value closed = host_.CallSelector(x_, 52, {}, &code);
    EXPECT_EQ(code, nyx::kOk);
    EXPECT_EQ(host_.AsInt(closed), 1);
    EXPECT_FALSE(fake::Record("COM3").open);
    host_.Release(opened);
    host_.Release(closed);
}

// A handler whose working memory cannot be had: the failure comes back as
// a host code, never as an exception through the host's call.
TEST_F(Dispatch, AllocationFailureInsideAHandlerIsOutOfMemory) {
    constexpr int32_t kItems = 100003;  // EvaluateNyxList copies them into kItems ints
    nyx::Value list = host_.IntList(std::vector<int32_t>(kItems, 7));
    nyx::HostCode code = 0;
    nyx::Value r = host_.Void();
    failing_new::Arm(kItems * sizeof(int32_t));
    EXPECT_NO_THROW(r = host_.CallSelector(x_, 43, {list, host_.Int(1)}, &code));
    failing_new::Disarm();
    EXPECT_EQ(failing_new::Refused(), 1);
    EXPECT_EQ(code, nyx::kErrOutOfMemory);
    host_.Release(r);
}

class OutOfRange : public Dispatch, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(OutOfRange, PrintsNotImplementedAndSucceeds) {
    nyx::HostCode code = 1;
    nyx::Value r = host_.CallSelector(x_, GetParam(), {host_.Int(1)}, &code);
    EXPECT_EQ(code, nyx::kOk);
    EXPECT_EQ(host_.KindOf(r), testhost::Host::Kind::kVoid);
    EXPECT_EQ(host_.TakeMessages(), "Error (kMoaMmErr_NotImplemented)!\n");
}

INSTANTIATE_TEST_SUITE_P(Selectors, OutOfRange, ::testing::Values(53u, 54u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu));

}  // namespace
