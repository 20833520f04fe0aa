// Lingo handlers of the window and equaliser methods.
#include <cstdint>

#include "device/device_state.h"
#include "dsp/equaliser.h"
#include "dsp/handlers.h"
#include "dsp/window.h"
#include "host/host_io.h"

namespace dsp {

// SetWindow(winid): 0 .. 7 selects and computes a 128-point window (1);
// anything else selects no window and keeps the table (0).
nyx::HostCode SetWindow(host::XtraInstance* self, nyx::CallRecord* call) {
    device::DeviceState* d = self->device;
    const int32_t id = host::ArgInteger(self, call, 1);
    int32_t ok = 0;
    if (d) {
        if (id >= 0 && id < dsp::kWindowCount) {
            d->spectrum.windowId = static_cast<uint16_t>(id);
            d->spectrum.windowLength = dsp::kWindowDefaultLength;
            dsp::FillWindow(&d->spectrum);
            ok = 1;
        } else {
            d->spectrum.windowId = 0;
        }
    }
    host::ResultInteger(self, call, ok);
    return nyx::kOk;
}

// GetWindow: the windowLength coefficients as floats.
nyx::HostCode GetWindow(host::XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* result = host::ResultNewList(self, call);
    const device::DeviceState* d = self->device;
    if (!d) return nyx::kOk;
    const uint32_t n =
        d->spectrum.windowLength < static_cast<uint32_t>(device::kTableMax) ? d->spectrum.windowLength : device::kTableMax;
    host::AppendFloats(self, result, d->spectrum.windowTable, static_cast<int32_t>(n));
    return nyx::kOk;
}

// SetBandbreite(b): bandwidth = b, 64 when outside 2 .. 129.
nyx::HostCode SetBandbreite(host::XtraInstance* self, nyx::CallRecord* call) {
    device::DeviceState* d = self->device;
    const int32_t b = host::ArgInteger(self, call, 1);
    if (d) {
        d->spectrum.bandwidth = b;
        dsp::CheckBandwidth(&d->spectrum);
    }
    host::ResultInteger(self, call, 1);
    return nyx::kOk;
}

nyx::HostCode GetBandbreite(host::XtraInstance* self, nyx::CallRecord* call) {
    host::ResultInteger(self, call, self->device ? self->device->spectrum.bandwidth : 0);
    return nyx::kOk;
}

// ActivateEQ(flag): only 1 switches the equaliser on.
nyx::HostCode ActivateEQ(host::XtraInstance* self, nyx::CallRecord* call) {
    const int32_t flag = host::ArgInteger(self, call, 1);
    if (self->device) self->device->spectrum.eqActive = (flag == 1) ? 1 : 0;
    host::ResultInteger(self, call, 1);
    return nyx::kOk;
}

// SetEQ(freq, MdB): gain of the bin at or below freq Hz, in dB.
nyx::HostCode SetEQ(host::XtraInstance* self, nyx::CallRecord* call) {
    device::DeviceState* d = self->device;
    if (d) d->spectrum.eqActive = 1;
    const int32_t freq = host::ArgInteger(self, call, 1);
    const int32_t dB = host::ArgInteger(self, call, 2);
    if (d) dsp::SetEqGain(&d->spectrum, freq, dB);
    host::ResultInteger(self, call, 1);
    return nyx::kOk;
}

// ResetEQ: the first bandwidth gains back to 1.0; eqActive unchanged.
nyx::HostCode ResetEQ(host::XtraInstance* self, nyx::CallRecord* call) {
    if (self->device) dsp::ResetEqGains(&self->device->spectrum);
    host::ResultInteger(self, call, 1);
    return nyx::kOk;
}

}  // namespace dsp
