#include "dsp/signal_gen.h"

#include <cfloat>
#include <cmath>

#include "dsp/window.h"

namespace dsp {

float NarrowToFloat(double value) {
    // Half a float ulp above FLT_MAX: from there on round-to-nearest gives
    // infinity; between FLT_MAX and it, FLT_MAX.
    const double overflow = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
    if (value >= overflow) return HUGE_VALF;
    if (value <= -overflow) return -HUGE_VALF;
    if (value > static_cast<double>(FLT_MAX)) return FLT_MAX;
    if (value < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
    return static_cast<float>(value);  // NaN stays NaN
}

int32_t GeneratorSampleCount(const device::GeneratorState& g) {
    if (g.sigGenN <= 0) return 0;
    return g.sigGenN < device::kTableMax ? g.sigGenN : device::kTableMax;
}

void GenerateSignal(device::GeneratorState* g) {
    g->sigGenCount = 0;
    const int32_t count = GeneratorSampleCount(*g);
    if (count == 0) return;
    const float dt = 1.0f / static_cast<float>(g->sigGenN);
    const float omega = 2.0f * kPi * g->sigGenFreq;  // float product, as the table is float
    for (int32_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) * dt;
        const double value = std::sin(static_cast<double>(omega * t)) * g->sigGenAmp;
        // |sin| <= 1 and amp is a float, so the narrowing is in range.
        g->sigGenTable[g->sigGenCount] = static_cast<float>(value);
        ++g->sigGenCount;
    }
}

}  // namespace dsp
