#include "stats/range_stats.h"

#include <cmath>

namespace stats {
namespace {

// Widens a range that does not fit the attached values to the whole array.
// False when there are no values at all (the statistic is then 0.0).
bool CheckRange(RangeStats* rs) {
    if (rs->count <= 0 || !rs->data) return false;
    const uint32_t count = static_cast<uint32_t>(rs->count);
    if (rs->end > count || rs->end < rs->start) SetLimits(rs, count, 0, count);
    return true;
}

double Length(const RangeStats* rs) { return static_cast<double>(rs->length); }

}  // namespace

void SetLimits(RangeStats* rs, uint32_t n, uint32_t start, uint32_t endpos) {
    if (endpos <= start) {
        rs->limitsSet = 0;  // the old bounds stay; SetData replaces them
        return;
    }
    rs->start = start < n ? start : n;
    rs->end = endpos <= n ? endpos : n;
    rs->length = rs->end - rs->start;
    rs->limitsSet = 1;
}

void SetData(RangeStats* rs, const double* values, int32_t count) {
    rs->data = values;
    rs->count = count;
    if (!rs->limitsSet) {
        rs->start = 0;
        rs->end = static_cast<uint32_t>(count);
        rs->length = static_cast<uint32_t>(count);
    }
}

double AM(RangeStats* rs) {
    if (!CheckRange(rs)) return 0.0;
    double sum = 0.0;
    for (uint32_t i = rs->start; i < rs->end; ++i) sum += rs->data[i];
    return sum / Length(rs);
}

double GM(RangeStats* rs) {
    if (!CheckRange(rs)) return 0.0;
    double product = 1.0;
    for (uint32_t i = rs->start; i < rs->end; ++i) product *= rs->data[i];
    return std::pow(product, 1.0 / Length(rs));
}

double QM(RangeStats* rs) {
    if (!CheckRange(rs)) return 0.0;
    double sum = 0.0;
    for (uint32_t i = rs->start; i < rs->end; ++i) sum += rs->data[i] * rs->data[i];
    return std::sqrt(sum / Length(rs));
}

double HM(RangeStats* rs) {
    if (!CheckRange(rs)) return 0.0;
    double sum = 0.0;
    for (uint32_t i = rs->start; i < rs->end; ++i)
        if (rs->data[i] != 0.0) sum += 1.0 / rs->data[i];
    return Length(rs) / sum;
}

double Var(RangeStats* rs) {
    if (!CheckRange(rs)) return 0.0;
    const double mean = AM(rs);
    double sum = 0.0;
    for (uint32_t i = rs->start; i < rs->end; ++i) {
        const double d = rs->data[i] - mean;
        sum += d * d;
    }
    // length - 1 wraps to 4294967295 for an empty range: the result is 0.0.
    const uint32_t divisor = rs->length - 1u;
    return sum / static_cast<double>(divisor);
}

double RVar(RangeStats* rs) {
    if (!CheckRange(rs)) return 0.0;
    const double sdev = SDev(rs);
    return sdev / AM(rs) * 100.0;
}

double ADev(RangeStats* rs) {
    if (!CheckRange(rs)) return 0.0;
    const double mean = AM(rs);
    double sum = 0.0;
    for (uint32_t i = rs->start; i < rs->end; ++i) sum += std::fabs(rs->data[i] - mean);
    return sum / Length(rs);
}

double SDev(RangeStats* rs) {
    if (!CheckRange(rs)) return 0.0;
    return std::sqrt(Var(rs));
}

double Max(RangeStats* rs) {
    if (!CheckRange(rs)) return 0.0;
    double largest = 0.0;
    for (uint32_t i = rs->start; i < rs->end; ++i)
        if (rs->data[i] > largest) largest = rs->data[i];
    return largest;
}

double Min(RangeStats* rs) {
    if (!CheckRange(rs)) return 0.0;
    // start <= count here, and the array has spare zero slots after count,
    // so this read stays inside it even for a range that is empty at its end.
    double smallest = rs->data[rs->start];
    for (uint32_t i = rs->start + 1; i < rs->end; ++i)
        if (rs->data[i] < smallest) smallest = rs->data[i];
    return smallest;
}

}  // namespace stats
