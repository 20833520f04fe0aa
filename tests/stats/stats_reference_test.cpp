// Randomized comparison of the Lingo methods with a reference model written
// here from the definitions: a sequence of SetLimits calls and statistics on
// random lists, so the limits carried between calls are exercised too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "stats/handlers.h"
#include "stats_compare.h"
#include "test_host.h"

namespace {

// The reference: a range [lo, hi) with a flag, over a vector padded with
// ten zeros.
struct Reference {
    uint32_t lo = 0, hi = 0;
    bool fixed = false;

    void Limit(uint32_t n, uint32_t a, uint32_t b) {
        if (b <= a) {
            fixed = false;
            return;
        }
        lo = std::min(a, n);
        hi = std::min(b, n);
        fixed = true;
    }

    std::vector<double> Range(const std::vector<double>& v) {
        if (!fixed) {
            lo = 0;
            hi = static_cast<uint32_t>(v.size());
        }
        if (hi > v.size() || hi < lo) Limit(static_cast<uint32_t>(v.size()), 0, static_cast<uint32_t>(v.size()));
        return std::vector<double>(v.begin() + lo, v.begin() + hi);
    }

    double Stat(int op, const std::vector<double>& v) {
        if (v.empty()) return 0.0;
        const std::vector<double> r = Range(v);
        const double L = static_cast<double>(r.size());
        double mean = 0.0;
        for (double x : r) mean += x;
        mean /= L;
        double var = 0.0;
        for (double x : r) var += (x - mean) * (x - mean);
        var /= static_cast<double>(static_cast<uint32_t>(r.size() - 1));
        switch (op) {
            case 0: return mean;
            case 1: {
                double p = 1.0;
                for (double x : r) p *= x;
                return std::pow(p, 1.0 / L);
            }
            case 2: {
                double q = 0.0;
                for (double x : r) q += x * x;
                return std::sqrt(q / L);
            }
            case 3: {
                double h = 0.0;
                for (double x : r)
                    if (x != 0.0) h += 1.0 / x;
                return L / h;
            }
            case 4: return var;
            case 5: return std::sqrt(var) / mean * 100.0;
            case 6: {
                double a = 0.0;
                for (double x : r) a += std::fabs(x - mean);
                return a / L;
            }
            case 7: return std::sqrt(var);
            case 8: {
                double m = 0.0;
                for (double x : r) m = x > m ? x : m;
                return m;
            }
            default: {
                // Position lo may be the first zero after the values.
                double m = lo < v.size() ? v[lo] : 0.0;
                for (double x : r) m = x < m ? x : m;
                return m;
            }
        }
    }
};

TEST(StatsReference, RandomSequencesAgree) {
    testhost::Host host;
    host::XtraInstance* x = host.NewInstance();
    ASSERT_EQ(host.LastCreateCode(), nyx::kOk);
    const host::LingoHandler handlers[10] = {stats::DoAM,   stats::DoGM,  stats::DoQM,  stats::DoHM,   stats::DoVar,
                                       stats::DoRVar, stats::DoADev, stats::DoSDev, stats::GetMax, stats::GetMin};
    Reference ref;
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int32_t> bound(-3, 24);
    std::uniform_int_distribution<int> size(0, 16);
    std::uniform_real_distribution<double> value(-50.0, 50.0);

    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        if (pick(rng) < 25) {
            const int32_t n = bound(rng), a = bound(rng), b = bound(rng);
            nyx::Value r = host.Call(stats::SetLimits, x, {host.Int(n), host.Int(a), host.Int(b)});
            ASSERT_EQ(host.AsInt(r), 1);
            host.Release(r);
            if (n != 0) ref.Limit(static_cast<uint32_t>(n), static_cast<uint32_t>(a), static_cast<uint32_t>(b));
            continue;
        }
        std::vector<double> v(static_cast<size_t>(size(rng)));
        for (double& d : v) {
            const int kind = pick(rng);
            d = kind < 10 ? 0.0 : kind < 40 ? std::round(value(rng)) : value(rng);
        }
        const int op = pick(rng) % 10;
        nyx::Value r = host.Call(handlers[op], x, {host.FloatList(v)});
        const double expected = ref.Stat(op, v);
        ASSERT_TRUE(SameStatistic(expected, host.AsFloat(r))) << "operation " << op << ", " << v.size() << " values";
        host.Release(r);
    }
    host.DestroyInstance(x);
    EXPECT_EQ(host.LiveValues(), 0u);
}

}  // namespace
