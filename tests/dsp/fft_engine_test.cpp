// FftEngine against a plain transcription of its butterflies (bit for bit,
// on every path), against a slow DFT in long double that uses the engine's
// own 2*pi constant, the transform identities, argument checks and table
// reuse.
#include "dsp/fft_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <random>
#include <vector>

namespace {

struct Complex {
    std::vector<double> re, im;
};

const long double kEngineTwoPi = 6.283185307L;

// Plain DFT in long double with the engine's 2*pi:
//   X[k] = sum x[t] e^(-i 2pi' (k t mod n) / n).
// Because 2pi' is not 2pi, its kernel is not exactly periodic, and a radix-2
// engine (which gets half its twiddles by exact sign changes) differs from
// it by up to about 4e-10 of the spectrum's size.
Complex SlowDft(const Complex& x, long double twoPi = kEngineTwoPi) {
    const size_t n = x.re.size();
    Complex out{std::vector<double>(n), std::vector<double>(n)};
    for (size_t k = 0; k < n; ++k) {
        long double sr = 0, si = 0;
        for (size_t t = 0; t < n; ++t) {
            const long double a = twoPi * static_cast<long double>((k * t) % n) / n;
            const long double c = std::cos(a), s = std::sin(a);
            sr += x.re[t] * c + x.im[t] * s;
            si += x.im[t] * c - x.re[t] * s;
        }
        out.re[k] = static_cast<double>(sr);
        out.im[k] = static_cast<double>(si);
    }
    return out;
}

// DFT in long double whose kernel places 2pi' where a radix-2 split does:
// X[k] = sum_t x[t] K(k, t), where K is the product over the sizes
// N = n, n/2, .. 2 of the factor of t's current low bit: 1 for an even
// index, and for an odd one e^(-i 2pi' (k mod N/2) / N), negated when
// (k mod N) >= N/2; then t = t / 2 for the next size. With the exact 2pi this
// is the plain DFT; with 2pi' it is the transform the engine should compute,
// up to double rounding. O(n^2 log n), no butterflies.
Complex SlowSplitKernelDft(const Complex& x) {
    const size_t n = x.re.size();
    // twiddle[N][j] = e^(-i 2pi' j / N), j < N/2, for every size N.
    std::vector<std::vector<std::pair<long double, long double>>> twiddle(n + 1);
    for (size_t N = 2; N <= n; N *= 2) {
        for (size_t j = 0; j < N / 2; ++j) {
            const long double a = kEngineTwoPi * static_cast<long double>(j * (n / N)) / n;
            twiddle[N].push_back({std::cos(a), -std::sin(a)});
        }
    }
    Complex out{std::vector<double>(n), std::vector<double>(n)};
    for (size_t k = 0; k < n; ++k) {
        long double sr = 0, si = 0;
        for (size_t t = 0; t < n; ++t) {
            long double kr = 1, ki = 0;
            size_t tt = t;
            for (size_t N = n; N >= 2; N /= 2, tt /= 2) {
                if ((tt & 1) == 0) continue;
                const size_t kN = k % N;
                std::pair<long double, long double> w = twiddle[N][kN % (N / 2)];
                if (kN >= N / 2) w = {-w.first, -w.second};
                const long double r = kr * w.first - ki * w.second;
                ki = kr * w.second + ki * w.first;
                kr = r;
            }
            sr += x.re[t] * kr - x.im[t] * ki;
            si += x.re[t] * ki + x.im[t] * kr;
        }
        out.re[k] = static_cast<double>(sr);
        out.im[k] = static_cast<double>(si);
    }
    return out;
}

Complex Random(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Complex x{std::vector<double>(n), std::vector<double>(n)};
    for (size_t i = 0; i < n; ++i) {
        x.re[i] = u(gen);
        x.im[i] = u(gen);
    }
    return x;
}

Complex Apply(dsp::FftEngine& e, Complex x, int32_t m) {
    e.Transform(static_cast<int32_t>(x.re.size()), m, x.re.data(), x.im.data());
    return x;
}

// sqrt(sum |a-b|^2) / sqrt(sum |b|^2)
double RelativeRms(const Complex& a, const Complex& b) {
    long double num = 0, den = 0;
    for (size_t i = 0; i < a.re.size(); ++i) {
        const long double dr = a.re[i] - b.re[i], di = a.im[i] - b.im[i];
        num += dr * dr + di * di;
        den += static_cast<long double>(b.re[i]) * b.re[i] + static_cast<long double>(b.im[i]) * b.im[i];
    }
    return static_cast<double>(std::sqrt(num / den));
}

// The transform as first written down, plainly: stage after stage, every
// butterfly's twiddle from its m-step bit reversal (the table of m*n/2
// twiddles it was first written with, made on the fly: a long length's
// table would not fit a 32-bit process), the reordering by exchanges after
// an index test per point. Slow, but obviously the prescribed arithmetic;
// the engine must match it bit for bit.
struct PlainTransform {
    int32_t n, m;
    int32_t ReverseBits(int32_t x) const {
        int32_t result = 0;
        for (int32_t i = 0; i < m; ++i) {
            result = 2 * result + (x - 2 * (x / 2));
            x = x / 2;
        }
        return result;
    }
    void Run(double* re, double* im) const {
        int32_t half = n / 2, shift = m - 1;
        for (int32_t s = 1; s <= m; ++s) {
            int32_t start = 0;
            int32_t lastP = -1;
            double c = 0, sn = 0;
            do {
                for (int32_t k = 1; k <= half; ++k) {
                    const int32_t p = ReverseBits(start / (1 << shift));
                    if (p != lastP) {  // the same angle gives the same value: made once per group
                        const double angle = p * 6.283185307 / n;
                        c = std::cos(angle);
                        sn = std::sin(angle);
                        lastP = p;
                    }
                    const int32_t lo = start + half;
                    const double tr = c * re[lo] + sn * im[lo];
                    const double ti = c * im[lo] - sn * re[lo];
                    re[lo] = re[start] - tr;
                    im[lo] = im[start] - ti;
                    re[start] = re[start] + tr;
                    im[start] = im[start] + ti;
                    ++start;
                }
                start += half;
            } while (start < n);
            --shift;
            half /= 2;
        }
        for (int32_t k = 0; k < n; ++k) {
            const int32_t r = ReverseBits(k);
            if (r > k) {
                std::swap(re[k], re[r]);
                std::swap(im[k], im[r]);
            }
        }
    }
};

std::vector<dsp::FftPath> SupportedPaths() {
    std::vector<dsp::FftPath> paths;
    for (dsp::FftPath p : {dsp::FftPath::kScalar, dsp::FftPath::kSse2, dsp::FftPath::kAvx})
        if (dsp::FftEngine::PathSupported(p)) paths.push_back(p);
    return paths;
}

const char* PathName(dsp::FftPath p) { return p == dsp::FftPath::kAvx ? "avx" : p == dsp::FftPath::kSse2 ? "sse2" : "scalar"; }

// Every path, every power of two up to 2^20, random complex input (and a
// real one, as DoFFT feeds it): the engine's output is the plain
// transcription's, byte for byte. The lengths cover the short ones run stage
// by stage, the long ones run block by block depth first, and both ways of
// reordering (the exchange list, and tiles from kTileStages on). One engine
// per path serves all lengths, longest first, so the shorter ones run on
// tables built for 2^20; a second engine goes shortest first and grows its
// tables at each length.
TEST(FftEngine, EveryPathIsBitIdenticalToThePlainTransform) {
    const std::vector<dsp::FftPath> paths = SupportedPaths();
    std::printf("paths tested:");
    for (dsp::FftPath p : paths) std::printf(" %s", PathName(p));
    std::printf("\n");
    // What this build is expected to offer: SSE2 on every x86 target, AVX
    // where the processor has it.
#if defined(__SSE2__)
    EXPECT_TRUE(dsp::FftEngine::PathSupported(dsp::FftPath::kSse2));
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    EXPECT_EQ(dsp::FftEngine::PathSupported(dsp::FftPath::kAvx), __builtin_cpu_supports("avx") != 0);
#endif
    std::vector<Complex> inputs, expected;
    static_assert(dsp::FftEngine::kTileStages < 20, "both reorderings are tested");
    for (int32_t m = 0; m <= 20; ++m) {
        const size_t n = size_t{1} << m;
        for (int real = 0; real < 2; ++real) {
            Complex x = Random(n, 4000u + static_cast<uint32_t>(2 * m + real));
            if (real) std::fill(x.im.begin(), x.im.end(), 0.0);
            Complex want = x;
            PlainTransform{static_cast<int32_t>(n), m}.Run(want.re.data(), want.im.data());
            inputs.push_back(std::move(x));
            expected.push_back(std::move(want));
        }
    }
    for (dsp::FftPath path : paths) {
        dsp::FftEngine longestFirst, shortestFirst;
        longestFirst.path = path;
        shortestFirst.path = path;
        for (size_t i = 0; i < inputs.size(); ++i) {
            const size_t down = inputs.size() - 1 - i;
            for (auto [engine, c] : {std::pair<dsp::FftEngine*, size_t>{&longestFirst, down}, {&shortestFirst, i}}) {
                const int32_t m = static_cast<int32_t>(c / 2);
                const size_t n = inputs[c].re.size();
                const Complex got = Apply(*engine, inputs[c], m);
                ASSERT_EQ(engine->error, 0) << PathName(path) << " n=" << n;
                ASSERT_EQ(0, std::memcmp(got.re.data(), expected[c].re.data(), n * sizeof(double)))
                    << PathName(path) << " re, n=" << n << (c % 2 ? " real input" : "");
                ASSERT_EQ(0, std::memcmp(got.im.data(), expected[c].im.data(), n * sizeof(double)))
                    << PathName(path) << " im, n=" << n << (c % 2 ? " real input" : "");
            }
        }
    }
}

// The engine picks the widest path by itself, and a path the processor
// lacks is never run (it falls back rather than fault).
TEST(FftEngine, NewEngineTakesTheBestPath) {
    dsp::FftEngine engine;
    EXPECT_EQ(engine.path, dsp::FftEngine::BestPath());
    EXPECT_TRUE(dsp::FftEngine::PathSupported(engine.path));
    EXPECT_EQ(engine.path, SupportedPaths().back());
}

TEST(FftEngine, MatchesSlowDftsForEveryPowerOfTwoUpTo4096) {
    dsp::FftEngine engine;
    for (int32_t m = 0; m <= 12; ++m) {
        const size_t n = size_t{1} << m;
        const Complex x = Random(n, 1234u + static_cast<uint32_t>(m));
        const Complex got = Apply(engine, x, m);
        ASSERT_EQ(engine.error, 0) << "n=" << n;
        // Against the plain DFT: only the 2pi' placement differs.
        EXPECT_LT(RelativeRms(got, SlowDft(x)), 5e-10) << "n=" << n;
        // Against the same kernel: double rounding, growing like log2(n).
        EXPECT_LT(RelativeRms(got, SlowSplitKernelDft(x)), 4e-16 * (m + 1)) << "n=" << n;
    }
}

// Given the full 2*pi (as the tools' measures do), the kernel is periodic and
// the engine is the plain DFT up to double rounding, not 4e-10 away from it.
TEST(FftEngine, WithTheFullTwoPiItIsThePlainDft) {
    const long double twoPi = 6.283185307179586476925L;
    dsp::FftEngine engine(static_cast<double>(twoPi));
    for (int32_t m = 0; m <= 12; ++m) {
        const size_t n = size_t{1} << m;
        const Complex x = Random(n, 99u + static_cast<uint32_t>(m));
        const Complex got = Apply(engine, x, m);
        ASSERT_EQ(engine.error, 0) << "n=" << n;
        EXPECT_LT(RelativeRms(got, SlowDft(x, twoPi)), 4e-16 * (m + 1)) << "n=" << n;
    }
}

TEST(FftEngine, OnePointIsTheIdentityAndTwoPointsAreSumAndDifference) {
    dsp::FftEngine engine;
    double re1[1] = {3.5}, im1[1] = {-2.0};
    engine.Transform(1, 0, re1, im1);
    EXPECT_EQ(engine.error, 0);
    EXPECT_EQ(re1[0], 3.5);
    EXPECT_EQ(im1[0], -2.0);

    double re2[2] = {3.0, 5.0}, im2[2] = {1.0, -1.0};
    engine.Transform(2, 1, re2, im2);
    EXPECT_EQ(engine.error, 0);
    EXPECT_EQ(re2[0], 8.0);
    EXPECT_EQ(im2[0], 0.0);
    EXPECT_EQ(re2[1], -2.0);
    EXPECT_EQ(im2[1], 2.0);
}

TEST(FftEngine, ImpulseGivesOneInEveryBin) {
    dsp::FftEngine engine;
    for (int32_t m : {3, 7, 10}) {
        const int32_t n = 1 << m;
        Complex x{std::vector<double>(n), std::vector<double>(n)};
        x.re[0] = 1.0;
        const Complex X = Apply(engine, x, m);
        for (int32_t k = 0; k < n; ++k) {
            EXPECT_EQ(X.re[k], 1.0) << "n=" << n << " k=" << k;
            EXPECT_EQ(X.im[k], 0.0) << "n=" << n << " k=" << k;
        }
    }
}

TEST(FftEngine, ConstantGoesToBinZero) {
    dsp::FftEngine engine;
    const int32_t m = 8, n = 256;
    const double c = 0.75;
    Complex x{std::vector<double>(n, c), std::vector<double>(n, 0.0)};
    const Complex X = Apply(engine, x, m);
    EXPECT_DOUBLE_EQ(X.re[0], n * c);
    EXPECT_EQ(X.im[0], 0.0);
    for (int32_t k = 1; k < n; ++k) EXPECT_LT(std::hypot(X.re[k], X.im[k]), 1e-12) << k;
}

TEST(FftEngine, CosineLandsInBinQAndItsMirror) {
    dsp::FftEngine engine;
    const int32_t m = 7, n = 128;
    const double amp = 2.5;
    for (int32_t q : {1, 5, 13, 63}) {
        Complex x{std::vector<double>(n), std::vector<double>(n, 0.0)};
        const double pi = std::acos(-1.0);
        for (int32_t t = 0; t < n; ++t) x.re[t] = amp * std::cos(2 * pi * q * t / n);
        const Complex X = Apply(engine, x, m);
        // The engine's 2pi' leaks about 1e-10 of the peak into other bins.
        const double peak = n * amp / 2, tolerance = 1e-9 * peak;
        EXPECT_NEAR(std::hypot(X.re[q], X.im[q]), peak, tolerance) << q;
        EXPECT_NEAR(std::hypot(X.re[n - q], X.im[n - q]), peak, tolerance) << q;
        for (int32_t k = 0; k < n; ++k) {
            if (k == q || k == n - q) continue;
            EXPECT_LT(std::hypot(X.re[k], X.im[k]), tolerance) << "q=" << q << " k=" << k;
        }
    }
}

TEST(FftEngine, RealInputGivesConjugateSymmetricSpectrum) {
    dsp::FftEngine engine;
    const int32_t m = 9, n = 512;
    Complex x = Random(n, 99);
    std::fill(x.im.begin(), x.im.end(), 0.0);
    const Complex X = Apply(engine, x, m);
    // Bins k and n-k see the 2pi' error differently: allow 1e-9 of the
    // spectrum's typical size sqrt(n).
    const double tolerance = 1e-9 * std::sqrt(static_cast<double>(n));
    EXPECT_LT(std::fabs(X.im[0]), 1e-12);
    EXPECT_LT(std::fabs(X.im[n / 2]), 1e-12);
    for (int32_t k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(X.im[n - k], -X.im[k], tolerance) << k;
        EXPECT_NEAR(X.re[n - k], X.re[k], tolerance) << k;
    }
}

TEST(FftEngine, ReverseBitsReversesTheLowMBits) {
    dsp::FftEngine engine;
    engine.m = 3;
    const int32_t want3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(engine.ReverseBits(x), want3[x]) << x;
    engine.m = 10;
    EXPECT_EQ(engine.ReverseBits(1), 512);
    EXPECT_EQ(engine.ReverseBits(0x2AA), 0x155);
    engine.m = 0;
    EXPECT_EQ(engine.ReverseBits(5), 0);
}

TEST(FftEngine, TablesAreMadeOnFirstUseAndGrowOnlyForLongerLengths) {
    dsp::FftEngine engine;
    EXPECT_EQ(engine.error, 0);
    EXPECT_EQ(engine.n, 0);
    EXPECT_EQ(engine.m, 0);
    EXPECT_EQ(engine.tableCount, 0);
    double re[8] = {1, 2, 3, 4, 5, 6, 7, 8}, im[8] = {};
    engine.Transform(8, 3, re, im);
    ASSERT_EQ(engine.error, 0);
    // n/2 twiddles in group order: angle p * 2pi' / 8 with p = 0, 2, 1, 3.
    ASSERT_EQ(engine.tableCount, 4);
    const int32_t p[4] = {0, 2, 1, 3};
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(engine.cosTable[g], std::cos(p[g] * dsp::FftEngine::kTwoPi / 8)) << g;
        EXPECT_EQ(engine.sinTable[g], std::sin(p[g] * dsp::FftEngine::kTwoPi / 8)) << g;
    }
    const int32_t rev[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(engine.bitReversal[k], rev[k]) << k;
    double r4[4] = {1, 0, 0, 0}, i4[4] = {};
    engine.Transform(4, 2, r4, i4);
    EXPECT_EQ(engine.tableCount, 4);  // the tables of 8 serve 4
    std::vector<double> r16(16, 0.0), i16(16, 0.0);
    engine.Transform(16, 4, r16.data(), i16.data());
    EXPECT_EQ(engine.tableCount, 8);
}

struct BadShape {
    int32_t n, m;
};

class FftEngineBadShape : public ::testing::TestWithParam<BadShape> {};

// Shapes that are not n = 2^m, or too large to count, end at once with error
// set and the caller's arrays untouched; the next good transform works.
TEST_P(FftEngineBadShape, SetsErrorAndLeavesArraysAlone) {
    const BadShape shape = GetParam();
    dsp::FftEngine engine;
    std::vector<double> re(64, 7.0), im(64, -7.0);
    engine.Transform(shape.n, shape.m, re.data(), im.data());
    EXPECT_EQ(engine.error, 1);
    for (size_t i = 0; i < re.size(); ++i) {
        ASSERT_EQ(re[i], 7.0) << i;
        ASSERT_EQ(im[i], -7.0) << i;
    }
    double r2[2] = {1.0, 2.0}, i2[2] = {0.0, 0.0};
    engine.Transform(2, 1, r2, i2);
    EXPECT_EQ(engine.error, 0);
    EXPECT_EQ(r2[0], 3.0);
    EXPECT_EQ(r2[1], -1.0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FftEngineBadShape,
                         ::testing::Values(BadShape{64, 5},         // n above 2^m
                                           BadShape{8, 4},          // n below 2^m: half would reach 0
                                           BadShape{6, 2},          // not a power of two
                                           BadShape{0, 0}, BadShape{-8, 3}, BadShape{1, -1},
                                           BadShape{INT32_MIN, 31},
                                           // m*n + 5 does not fit 32 bits
                                           BadShape{1 << 27, 27}, BadShape{1 << 30, 30},
                                           BadShape{64, 1000000}));

TEST(FftEngine, NullArraysAreRefused) {
    dsp::FftEngine engine;
    double re[4] = {};
    engine.Transform(4, 2, re, nullptr);
    EXPECT_EQ(engine.error, 1);
}

// Counts table builds so the reuse of tables is visible.
class CountingEngine : public dsp::FftEngine {
public:
    void BuildTables() override {
        ++builds;
        dsp::FftEngine::BuildTables();
    }
    int builds = 0;
};

TEST(FftEngine, ReusedTablesGiveBitIdenticalResults) {
    CountingEngine reused;
    std::vector<std::pair<int32_t, int32_t>> shapes = {{256, 8}, {256, 8}, {1024, 10}, {256, 8}, {1, 0}, {256, 8}};
    for (size_t i = 0; i < shapes.size(); ++i) {
        const int32_t n = shapes[i].first, m = shapes[i].second;
        const Complex x = Random(static_cast<size_t>(n), 77u + static_cast<uint32_t>(i));
        dsp::FftEngine fresh;
        const Complex a = Apply(reused, x, m);
        const Complex b = Apply(fresh, x, m);
        ASSERT_EQ(reused.error, 0);
        ASSERT_EQ(0, std::memcmp(a.re.data(), b.re.data(), n * sizeof(double))) << i;
        ASSERT_EQ(0, std::memcmp(a.im.data(), b.im.data(), n * sizeof(double))) << i;
    }
    // Built for 256, grown for 1024; every later shorter length is served
    // from the tables of 1024.
    EXPECT_EQ(reused.builds, 2);
}

TEST(FftEngine, RefusedShapeDoesNotSpoilTheNextTransform) {
    CountingEngine engine;
    double re[8] = {1}, im[8] = {};
    engine.Transform(8, 3, re, im);
    engine.Transform(8, 2, re, im);  // refused
    ASSERT_EQ(engine.error, 1);
    double re2[8] = {1}, im2[8] = {};
    engine.Transform(8, 3, re2, im2);
    EXPECT_EQ(engine.error, 0);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(re2[k], 1.0);
}

}  // namespace
