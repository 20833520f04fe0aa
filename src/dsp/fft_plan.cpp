#include "dsp/fft_plan.h"

#include <new>

namespace dsp {

FftEngine* PlanEngine(DeviceState* d) {
    if (!d) return nullptr;
    if (!d->fftPlan) d->fftPlan = new (std::nothrow) FftPlan;
    return d->fftPlan ? &d->fftPlan->engine : nullptr;
}

void ReleaseFftPlan(DeviceState* d) {
    if (!d) return;
    delete d->fftPlan;
    d->fftPlan = nullptr;
}

}  // namespace dsp
