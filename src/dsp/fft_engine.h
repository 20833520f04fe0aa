// FftEngine: forward radix-2 discrete Fourier transform of n = 2^m complex
// points, in place, unnormalised, result in natural order:
//   X[k] = sum_t x[t] * e^(-i * 6.283185307 * k * t / n)
// The engine's 2*pi is the nine-decimal constant kTwoPi, not the full value;
// every spectrum of the plug-in depends on exactly this constant.
//
// Usage:
//   FftEngine engine;
//   engine.Transform(n, m, re, im);   // re, im: caller-owned, n doubles each
//   if (engine.error) { ... }         // tables could not be made, or bad n/m
//
// The engine owns three tables from the standard allocator (tableCount =
// m*n + 5 elements each): twiddle cosines and sines in butterfly order, and
// the bit-reversal permutation. Transform rebuilds them for every new (n, m);
// when called again with the same n and m it reuses them, which gives
// bit-identical results because the tables are a pure function of (n, m).
//
// Arguments that are not n = 2^m with 0 <= m <= kMaxStages, or whose
// table size m*n + 5 does not fit the engine's counters or the address
// space, set `error` and leave re and im untouched.
#pragma once

#include <cstdint>

class FftEngine {
public:
    static constexpr double kTwoPi = 6.283185307;
    static constexpr int32_t kMaxStages = 30;

    FftEngine();
    ~FftEngine();
    FftEngine(const FftEngine&) = delete;
    FftEngine& operator=(const FftEngine&) = delete;

    // Slot 0: the whole transform of re[0..n-1] + i*im[0..n-1].
    virtual void Transform(int32_t n, int32_t m, double* re, double* im);
    // Slot 1: fills the three tables for the current n and m.
    virtual void BuildTables();
    // Slot 2: the m low-order bits of x in reverse order.
    virtual int32_t ReverseBits(int32_t x);

    // Sets tableCount = m*n + 5 and allocates (first) or resizes the tables,
    // zero-filling new elements. False (and `error` set) when a block could
    // not be had; the tables then keep their previous blocks and tableCount
    // shrinks to what all three really hold.
    bool ResizeTables(bool first);

    double* sinTable;
    double* cosTable;
    int32_t* bitReversal;
    int32_t n;
    int32_t m;
    int32_t tableCount;
    uint8_t error;

private:
    // Tables currently hold BuildTables' result for (builtN, builtM);
    // builtN is 0 when they must be rebuilt.
    int32_t builtN;
    int32_t builtM;
    // Elements really allocated in each table.
    int32_t capacity;
};
