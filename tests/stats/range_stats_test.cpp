// The ten statistics over a range, as pure operations: a table of cases
// with the ranges and values that matter (empty and one-value ranges,
// limits wider than the data, NaN, infinities, zeros, negative values).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "stats/range_stats.h"
#include "stats_compare.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

enum Op { kAM, kGM, kQM, kHM, kVar, kRVar, kADev, kSDev, kMax, kMin, kOps };
const char* const kOpNames[kOps] = {"AM", "GM", "QM", "HM", "Var", "RVar", "ADev", "SDev", "Max", "Min"};
double (*const kOpFns[kOps])(stats::RangeStats*) = {stats::AM,   stats::GM,   stats::QM,   stats::HM,  stats::Var,
                                             stats::RVar, stats::ADev, stats::SDev, stats::Max, stats::Min};

struct Limits {
    bool set;
    uint32_t n, start, endpos;
};
const Limits kNone = {false, 0, 0, 0};

struct Case {
    const char* name;
    std::vector<double> values;
    Limits limits;
    double expected[kOps];  // AM GM QM HM Var RVar ADev SDev Max Min
};

// Runs one operation on a fresh object: limits first, then the data in an
// array with the spare zero slots callers provide.
double RunCase(const Case& c, Op op) {
    stats::RangeStats rs = {};
    if (c.limits.set) stats::SetLimits(&rs, c.limits.n, c.limits.start, c.limits.endpos);
    std::vector<double> buffer(c.values);
    buffer.resize(c.values.size() + kRangeStatsSpare, 0.0);
    stats::SetData(&rs, buffer.data(), static_cast<int32_t>(c.values.size()));
    return kOpFns[op](&rs);
}

const double r53 = std::sqrt(5.0 / 3.0);

const Case kCases[] = {
    {"fourValues", {1, 2, 3, 4}, kNone,
     {2.5, std::pow(24.0, 0.25), std::sqrt(7.5), 1.92, 5.0 / 3.0, r53 / 2.5 * 100.0, 1.0, r53, 4.0, 1.0}},
    {"integersAsDoubles", {-7, 0, 7}, kNone,
     {0.0, 0.0, std::sqrt(98.0 / 3.0), 3.0 / (1.0 / -7.0 + 1.0 / 7.0), 49.0, kInf, 14.0 / 3.0, 7.0, 7.0, -7.0}},
    {"tailRange", {1, 2, 3, 4}, {true, 4, 2, 4},
     {3.5, std::sqrt(12.0), std::sqrt(12.5), 24.0 / 7.0, 0.5, std::sqrt(0.5) / 3.5 * 100.0, 0.5, std::sqrt(0.5), 4.0,
      3.0}},
    {"limitsWiderThanList", {1, 2, 3}, {true, 100, 0, 50},
     {2.0, std::pow(6.0, 1.0 / 3.0), std::sqrt(14.0 / 3.0), 3.0 / (1.0 + 0.5 + 1.0 / 3.0), 1.0, 50.0, 2.0 / 3.0, 1.0,
      3.0, 1.0}},
    // start = end = n = 3; Min reads position 3, the fourth value.
    {"emptyRange", {1, 2, 3, 4, 5}, {true, 3, 5, 8},
     {kNaN, 1.0, kNaN, kNaN, 0.0, kNaN, kNaN, 0.0, 0.0, 4.0}},
    // The same with exactly three values: position 3 is the first spare zero.
    {"emptyRangeAtTheEnd", {1, 2, 3}, {true, 3, 5, 8},
     {kNaN, 1.0, kNaN, kNaN, 0.0, kNaN, kNaN, 0.0, 0.0, 0.0}},
    {"oneValue", {5}, kNone, {5.0, 5.0, 5.0, 5.0, kNaN, kNaN, 0.0, kNaN, 5.0, 5.0}},
    {"oneValueRange", {1, 9, 3}, {true, 3, 1, 2}, {9.0, 9.0, 9.0, 9.0, kNaN, kNaN, 0.0, kNaN, 9.0, 9.0}},
    {"oneNegativeValue", {-8}, kNone, {-8.0, -8.0, 8.0, -8.0, kNaN, kNaN, 0.0, kNaN, 0.0, -8.0}},
    {"negatives", {-3, -1, -2}, kNone,
     {-2.0, kNaN, std::sqrt(14.0 / 3.0), -18.0 / 11.0, 1.0, -50.0, 2.0 / 3.0, 1.0, 0.0, -3.0}},
    {"zeros", {0, 0}, kNone, {0.0, 0.0, 0.0, kInf, 0.0, kNaN, 0.0, 0.0, 0.0, 0.0}},
    {"zeroAmongValues", {1, 0}, kNone,
     {0.5, 0.0, std::sqrt(0.5), 2.0, 0.5, std::sqrt(0.5) / 0.5 * 100.0, 0.5, std::sqrt(0.5), 1.0, 0.0}},
    {"meanZero", {-1, 1}, kNone, {0.0, kNaN, 1.0, kInf, 2.0, kInf, 1.0, std::sqrt(2.0), 1.0, -1.0}},
    {"nanValue", {1, kNaN, 3}, kNone, {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 3.0, 1.0}},
    {"positiveInfinity", {1, kInf}, kNone, {kInf, kInf, kInf, 2.0, kNaN, kNaN, kNaN, kNaN, kInf, 1.0}},
    {"negativeInfinity", {-kInf, 2}, kNone, {-kInf, kInf, kInf, 4.0, kNaN, kNaN, kNaN, kNaN, 2.0, -kInf}},
    // endpos <= start clears the limits: the whole list counts.
    {"equalBoundsClear", {1, 2, 3, 4}, {true, 10, 5, 5},
     {2.5, std::pow(24.0, 0.25), std::sqrt(7.5), 1.92, 5.0 / 3.0, r53 / 2.5 * 100.0, 1.0, r53, 4.0, 1.0}},
    {"reversedBoundsClear", {1, 2, 3, 4}, {true, 10, 5, 2},
     {2.5, std::pow(24.0, 0.25), std::sqrt(7.5), 1.92, 5.0 / 3.0, r53 / 2.5 * 100.0, 1.0, r53, 4.0, 1.0}},
    // A negative start is a huge unsigned one: endpos 5 is below it, so the limits clear.
    {"negativeStartClears", {1, 2, 3, 4}, {true, 10, 0xFFFFFFFFu, 5},
     {2.5, std::pow(24.0, 0.25), std::sqrt(7.5), 1.92, 5.0 / 3.0, r53 / 2.5 * 100.0, 1.0, r53, 4.0, 1.0}},
    // A negative endpos runs the range up to n: positions 2..4 of six values.
    {"negativeEndRunsToN", {9, 9, 1, 2, 3, 9}, {true, 5, 2, 0xFFFFFFFFu},
     {2.0, std::pow(6.0, 1.0 / 3.0), std::sqrt(14.0 / 3.0), 3.0 / (1.0 + 0.5 + 1.0 / 3.0), 1.0, 50.0, 2.0 / 3.0, 1.0,
      3.0, 1.0}},
    // A range beyond the data widens to the whole list.
    {"rangeBeyondData", {2, 4}, {true, 10, 1, 6}, {3.0, std::sqrt(8.0), std::sqrt(10.0), 8.0 / 3.0, 2.0,
                                                   std::sqrt(2.0) / 3.0 * 100.0, 1.0, std::sqrt(2.0), 4.0, 2.0}},
};

class Statistics : public ::testing::TestWithParam<Case> {};

TEST_P(Statistics, EveryOperation) {
    const Case& c = GetParam();
    for (int op = 0; op < kOps; ++op)
        EXPECT_TRUE(SameStatistic(c.expected[op], RunCase(c, static_cast<Op>(op)))) << kOpNames[op];
}

INSTANTIATE_TEST_SUITE_P(Cases, Statistics, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RangeLimits, SetLimitsCapsBothEndsAtN) {
    stats::RangeStats rs = {};
    stats::SetLimits(&rs, 3, 5, 8);
    EXPECT_EQ(rs.start, 3u);
    EXPECT_EQ(rs.end, 3u);
    EXPECT_EQ(rs.length, 0u);
    EXPECT_EQ(rs.limitsSet, 1);
    stats::SetLimits(&rs, 10, 2, 5);
    EXPECT_EQ(rs.start, 2u);
    EXPECT_EQ(rs.end, 5u);
    EXPECT_EQ(rs.length, 3u);
    // Clearing keeps the old bounds; SetData then replaces them.
    stats::SetLimits(&rs, 10, 5, 5);
    EXPECT_EQ(rs.limitsSet, 0);
    EXPECT_EQ(rs.start, 2u);
    EXPECT_EQ(rs.end, 5u);
    double values[4 + kRangeStatsSpare] = {1, 2, 3, 4};
    stats::SetData(&rs, values, 4);
    EXPECT_EQ(rs.start, 0u);
    EXPECT_EQ(rs.end, 4u);
    EXPECT_EQ(rs.length, 4u);
}

TEST(RangeLimits, WidenedRangeStaysForTheNextList) {
    stats::RangeStats rs = {};
    stats::SetLimits(&rs, 100, 0, 50);
    double three[3 + kRangeStatsSpare] = {1, 2, 3};
    stats::SetData(&rs, three, 3);
    EXPECT_DOUBLE_EQ(stats::AM(&rs), 2.0);
    EXPECT_EQ(rs.end, 3u);
    EXPECT_EQ(rs.limitsSet, 1);
    double ten[10 + kRangeStatsSpare] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    stats::SetData(&rs, ten, 10);
    EXPECT_DOUBLE_EQ(stats::AM(&rs), 20.0);  // only the first three values
}

TEST(RangeLimits, NoValuesGiveZero) {
    stats::RangeStats rs = {};
    stats::SetLimits(&rs, 4, 1, 3);
    double none[kRangeStatsSpare] = {};
    stats::SetData(&rs, none, 0);
    for (int op = 0; op < kOps; ++op) EXPECT_EQ(kOpFns[op](&rs), 0.0) << kOpNames[op];
    EXPECT_EQ(rs.start, 1u);  // limits untouched
    EXPECT_EQ(rs.end, 3u);
}

}  // namespace
