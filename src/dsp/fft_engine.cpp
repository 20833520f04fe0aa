#include "dsp/fft_engine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#define NYX_FFT_SSE2 1
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(NYX_FFT_SSE2)
#include <immintrin.h>

namespace dsp {
#define NYX_FFT_AVX 1
#define NYX_TARGET_AVX __attribute__((target("avx")))
#endif

// The butterflies below must not be contracted into fused multiply-adds:
// the build compiles this file with -ffp-contract=off, and the AVX code is
// compiled for "avx" only (no FMA instructions exist there).

namespace {

// Shape checks: n = 2^m, 0 <= m <= kMaxStages.
bool ValidShape(int32_t n, int32_t m) {
    if (m < 0 || m > FftEngine::kMaxStages || n < 1) return false;
    return n == (int32_t{1} << m);
}

// One butterfly on the point pair (a, b) = (start, lo) with twiddle (c, s),
// for a vector type V with operations add, sub, mul. The operation order is
// the one every path shares.
#define NYX_BUTTERFLY(ADD, SUB, MUL, c, s, ra, ia, rb, ib)           \
    do {                                                             \
        const auto tr_ = ADD(MUL((c), (rb)), MUL((s), (ib)));        \
        const auto ti_ = SUB(MUL((c), (ib)), MUL((s), (rb)));        \
        (rb) = SUB((ra), tr_);                                       \
        (ib) = SUB((ia), ti_);                                       \
        (ra) = ADD((ra), tr_);                                       \
        (ia) = ADD((ia), ti_);                                       \
    } while (0)

inline double Add(double a, double b) { return a + b; }
inline double Sub(double a, double b) { return a - b; }
inline double Mul(double a, double b) { return a * b; }

// ---- scalar ----------------------------------------------------------------

// Every stage function runs the groups g0 .. g1 - 1 of one stage (group g of
// the stage with distance h holds the 2h points from 2h*g on and uses the
// twiddle tc[g], ts[g]): g0 = 0 and g1 = n/(2h) is the whole stage.

// Stage with distance h.
void StageScalar(double* re, double* im, const double* tc, const double* ts, int32_t g0, int32_t g1, int32_t h) {
    for (int32_t g = g0; g < g1; ++g) {
        const double c = tc[g], s = ts[g];
        double* r0 = re + 2 * h * g;
        double* i0 = im + 2 * h * g;
        double* r1 = r0 + h;
        double* i1 = i0 + h;
        for (int32_t k = 0; k < h; ++k) {
            double ra = r0[k], ia = i0[k], rb = r1[k], ib = i1[k];
            NYX_BUTTERFLY(Add, Sub, Mul, c, s, ra, ia, rb, ib);
            r0[k] = ra;
            i0[k] = ia;
            r1[k] = rb;
            i1[k] = ib;
        }
    }
}

// Every stage from distance h down to 1 on the block of group g at distance h
// (its 2h points), breadth first: the groups of a stage inside the block are
// the g * h / h' .. (g + 1) * h / h' - 1 of the stage with distance h'.
void BlockScalar(double* re, double* im, const double* tc, const double* ts, int32_t g, int32_t h) {
    for (int32_t g0 = g, g1 = g + 1; h >= 1; h /= 2, g0 *= 2, g1 *= 2) StageScalar(re, im, tc, ts, g0, g1, h);
}

// Two stages (h and h/2) on the block of group g, one at a time.
void PairScalar(double* re, double* im, const double* tc, const double* ts, int32_t g, int32_t h) {
    StageScalar(re, im, tc, ts, g, g + 1, h);
    StageScalar(re, im, tc, ts, 2 * g, 2 * g + 2, h / 2);
}

// ---- SSE2: two butterflies per register ---------------------------------

#if defined(NYX_FFT_SSE2)

// Two consecutive stages (distances h and h/2, h/2 >= 2) in one pass: the
// block of 2h points of group g of the first stage holds the groups 2g and
// 2g+1 of the second, so each point is loaded and stored once for both.
void StagePairSse2(double* re, double* im, const double* tc, const double* ts, int32_t g0, int32_t g1, int32_t h) {
    const int32_t q = h / 2;
    for (int32_t g = g0; g < g1; ++g) {
        const __m128d c = _mm_set1_pd(tc[g]), s = _mm_set1_pd(ts[g]);
        const __m128d c0 = _mm_set1_pd(tc[2 * g]), s0 = _mm_set1_pd(ts[2 * g]);
        const __m128d c1 = _mm_set1_pd(tc[2 * g + 1]), s1 = _mm_set1_pd(ts[2 * g + 1]);
        double* r = re + 2 * h * g;
        double* i = im + 2 * h * g;
        for (int32_t k = 0; k < q; k += 2) {
            __m128d r0 = _mm_loadu_pd(r + k), r1 = _mm_loadu_pd(r + k + q);
            __m128d r2 = _mm_loadu_pd(r + k + h), r3 = _mm_loadu_pd(r + k + h + q);
            __m128d i0 = _mm_loadu_pd(i + k), i1 = _mm_loadu_pd(i + k + q);
            __m128d i2 = _mm_loadu_pd(i + k + h), i3 = _mm_loadu_pd(i + k + h + q);
            NYX_BUTTERFLY(_mm_add_pd, _mm_sub_pd, _mm_mul_pd, c, s, r0, i0, r2, i2);
            NYX_BUTTERFLY(_mm_add_pd, _mm_sub_pd, _mm_mul_pd, c, s, r1, i1, r3, i3);
            NYX_BUTTERFLY(_mm_add_pd, _mm_sub_pd, _mm_mul_pd, c0, s0, r0, i0, r1, i1);
            NYX_BUTTERFLY(_mm_add_pd, _mm_sub_pd, _mm_mul_pd, c1, s1, r2, i2, r3, i3);
            _mm_storeu_pd(r + k, r0);
            _mm_storeu_pd(r + k + q, r1);
            _mm_storeu_pd(r + k + h, r2);
            _mm_storeu_pd(r + k + h + q, r3);
            _mm_storeu_pd(i + k, i0);
            _mm_storeu_pd(i + k + q, i1);
            _mm_storeu_pd(i + k + h, i2);
            _mm_storeu_pd(i + k + h + q, i3);
        }
    }
}

// One stage with distance h >= 2: two neighbouring butterflies of a group.
void StageSse2(double* re, double* im, const double* tc, const double* ts, int32_t g0, int32_t g1, int32_t h) {
    for (int32_t g = g0; g < g1; ++g) {
        const __m128d c = _mm_set1_pd(tc[g]), s = _mm_set1_pd(ts[g]);
        double* r0 = re + 2 * h * g;
        double* i0 = im + 2 * h * g;
        double* r1 = r0 + h;
        double* i1 = i0 + h;
        for (int32_t k = 0; k < h; k += 2) {
            __m128d ra = _mm_loadu_pd(r0 + k), ia = _mm_loadu_pd(i0 + k);
            __m128d rb = _mm_loadu_pd(r1 + k), ib = _mm_loadu_pd(i1 + k);
            NYX_BUTTERFLY(_mm_add_pd, _mm_sub_pd, _mm_mul_pd, c, s, ra, ia, rb, ib);
            _mm_storeu_pd(r0 + k, ra);
            _mm_storeu_pd(i0 + k, ia);
            _mm_storeu_pd(r1 + k, rb);
            _mm_storeu_pd(i1 + k, ib);
        }
    }
}

// The last stage (h = 1; g1 - g0 even): the butterflies of groups g and
// g+1, each on the neighbours (2g, 2g+1), side by side; their twiddles are
// neighbours in the group-ordered table.
void LastStageSse2(double* re, double* im, const double* tc, const double* ts, int32_t g0, int32_t g1) {
    for (int32_t g = g0; g < g1; g += 2) {
        double* r = re + 2 * g;
        double* i = im + 2 * g;
        const __m128d c = _mm_loadu_pd(tc + g), s = _mm_loadu_pd(ts + g);
        const __m128d ra0 = _mm_loadu_pd(r), ra1 = _mm_loadu_pd(r + 2);
        const __m128d ia0 = _mm_loadu_pd(i), ia1 = _mm_loadu_pd(i + 2);
        __m128d rs = _mm_unpacklo_pd(ra0, ra1), rl = _mm_unpackhi_pd(ra0, ra1);
        __m128d is = _mm_unpacklo_pd(ia0, ia1), il = _mm_unpackhi_pd(ia0, ia1);
        NYX_BUTTERFLY(_mm_add_pd, _mm_sub_pd, _mm_mul_pd, c, s, rs, is, rl, il);
        _mm_storeu_pd(r, _mm_unpacklo_pd(rs, rl));
        _mm_storeu_pd(r + 2, _mm_unpackhi_pd(rs, rl));
        _mm_storeu_pd(i, _mm_unpacklo_pd(is, il));
        _mm_storeu_pd(i + 2, _mm_unpackhi_pd(is, il));
    }
}

// The block of group g at distance h >= 2, as BlockScalar: stages with
// h >= 2 in fused pairs where h/2 >= 2, the rest one at a time.
void BlockSse2(double* re, double* im, const double* tc, const double* ts, int32_t g, int32_t h) {
    if (h < 2) {
        BlockScalar(re, im, tc, ts, g, h);
        return;
    }
    int32_t g0 = g, g1 = g + 1;
    for (; h >= 4; h /= 4, g0 *= 4, g1 *= 4) StagePairSse2(re, im, tc, ts, g0, g1, h);
    if (h == 2) {
        StageSse2(re, im, tc, ts, g0, g1, h);
        g0 *= 2;
        g1 *= 2;
    }
    LastStageSse2(re, im, tc, ts, g0, g1);
}

void PairSse2(double* re, double* im, const double* tc, const double* ts, int32_t g, int32_t h) {
    StagePairSse2(re, im, tc, ts, g, g + 1, h);
}

#endif  // NYX_FFT_SSE2

// ---- AVX: four butterflies per register -----------------------------------

#if defined(NYX_FFT_AVX)

// As StagePairSse2, four lanes; needs h/2 >= 4.
NYX_TARGET_AVX void StagePairAvx(double* re, double* im, const double* tc, const double* ts, int32_t g0, int32_t g1,
                                  int32_t h) {
    const int32_t q = h / 2;
    for (int32_t g = g0; g < g1; ++g) {
        const __m256d c = _mm256_set1_pd(tc[g]), s = _mm256_set1_pd(ts[g]);
        const __m256d c0 = _mm256_set1_pd(tc[2 * g]), s0 = _mm256_set1_pd(ts[2 * g]);
        const __m256d c1 = _mm256_set1_pd(tc[2 * g + 1]), s1 = _mm256_set1_pd(ts[2 * g + 1]);
        double* r = re + 2 * h * g;
        double* i = im + 2 * h * g;
        for (int32_t k = 0; k < q; k += 4) {
            __m256d r0 = _mm256_loadu_pd(r + k), r1 = _mm256_loadu_pd(r + k + q);
            __m256d r2 = _mm256_loadu_pd(r + k + h), r3 = _mm256_loadu_pd(r + k + h + q);
            __m256d i0 = _mm256_loadu_pd(i + k), i1 = _mm256_loadu_pd(i + k + q);
            __m256d i2 = _mm256_loadu_pd(i + k + h), i3 = _mm256_loadu_pd(i + k + h + q);
            NYX_BUTTERFLY(_mm256_add_pd, _mm256_sub_pd, _mm256_mul_pd, c, s, r0, i0, r2, i2);
            NYX_BUTTERFLY(_mm256_add_pd, _mm256_sub_pd, _mm256_mul_pd, c, s, r1, i1, r3, i3);
            NYX_BUTTERFLY(_mm256_add_pd, _mm256_sub_pd, _mm256_mul_pd, c0, s0, r0, i0, r1, i1);
            NYX_BUTTERFLY(_mm256_add_pd, _mm256_sub_pd, _mm256_mul_pd, c1, s1, r2, i2, r3, i3);
            _mm256_storeu_pd(r + k, r0);
            _mm256_storeu_pd(r + k + q, r1);
            _mm256_storeu_pd(r + k + h, r2);
            _mm256_storeu_pd(r + k + h + q, r3);
            _mm256_storeu_pd(i + k, i0);
            _mm256_storeu_pd(i + k + q, i1);
            _mm256_storeu_pd(i + k + h, i2);
            _mm256_storeu_pd(i + k + h + q, i3);
        }
    }
}

// One stage with distance h >= 4.
NYX_TARGET_AVX void StageAvx(double* re, double* im, const double* tc, const double* ts, int32_t g0, int32_t g1,
                              int32_t h) {
    for (int32_t g = g0; g < g1; ++g) {
        const __m256d c = _mm256_set1_pd(tc[g]), s = _mm256_set1_pd(ts[g]);
        double* r0 = re + 2 * h * g;
        double* i0 = im + 2 * h * g;
        double* r1 = r0 + h;
        double* i1 = i0 + h;
        for (int32_t k = 0; k < h; k += 4) {
            __m256d ra = _mm256_loadu_pd(r0 + k), ia = _mm256_loadu_pd(i0 + k);
            __m256d rb = _mm256_loadu_pd(r1 + k), ib = _mm256_loadu_pd(i1 + k);
            NYX_BUTTERFLY(_mm256_add_pd, _mm256_sub_pd, _mm256_mul_pd, c, s, ra, ia, rb, ib);
            _mm256_storeu_pd(r0 + k, ra);
            _mm256_storeu_pd(i0 + k, ia);
            _mm256_storeu_pd(r1 + k, rb);
            _mm256_storeu_pd(i1 + k, ib);
        }
    }
}

// The stage with h = 2 (g1 - g0 even): groups g and g+1, four points each
// (start, start+1, lo, lo+1), as two 128-bit halves.
NYX_TARGET_AVX void StageHalf2Avx(double* re, double* im, const double* tc, const double* ts, int32_t g0, int32_t g1) {
    for (int32_t g = g0; g < g1; g += 2) {
        double* r = re + 4 * g;
        double* i = im + 4 * g;
        const __m128d cc = _mm_loadu_pd(tc + g), ss = _mm_loadu_pd(ts + g);
        const __m256d c =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpacklo_pd(cc, cc)), _mm_unpackhi_pd(cc, cc), 1);
        const __m256d s =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpacklo_pd(ss, ss)), _mm_unpackhi_pd(ss, ss), 1);
        const __m256d ra0 = _mm256_loadu_pd(r), ra1 = _mm256_loadu_pd(r + 4);
        const __m256d ia0 = _mm256_loadu_pd(i), ia1 = _mm256_loadu_pd(i + 4);
        __m256d rs = _mm256_permute2f128_pd(ra0, ra1, 0x20), rl = _mm256_permute2f128_pd(ra0, ra1, 0x31);
        __m256d is = _mm256_permute2f128_pd(ia0, ia1, 0x20), il = _mm256_permute2f128_pd(ia0, ia1, 0x31);
        NYX_BUTTERFLY(_mm256_add_pd, _mm256_sub_pd, _mm256_mul_pd, c, s, rs, is, rl, il);
        _mm256_storeu_pd(r, _mm256_permute2f128_pd(rs, rl, 0x20));
        _mm256_storeu_pd(r + 4, _mm256_permute2f128_pd(rs, rl, 0x31));
        _mm256_storeu_pd(i, _mm256_permute2f128_pd(is, il, 0x20));
        _mm256_storeu_pd(i + 4, _mm256_permute2f128_pd(is, il, 0x31));
    }
}

// The last stage (h = 1, g1 - g0 a multiple of 4): groups g .. g+3. The
// unpacks work per 128-bit half, so the lanes hold groups g, g+2, g+1, g+3
// in that order, and the twiddles are loaded in the same order.
NYX_TARGET_AVX void LastStageAvx(double* re, double* im, const double* tc, const double* ts, int32_t g0, int32_t g1) {
    for (int32_t g = g0; g < g1; g += 4) {
        double* r = re + 2 * g;
        double* i = im + 2 * g;
        const __m128d c01 = _mm_loadu_pd(tc + g), c23 = _mm_loadu_pd(tc + g + 2);
        const __m128d s01 = _mm_loadu_pd(ts + g), s23 = _mm_loadu_pd(ts + g + 2);
        const __m256d c =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpacklo_pd(c01, c23)), _mm_unpackhi_pd(c01, c23), 1);
        const __m256d s =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpacklo_pd(s01, s23)), _mm_unpackhi_pd(s01, s23), 1);
        const __m256d ra0 = _mm256_loadu_pd(r), ra1 = _mm256_loadu_pd(r + 4);
        const __m256d ia0 = _mm256_loadu_pd(i), ia1 = _mm256_loadu_pd(i + 4);
        __m256d rs = _mm256_unpacklo_pd(ra0, ra1), rl = _mm256_unpackhi_pd(ra0, ra1);
        __m256d is = _mm256_unpacklo_pd(ia0, ia1), il = _mm256_unpackhi_pd(ia0, ia1);
        NYX_BUTTERFLY(_mm256_add_pd, _mm256_sub_pd, _mm256_mul_pd, c, s, rs, is, rl, il);
        _mm256_storeu_pd(r, _mm256_unpacklo_pd(rs, rl));
        _mm256_storeu_pd(r + 4, _mm256_unpackhi_pd(rs, rl));
        _mm256_storeu_pd(i, _mm256_unpacklo_pd(is, il));
        _mm256_storeu_pd(i + 4, _mm256_unpackhi_pd(is, il));
    }
}

// The block of group g at distance h >= 4, as BlockScalar.
NYX_TARGET_AVX void BlockAvx(double* re, double* im, const double* tc, const double* ts, int32_t g, int32_t h) {
    if (h < 4) {
        BlockSse2(re, im, tc, ts, g, h);
        return;
    }
    int32_t g0 = g, g1 = g + 1;
    for (; h >= 8; h /= 4, g0 *= 4, g1 *= 4) StagePairAvx(re, im, tc, ts, g0, g1, h);
    if (h == 4) {
        StageAvx(re, im, tc, ts, g0, g1, h);
        g0 *= 2;
        g1 *= 2;
    }
    StageHalf2Avx(re, im, tc, ts, g0, g1);
    LastStageAvx(re, im, tc, ts, 2 * g0, 2 * g1);
}

NYX_TARGET_AVX void PairAvx(double* re, double* im, const double* tc, const double* ts, int32_t g, int32_t h) {
    StagePairAvx(re, im, tc, ts, g, g + 1, h);
}

bool CpuHasAvx() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}

#endif  // NYX_FFT_AVX

// ---- the order of the blocks ------------------------------------------------

// A block of this many points or fewer (16 bytes a point: 32 KB, inside the
// first-level cache) runs all its stages breadth first. A longer one runs its
// first two stages over the whole block, then each of its four quarters in
// turn, depth first: the butterflies of a quarter's stages read only points
// of that quarter, written last by the block's own two stages, so every
// butterfly gets the values it gets in stage order, and once a block fits a
// cache all its remaining stages run there instead of streaming the whole
// array once per stage.
constexpr int32_t kLeafPoints = 2048;

using BlockFn = void (*)(double*, double*, const double*, const double*, int32_t, int32_t);

// All stages from distance h down to 1 on the block of group g at distance h.
template <BlockFn Block, BlockFn Pair>
void DepthFirst(double* re, double* im, const double* tc, const double* ts, int32_t g, int32_t h) {
    if (2 * h <= kLeafPoints) {
        Block(re, im, tc, ts, g, h);
        return;
    }
    Pair(re, im, tc, ts, g, h);
    for (int32_t j = 0; j < 4; ++j) DepthFirst<Block, Pair>(re, im, tc, ts, 4 * g + j, h / 4);
}

// Natural order: point k exchanges with its m-bit reversal r, once per
// pair, from a list of the pairs (k, r) with r > k: no test per point, so
// no mispredicted branch. The pairs are disjoint (the reversal is its own
// inverse), so their order does not matter.
void ExchangePairs(double* re, double* im, const int32_t* pairs, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = pairs[2 * i], r = pairs[2 * i + 1];
        const double rk = re[k], rr = re[r];
        const double ik = im[k], ir = im[r];
        re[k] = rr;
        re[r] = rk;
        im[k] = ir;
        im[r] = ik;
    }
}

// Natural order for long lengths (m >= 2 * kTileBits), tile by tile. Write k
// as (a, b, c): its top t = kTileBits bits, the m - 2t middle ones and the t
// low ones; its reversal is (rev c, rev b, rev a). The points with middle b,
// a tile of 2^t rows (one per a, 2^(m-t) points apart) of 2^t neighbours,
// exchange with those of the tile with middle rev b: point (a, c) of one
// goes to (rev c, rev a) of the other. Both tiles are copied row by row
// into small buffers and written back from them, so the rows, all of them
// a multiple of 4 KB apart and so competing for the same few cache sets,
// are each read and written once in one go. A tile with rev b < b is done
// with its partner; one with rev b = b is its own partner.
// bitRev[k] >> shift is the m-bit reversal of k.
constexpr int32_t kTileBits = 4;

void ExchangeTiles(double* re, double* im, const int32_t* bitRev, int32_t shift, int32_t m) {
    constexpr int32_t kRows = 1 << kTileBits;
    const int32_t rowStep = 1 << (m - kTileBits);
    int32_t rev[kRows];  // t-bit reversal: that of (a, 0, 0) is (0, 0, rev a)
    for (int32_t i = 0; i < kRows; ++i) rev[i] = bitRev[i * rowStep] >> shift;
    double tile[2][2][kRows][kRows];  // [re, im][tile b, tile rev b][row][column]
    double* const arrays[2] = {re, im};
    const int32_t middles = 1 << (m - 2 * kTileBits);
    for (int32_t b = 0; b < middles; ++b) {
        const int32_t rb = (bitRev[b << kTileBits] >> shift) >> kTileBits;
        if (rb < b) continue;
        const int32_t sides = rb == b ? 1 : 2;
        const int32_t first[2] = {b << kTileBits, rb << kTileBits};
        for (int32_t part = 0; part < 2; ++part) {
            double* const x = arrays[part];
            for (int32_t side = 0; side < sides; ++side)
                for (int32_t a = 0; a < kRows; ++a)
                    for (int32_t c = 0; c < kRows; ++c) tile[part][side][a][c] = x[a * rowStep + first[side] + c];
            // Tile b takes the other's points; with one tile, its own.
            for (int32_t side = 0; side < sides; ++side) {
                const double(*from)[kRows] = tile[part][sides - 1 - side];
                for (int32_t a = 0; a < kRows; ++a)
                    for (int32_t c = 0; c < kRows; ++c) x[a * rowStep + first[side] + c] = from[rev[c]][rev[a]];
            }
        }
    }
}

}  // namespace

bool FftEngine::PathSupported(FftPath p) {
    switch (p) {
        case FftPath::kScalar:
            return true;
        case FftPath::kSse2:
#if defined(NYX_FFT_SSE2)
            return true;
#else
            return false;
#endif
        case FftPath::kAvx:
#if defined(NYX_FFT_AVX)
            return CpuHasAvx();
#else
            return false;
#endif
    }
    return false;
}

FftPath FftEngine::BestPath() {
    static const FftPath best = PathSupported(FftPath::kAvx)    ? FftPath::kAvx
                                : PathSupported(FftPath::kSse2) ? FftPath::kSse2
                                                                : FftPath::kScalar;
    return best;
}

FftEngine::FftEngine(double twoPi)
    : sinTable(nullptr), cosTable(nullptr), bitReversal(nullptr), n(0), m(0), tableCount(0), error(0),
      path(BestPath()), twoPi_(twoPi), tableStages(-1) {
    for (int32_t j = 0; j <= kMaxStages; ++j) {
        swapPairs[j] = nullptr;
        swapCount[j] = 0;
    }
}

FftEngine::~FftEngine() {
    if (sinTable) std::free(sinTable);
    if (cosTable) std::free(cosTable);
    if (bitReversal) std::free(bitReversal);
    for (int32_t* pairs : swapPairs) std::free(pairs);
}

const int32_t* FftEngine::SwapPairs() {
    if (swapPairs[m]) return swapPairs[m];
    // bitReversal serves 2^tableStages points; shifted, it serves 2^m.
    const int32_t shift = tableStages - m;
    int32_t count = 0;
    for (int32_t k = 0; k < n; ++k) count += (bitReversal[k] >> shift) > k ? 1 : 0;
    // At least one pair's room, so that an empty list is not a null one.
    int32_t* pairs = static_cast<int32_t*>(std::malloc(2 * static_cast<size_t>(count > 0 ? count : 1) * sizeof(int32_t)));
    if (!pairs) return nullptr;
    int32_t i = 0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t r = bitReversal[k] >> shift;
        if (r > k) {
            pairs[2 * i] = k;
            pairs[2 * i + 1] = r;
            ++i;
        }
    }
    swapPairs[m] = pairs;
    swapCount[m] = count;
    return pairs;
}

int32_t FftEngine::ReverseBits(int32_t x) {
    // Unsigned arithmetic: the doubling may wrap for wide m without UB. After
    // 64 rounds every further round reproduces the same value (x has reached
    // 0 or -1), so longer loops are cut there.
    const int32_t rounds = m < 0 ? 0 : (m > 64 ? 64 : m);
    uint32_t result = 0;
    for (int32_t i = 0; i < rounds; ++i) {
        const int32_t bit = x - 2 * (x / 2);
        result = 2u * result + static_cast<uint32_t>(bit);
        x = x / 2;
    }
    return static_cast<int32_t>(result);
}

void FftEngine::BuildTables() {
    if (!ValidShape(n, m)) {
        error = 1;
        return;
    }
    if (m <= tableStages) return;  // the tables of a longer length serve
    // New blocks first: on failure the old tables (and tableStages) stay.
    const size_t twiddles = n >= 2 ? static_cast<size_t>(n) / 2 : 1;
    double* newCos = static_cast<double*>(std::malloc(twiddles * sizeof(double)));
    double* newSin = static_cast<double*>(std::malloc(twiddles * sizeof(double)));
    int32_t* newRev = static_cast<int32_t*>(std::malloc(static_cast<size_t>(n) * sizeof(int32_t)));
    if (!newCos || !newSin || !newRev) {
        std::free(newCos);
        std::free(newSin);
        std::free(newRev);
        error = 1;
        return;
    }
    // m-bit reversal of every k, from that of k/2: rev(k) = rev(k/2)/2 with
    // k's low bit on top.
    newRev[0] = 0;
    for (int32_t k = 1; k < n; ++k) newRev[k] = (newRev[k >> 1] >> 1) | ((k & 1) << (m - 1));
    // Group g's twiddle angle: p = m-bit reversal of 2g, times 2*pi / n,
    // evaluated as p * twoPi / n in doubles (twoPi: kTwoPi for the plug-in).
    for (int32_t g = 0; 2 * g < n; ++g) {
        const int32_t p = newRev[2 * g];
        const double angle = p * twoPi_ / n;
        newCos[g] = std::cos(angle);
        newSin[g] = std::sin(angle);
    }
    std::free(cosTable);
    std::free(sinTable);
    std::free(bitReversal);
    cosTable = newCos;
    sinTable = newSin;
    bitReversal = newRev;
    tableCount = n / 2;
    tableStages = m;
}

void FftEngine::Transform(int32_t newN, int32_t newM, double* re, double* im) {
    n = newN;
    m = newM;
    error = 0;
    if (!ValidShape(n, m) || !re || !im) {
        error = 1;
        return;
    }
    if (m > tableStages) {
        BuildTables();
        if (error) return;
    }
    if (n == 1) return;
    // Before any butterfly: without the list the arrays stay untouched.
    const bool tiles = m >= kTileStages;
    const int32_t* pairs = tiles ? nullptr : SwapPairs();
    if (!tiles && !pairs) {
        error = 1;
        return;
    }

    // A path this processor lacks falls back to the widest it has.
    const FftPath run = PathSupported(path) ? path : BestPath();
    switch (run) {
#if defined(NYX_FFT_AVX)
        case FftPath::kAvx:
            DepthFirst<BlockAvx, PairAvx>(re, im, cosTable, sinTable, 0, n / 2);
            break;
#endif
#if defined(NYX_FFT_SSE2)
        case FftPath::kSse2:
            DepthFirst<BlockSse2, PairSse2>(re, im, cosTable, sinTable, 0, n / 2);
            break;
#endif
        default:
            DepthFirst<BlockScalar, PairScalar>(re, im, cosTable, sinTable, 0, n / 2);
            break;
    }
    if (tiles) ExchangeTiles(re, im, bitReversal, tableStages - m, m);
    else ExchangePairs(re, im, pairs, swapCount[m]);
}

}  // namespace dsp
