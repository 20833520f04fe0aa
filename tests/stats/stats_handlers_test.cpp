// The eleven Lingo methods on the in-process host: argument reading, the
// conversion of list items, limits kept between calls, big lists, and no
// leaked values or host blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stats/handlers.h"
#include "stats/range_stats.h"
#include "stats_compare.h"
#include "host_fixture.h"

namespace {

class StatsHandlers : public testhost::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        ASSERT_EQ(host.LastCreateCode(), nyx::kOk);
    }
    // Calls a statistic and returns its float result (checking its type).
    double Stat(host::LingoHandler h, nyx::Value list) {
        nyx::HostCode code = 1;
        const double d = CallFloat(h, {list}, &code);
        EXPECT_EQ(code, nyx::kOk);
        return d;
    }
    int32_t Limits(int32_t n, int32_t start, int32_t endpos) {
        return CallInt(stats::SetLimits, {host.Int(n), host.Int(start), host.Int(endpos)});
    }
};

TEST_F(StatsHandlers, TenMethodsOnOneList) {
    struct {
        host::LingoHandler handler;
        double expected;
    } cases[] = {
        {stats::DoAM, 2.5},
        {stats::DoGM, std::pow(24.0, 0.25)},
        {stats::DoQM, std::sqrt(7.5)},
        {stats::DoHM, 1.92},
        {stats::DoVar, 5.0 / 3.0},
        {stats::DoRVar, std::sqrt(5.0 / 3.0) / 2.5 * 100.0},
        {stats::DoADev, 1.0},
        {stats::DoSDev, std::sqrt(5.0 / 3.0)},
        {stats::GetMax, 4.0},
        {stats::GetMin, 1.0},
    };
    for (const auto& c : cases) EXPECT_TRUE(SameStatistic(c.expected, Stat(c.handler, host.List({1, 2, 3, 4}))));
}

TEST_F(StatsHandlers, IntegersFloatsAndOtherItems) {
    EXPECT_DOUBLE_EQ(Stat(stats::DoAM, host.List({1, 2.5, 3})), 6.5 / 3.0);
    // Strings and nested lists read as 0.0 but still count.
    EXPECT_DOUBLE_EQ(Stat(stats::DoAM, host.List({1, "abc", std::vector<testhost::Item>{5, 6}, 3})), 1.0);
    EXPECT_DOUBLE_EQ(Stat(stats::GetMin, host.List({4, "x", 2})), 0.0);
}

TEST_F(StatsHandlers, EmptyOrNonListGivesZeroAndKeepsTheLimits) {
    ASSERT_EQ(Limits(4, 2, 4), 1);
    EXPECT_EQ(Stat(stats::DoAM, host.List({})), 0.0);
    EXPECT_EQ(Stat(stats::DoHM, host.Int(7)), 0.0);
    EXPECT_EQ(Stat(stats::GetMax, host.Void()), 0.0);
    EXPECT_EQ(x->rangeStats->limitsSet, 1);
    EXPECT_DOUBLE_EQ(Stat(stats::DoAM, host.List({1, 2, 3, 4})), 3.5);
}

TEST_F(StatsHandlers, SetLimitsAlwaysAnswersOneAndIgnoresZeroN) {
    ASSERT_EQ(Limits(4, 2, 4), 1);
    EXPECT_EQ(Limits(0, 0, 1), 1);  // n = 0: nothing changes
    EXPECT_DOUBLE_EQ(Stat(stats::DoAM, host.List({1, 2, 3, 4})), 3.5);
    EXPECT_EQ(Limits(10, 5, 5), 1);  // clears
    EXPECT_DOUBLE_EQ(Stat(stats::DoAM, host.List({1, 2, 3, 4})), 2.5);
    EXPECT_EQ(Limits(10, -1, 5), 1);  // negative start: clears too
    EXPECT_DOUBLE_EQ(Stat(stats::DoAM, host.List({1, 2, 3, 4})), 2.5);
    EXPECT_EQ(Limits(5, 2, -1), 1);  // negative end: up to n
    EXPECT_DOUBLE_EQ(Stat(stats::DoAM, host.List({9, 9, 1, 2, 3, 9})), 2.0);
}

TEST_F(StatsHandlers, LimitsWiderThanTheListStayAsTheWholeOfIt) {
    ASSERT_EQ(Limits(100, 0, 50), 1);
    EXPECT_DOUBLE_EQ(Stat(stats::DoAM, host.List({1, 2, 3})), 2.0);
    EXPECT_DOUBLE_EQ(Stat(stats::DoAM, host.List({10, 20, 30, 40, 50, 60, 70, 80, 90, 100})), 20.0);
}

TEST_F(StatsHandlers, AMillionNumbersWithoutHostMemory) {
    const int32_t n = 1000000;
    std::vector<double> values(n);
    for (int32_t i = 0; i < n; ++i) values[i] = static_cast<double>(i % 1000) - 250.0;
    const uint64_t allocations = host.Allocations();
    EXPECT_DOUBLE_EQ(Stat(stats::DoAM, host.FloatList(values)), 249.5);
    EXPECT_DOUBLE_EQ(Stat(stats::GetMax, host.FloatList(values)), 749.0);
    EXPECT_DOUBLE_EQ(Stat(stats::GetMin, host.FloatList(values)), -250.0);
    EXPECT_EQ(host.Allocations(), allocations);  // buffers come from the standard allocator
}

TEST(StatsHandlersWithoutRecords, FailedCreateStillAnswers) {
    testhost::Host host;
    host.FailAllocation(2);  // the RangeStats record
    host::XtraInstance* x = host.NewInstance();
    ASSERT_EQ(x->rangeStats, nullptr);
    // The services were never acquired either: nothing can be stored, and
    // nothing may crash.
    nyx::Value r = host.Call(stats::DoAM, x, {host.List({1, 2})});
    EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kVoid);
    host.DestroyInstance(x);
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

}  // namespace
