#include "dsp/fft_plan.h"

#include <new>

namespace dsp {

dsp::FftEngine* PlanEngine(device::SpectrumState* s) {
    if (!s) return nullptr;
    if (!s->fftPlan) s->fftPlan = new (std::nothrow) dsp::FftPlan;
    return s->fftPlan ? &s->fftPlan->engine : nullptr;
}

void ReleaseFftPlan(device::SpectrumState* s) {
    if (!s) return;
    delete s->fftPlan;
    s->fftPlan = nullptr;
}

}  // namespace dsp
