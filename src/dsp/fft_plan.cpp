#include "dsp/fft_plan.h"

#include <new>

namespace dsp {

FftEngine* PlanEngine(SpectrumState* s) {
    if (!s) return nullptr;
    if (!s->fftPlan) s->fftPlan = new (std::nothrow) FftPlan;
    return s->fftPlan ? &s->fftPlan->engine : nullptr;
}

void ReleaseFftPlan(SpectrumState* s) {
    if (!s) return;
    delete s->fftPlan;
    s->fftPlan = nullptr;
}

}  // namespace dsp
