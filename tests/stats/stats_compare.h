// Comparison of statistics results: NaN equals NaN, infinities must match
// exactly, finite values within a few units in the last place.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

inline ::testing::AssertionResult SameStatistic(double expected, double actual) {
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    if (std::isinf(expected) || std::isinf(actual) || std::isnan(expected) || std::isnan(actual)) {
        if (expected == actual) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
    }
    const double tolerance = 4 * std::numeric_limits<double>::epsilon() * std::fmax(1.0, std::fabs(expected));
    if (std::fabs(expected - actual) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}
