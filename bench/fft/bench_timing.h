// Timing helpers of bench_fft: best time per call over five batches.
#pragma once

#include <algorithm>
#include <chrono>

namespace fftbench {

// Nanoseconds per call of `call`: after one warm-up call, five batches,
// each repeated (16 calls per clock reading) until it lasts seconds / 5;
// the best batch counts.
template <typename F>
double NanosPerCall(double seconds, F&& call) {
    using Clock = std::chrono::steady_clock;
    call();
    double best = 1e300;
    for (int batch = 0; batch < 5; ++batch) {
        long reps = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            for (int i = 0; i < 16; ++i) call();
            reps += 16;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < seconds / 5);
        best = std::min(best, elapsed * 1e9 / reps);
    }
    return best;
}

}  // namespace fftbench
