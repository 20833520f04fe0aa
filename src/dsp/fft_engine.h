// FftEngine: forward radix-2 discrete Fourier transform of n = 2^m complex
// points, in place, unnormalised, result in natural order:
//   X[k] = sum_t x[t] * e^(-i * 6.283185307 * k * t / n)
// The engine's 2*pi is the nine-decimal constant kTwoPi, not the full value;
// every spectrum of the plug-in depends on exactly this constant (another
// one can be given at construction).
//
// Usage:
//   FftEngine engine;                  // keep it: its tables serve every call
//   engine.Transform(n, m, re, im);    // re, im: caller-owned, n doubles each
//   if (engine.error) { ... }          // tables could not be made, or bad n/m
// (the plug-in's callers do both through dsp::RunTransform, below).
//
// The butterflies: stage s = 1 .. m combines points half = n / 2^s apart, in
// groups of 2*half points; all butterflies of group g share one twiddle,
// e^(-i * kTwoPi * p / n) with p = the (m-1)-bit reversal of g. The results
// are then put into natural order by exchanging each point with its m-bit
// reversed index.
//
// The order they run in: a group's butterflies read only points of its own
// block, which only the groups of earlier stages containing it write, so
// any order that runs each group after the one containing it gives the
// same values. Up to 2048 points the stages run one after another; longer
// blocks run two stages over the block and then each quarter in turn, depth
// first, so that the stages of a block that fits a cache run there.
//
// Tables (standard allocator, owned, O(n)): cosTable[g] and sinTable[g] for
// the groups g = 0 .. n/2 - 1, in group order, each computed as
// cos/sin(p * kTwoPi / n); and bitReversal[k], the m-bit reversal of k for
// k = 0 .. n - 1. The group-ordered twiddles of a length n contain those of
// every shorter length n' as their first n'/2 entries (the same angle
// values, bit for bit: 2p * kTwoPi / n and p * kTwoPi / (n/2) round alike),
// and the bit reversal of n' is that of n shifted right. So the engine builds
// its tables once for the longest transform it has seen and serves every
// shorter one from them; they grow (BuildTables again) only for a longer one.
// From the bit reversal it also keeps, for lengths below 2^kTileStages, the
// list of the index pairs the reordering exchanges (fewer than n/2), so the
// reordering runs without a test per point; longer lengths are reordered in
// tiles of 16 x 16 points (fft_engine.cpp) straight from the bit reversal.
// All of it together: O(n) for the longest n.
//
// Every butterfly computes
//   tr = c*re[lo] + s*im[lo];  ti = c*im[lo] - s*re[lo];
//   re[lo] = re[start] - tr;   im[lo] = im[start] - ti;
//   re[start] = re[start] + tr; im[start] = im[start] + ti;
// in this order with separate roundings (no fused multiply-add). The vector
// paths run several butterflies side by side, each lane doing exactly that,
// so every path gives bit-identical results.
//
// Arguments that are not n = 2^m with 0 <= m <= kMaxStages, null arrays, or
// tables that cannot be had set `error` and leave re and im untouched.
#pragma once

#include <cstdint>

namespace dsp {

// How the butterflies run: one at a time, two per SSE2 register, four per
// AVX register. The engine takes the widest the processor offers.
enum class FftPath : int32_t { kScalar = 0, kSse2 = 1, kAvx = 2 };

class FftEngine {
public:
    static constexpr double kTwoPi = 6.283185307;
    // The longest transform, 2^26 points: the largest length whose m*n + 5
    // butterfly-order table count fits a signed 32-bit counter, the bound
    // the transform has always had. Longer requests are refused with `error`.
    static constexpr int32_t kMaxStages = 26;
    // From this length (2^kTileStages points) on the reordering runs tile by
    // tile from the bit-reversal table and keeps no exchange list.
    static constexpr int32_t kTileStages = 13;

    // twoPi: the 2*pi of the twiddle angles. The plug-in's spectra use
    // kTwoPi; a caller that wants the transform with exact angles (the
    // measures of tools/measures, compared with numpy) passes 2*pi in full.
    explicit FftEngine(double twoPi = kTwoPi);
    ~FftEngine();
    FftEngine(const FftEngine&) = delete;
    FftEngine& operator=(const FftEngine&) = delete;

    // The whole transform of re[0..n-1] + i*im[0..n-1], in place.
    virtual void Transform(int32_t n, int32_t m, double* re, double* im);
    // Makes the tables serve the current n and m (see above); sets `error`
    // when they cannot be allocated.
    virtual void BuildTables();
    // The m low-order bits of x in reverse order.
    virtual int32_t ReverseBits(int32_t x);

    // Whether this processor (and this build) can run `p`; kScalar always.
    static bool PathSupported(FftPath p);
    // The widest supported path.
    static FftPath BestPath();

    double* sinTable;
    double* cosTable;
    int32_t* bitReversal;
    int32_t n;
    int32_t m;
    // Entries of each twiddle table: 2^(tableStages - 1) (0 before the
    // first build); bitReversal holds 2^tableStages.
    int32_t tableCount;
    uint8_t error;
    // The butterfly path Transform uses; BestPath() at construction. Tests
    // and benchmarks may set any path for which PathSupported is true.
    FftPath path;

private:
    double twoPi_;
    // The exchange list of the current length (made on its first transform
    // and kept); null when it cannot be allocated.
    const int32_t* SwapPairs();

    // Stages of the longest length the tables were built for; -1 for none.
    int32_t tableStages;
    // Per length 2^j, j < kTileStages: swapCount[j] index pairs (k, r) with r the j-bit
    // reversal of k and r > k, in increasing k; null until a transform of
    // that length. Fewer than 2^j / 2 pairs each, so all lengths together
    // hold fewer than 2^tableStages pairs.
    int32_t* swapPairs[kMaxStages + 1];
    int32_t swapCount[kMaxStages + 1];
};

// The one way the plug-in runs a transform and reads its outcome: Transform
// through the engine's first virtual slot, then `error` read once. True
// when the transform completed; false when its tables could not be made or
// n, m were refused (re and im then untouched) or an index check ended it.
inline bool RunTransform(FftEngine& engine, int32_t n, int32_t m, double* re, double* im) {
    engine.Transform(n, m, re, im);
    return engine.error == 0;
}

}  // namespace dsp
