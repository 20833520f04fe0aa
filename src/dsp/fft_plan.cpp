#include "dsp/fft_plan.h"

#include <new>

namespace dsp {

FftEngine* PlanEngine(DeviceState* d) {
    if (!d) return nullptr;
    if (!d->spectrum.fftPlan) d->spectrum.fftPlan = new (std::nothrow) FftPlan;
    return d->spectrum.fftPlan ? &d->spectrum.fftPlan->engine : nullptr;
}

void ReleaseFftPlan(DeviceState* d) {
    if (!d) return;
    delete d->spectrum.fftPlan;
    d->spectrum.fftPlan = nullptr;
}

}  // namespace dsp
