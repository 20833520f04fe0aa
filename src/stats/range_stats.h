// RangeStats: the statistics range of one instance and the ten statistics
// over it. Pure code over a borrowed array of doubles; no host values.
//
// Usage:
//   RangeStats rs = {};                  // no values, no limits
//   SetLimits(&rs, n, start, endpos);    // optional sub-range [start, endpos), capped at n
//   SetData(&rs, values, count);         // values must have count + 10 readable slots
//   double mean = AM(&rs);
//
// Positions count from 0; `end` is exclusive. Every statistic first checks
// the range against `count` and widens it to the whole array (limitsSet = 1)
// when it does not fit. Degenerate ranges follow IEEE rules (NaN, infinity).
// The ten slots after `count` keep Min's read of position `start` inside the
// array when the range is empty at its end; callers zero them.
#pragma once

#include <cstdint>

// Extra zero slots every caller allocates after the values.
constexpr int32_t kRangeStatsSpare = 10;

namespace host {
struct XtraInstance;
}

namespace stats {

struct RangeStats {
    const double* data;  // borrowed for one statistics call
    int32_t count;       // values at data
    uint32_t start;      // first position of the range, inclusive
    uint32_t end;        // position after the last one
    uint32_t length;     // end - start
    uint8_t limitsSet;   // 1 while chosen limits are in force
};

// The one creator of an instance's record: zero-filled (no values, no
// limits) in a block of the host allocator, or null when it refuses.
RangeStats* NewRangeStats(host::XtraInstance* self);

void SetLimits(RangeStats* rs, uint32_t n, uint32_t start, uint32_t endpos);
void SetData(RangeStats* rs, const double* values, int32_t count);

double AM(RangeStats* rs);    // arithmetic mean
double GM(RangeStats* rs);    // geometric mean: pow(product, 1/L)
double QM(RangeStats* rs);    // quadratic mean
double HM(RangeStats* rs);    // harmonic mean; zeros skipped in the sum, counted in L
double Var(RangeStats* rs);   // empirical variance, divisor L - 1 (unsigned 32-bit)
double RVar(RangeStats* rs);  // SDev / AM * 100
double ADev(RangeStats* rs);  // mean absolute deviation from AM
double SDev(RangeStats* rs);  // sqrt(Var)
double Max(RangeStats* rs);   // largest value, or 0.0 when all are below it
double Min(RangeStats* rs);   // smallest value, starting from position start

}  // namespace stats
