#include "xtra/lifecycle.h"

#include "device/device_state.h"
#include "dsp/fft_plan.h"
#include "host/host_io.h"
#include "host/instance.h"
#include "nyx/ids.h"
#include "serial/serial_port.h"
#include "stats/range_stats.h"

namespace xtra {
namespace {

host::XtraInstance* AsInstance(nyx::HostObjectHeader* header) { return reinterpret_cast<host::XtraInstance*>(header); }

// A service call that reports success but leaves its output empty is still
// a failure: the instance could not use the service.
nyx::HostCode Checked(nyx::HostCode code, void* out) {
    if (code != nyx::kOk) return code;
    return out ? nyx::kOk : nyx::kErrNoInterface;
}

template <typename T>
nyx::HostCode QueryService(host::XtraInstance* x, const nyx::Guid& iid, T** slot) {
    void* out = nullptr;
    nyx::HostCallback* cb = x->header.callback;
    if (!cb) return nyx::kErrNoInterface;
    const nyx::HostCode code = cb->QueryInterface(&iid, &out);
    *slot = static_cast<T*>(out);
    return Checked(code, out);
}

nyx::HostCode AcquireServices(host::XtraInstance* x) {
    nyx::HostCode code = QueryService(x, nyx::kIidHostValues, &x->values);
    if (code != nyx::kOk) return code;
    code = QueryService(x, nyx::kIidHostMessages, &x->messages);
    if (code != nyx::kOk) return code;
    code = QueryService(x, nyx::kIidHostLists, &x->lists);
    if (code != nyx::kOk) return code;
    void* out = nullptr;
    code = x->header.callback->CreateObject(&nyx::kClsidHostFile, &nyx::kIidHostFile, &out);
    x->file = static_cast<nyx::HostFile*>(out);
    code = Checked(code, out);
    if (code != nyx::kOk) return code;
    x->fileStream = nullptr;
    return nyx::kOk;
}

// The two records, each from its owner's creator (zero-filled host blocks).
nyx::HostCode AllocRecords(host::XtraInstance* x) {
    x->device = device::NewDeviceState(x);
    if (!x->device) return nyx::kErrOutOfMemory;
    x->rangeStats = stats::NewRangeStats(x);
    return x->rangeStats ? nyx::kOk : nyx::kErrOutOfMemory;
}

template <typename T>
void ReleaseService(T** slot) {
    if (*slot) (*slot)->Release();
    *slot = nullptr;
}

}  // namespace

nyx::HostCode NYX_STDCALL CreateInstance(nyx::HostObjectHeader* instance) {
    if (!instance) return nyx::kErrBadArgument;
    host::XtraInstance* x = AsInstance(instance);
    // The second edition allocates its records first; the first edition
    // acquires the host services first.
    if (device::edition::kServicesFirst) {
        const nyx::HostCode code = AcquireServices(x);
        if (code != nyx::kOk) return code;
        return AllocRecords(x);
    }
    const nyx::HostCode code = AllocRecords(x);
    if (code != nyx::kOk) return code;
    return AcquireServices(x);
}

void NYX_STDCALL DestroyInstance(nyx::HostObjectHeader* instance) {
    if (!instance) return;
    host::XtraInstance* x = AsInstance(instance);
    if (device::DeviceState* d = x->device) {
        // A port opened without a successful setup (connected 0) is
        // released here too.
        if (d->link.connected == 1 || d->link.portHandle) serial::ClosePort(&d->link);
        device::ReleaseCaptureClaim(&d->captureFile);
        device::FreeDeviceBuffers(x, d);
        dsp::ReleaseFftPlan(&d->spectrum);
        host::Free(x, d);
        x->device = nullptr;
    }
    if (x->rangeStats) {
        host::Free(x, x->rangeStats);
        x->rangeStats = nullptr;
    }
    ReleaseService(&x->values);
    ReleaseService(&x->messages);
    ReleaseService(&x->lists);
    ReleaseService(&x->file);
    ReleaseService(&x->fileStream);
}

}  // namespace xtra
