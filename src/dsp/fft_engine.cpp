#include "dsp/fft_engine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Element count m*n + 5 of each table, or -1 when n, m do not describe a
// transform the engine can run (n = 2^m, 0 <= m <= kMaxStages) or the
// count does not fit a signed 32-bit counter and a size_t byte count.
int64_t TableCountFor(int32_t n, int32_t m) {
    if (m < 0 || m > FftEngine::kMaxStages || n < 1) return -1;
    if (n != (int32_t{1} << m)) return -1;
    const int64_t count = int64_t{m} * n + 5;
    if (count > INT32_MAX) return -1;
    if (static_cast<uint64_t>(count) * sizeof(double) > SIZE_MAX) return -1;
    return count;
}

// Resizes *table to count elements of elemSize bytes, zero-filling elements
// from `had` on. On failure the old block stays in *table.
template <typename T>
bool ResizeBlock(T** table, int32_t had, int32_t count) {
    void* block = std::realloc(*table, static_cast<size_t>(count) * sizeof(T));
    if (!block) return false;
    *table = static_cast<T*>(block);
    if (count > had) std::memset(*table + had, 0, static_cast<size_t>(count - had) * sizeof(T));
    return true;
}

}  // namespace

FftEngine::FftEngine()
    : sinTable(nullptr), cosTable(nullptr), bitReversal(nullptr), n(0), m(0), tableCount(0), error(0),
      builtN(0), builtM(0), capacity(0) {
    ResizeTables(true);
}

FftEngine::~FftEngine() {
    if (sinTable) std::free(sinTable);
    if (cosTable) std::free(cosTable);
    if (bitReversal) std::free(bitReversal);
}

bool FftEngine::ResizeTables(bool first) {
    builtN = 0;  // whatever happens, the tables no longer match a shape
    // n = m = 0 is the state of a new engine: 5 elements per table.
    const int64_t wanted = (n == 0 && m == 0) ? 5 : TableCountFor(n, m);
    if (wanted < 0) {
        error = 1;
        return false;
    }
    const int32_t count = static_cast<int32_t>(wanted);
    if (first) {
        std::free(sinTable);
        std::free(cosTable);
        std::free(bitReversal);
        sinTable = static_cast<double*>(std::calloc(static_cast<size_t>(count), sizeof(double)));
        cosTable = static_cast<double*>(std::calloc(static_cast<size_t>(count), sizeof(double)));
        bitReversal = static_cast<int32_t*>(std::calloc(static_cast<size_t>(count), sizeof(int32_t)));
        const bool ok = sinTable && cosTable && bitReversal;
        capacity = ok ? count : 0;
        tableCount = capacity;
        if (!ok) error = 1;
        return ok;
    }
    // A table that was never allocated (failed construction) counts as empty.
    const int32_t had = (sinTable && cosTable && bitReversal) ? capacity : 0;
    const bool okSin = ResizeBlock(&sinTable, sinTable ? had : 0, count);
    const bool okCos = ResizeBlock(&cosTable, cosTable ? had : 0, count);
    const bool okRev = ResizeBlock(&bitReversal, bitReversal ? had : 0, count);
    if (okSin && okCos && okRev) {
        capacity = count;
        tableCount = count;
        return true;
    }
    // Some blocks kept their old size: only what all three hold is usable.
    capacity = count < had ? count : had;
    tableCount = capacity;
    error = 1;
    return false;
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
    const int64_t needed = TableCountFor(n, m);
    if (needed < 0 || needed > tableCount || !sinTable || !cosTable || !bitReversal) {
        error = 1;
        return;
    }
    int32_t j = 0;
    int32_t half = n / 2;
    int32_t shift = m - 1;
    for (int32_t s = 1; s <= m; ++s) {
        const int32_t groupDivisor = int32_t{1} << shift;
        int32_t start = 0;
        do {
            for (int32_t k = 1; k <= half; ++k) {
                const int32_t p = ReverseBits(start / groupDivisor);
                const double angle = p * kTwoPi / n;
                if (j >= tableCount) {
                    error = 1;
                    return;
                }
                cosTable[j] = std::cos(angle);
                sinTable[j] = std::sin(angle);
                ++j;
                ++start;
            }
            start += half;
        } while (start < n);
        --shift;
        half /= 2;
    }
    for (int32_t k = 0; k < n; ++k) bitReversal[k] = ReverseBits(k);
}

void FftEngine::Transform(int32_t newN, int32_t newM, double* re, double* im) {
    n = newN;
    m = newM;
    error = 0;
    if (TableCountFor(n, m) < 0 || !re || !im) {
        builtN = 0;
        error = 1;
        return;
    }
    if (builtN != n || builtM != m) {
        if (!ResizeTables(false)) return;
        BuildTables();
        if (error) return;
        builtN = n;
        builtM = m;
    }

    // Butterflies: stage s combines points `half` apart, in groups of 2*half.
    int32_t j = 0;
    int32_t half = n / 2;
    for (int32_t s = 1; s <= m; ++s) {
        int32_t start = 0;
        do {
            for (int32_t k = 1; k <= half; ++k) {
                const int32_t lo = start + half;
                if (lo >= n || j >= tableCount) {
                    error = 1;
                    return;
                }
                const double c = cosTable[j];
                const double sn = sinTable[j];
                const double tr = c * re[lo] + sn * im[lo];
                const double ti = c * im[lo] - sn * re[lo];
                re[lo] = re[start] - tr;
                im[lo] = im[start] - ti;
                re[start] = re[start] + tr;
                im[start] = im[start] + ti;
                ++j;
                ++start;
            }
            start += half;
        } while (start < n);
        half /= 2;
    }

    // Reordering from bit-reversed to natural order.
    for (int32_t k = 0; k < n; ++k) {
        const int32_t r = bitReversal[k];
        if (r > k) {
            if (r >= n || j > tableCount) {
                error = 1;
                return;
            }
            const double tr = re[k];
            re[k] = re[r];
            re[r] = tr;
            const double ti = im[k];
            im[k] = im[r];
            im[r] = ti;
        }
    }
}
