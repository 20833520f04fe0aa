// NyxSynchronize and ReadNyxFrame.
#include "acquisition/frame_reader.h"
#include "acquisition/frame_sync.h"
#include "acquisition/handler_support.h"
#include "acquisition/handlers.h"
#include "device/device_state.h"

namespace acquisition {

nyx::HostCode NyxSynchronize(host::XtraInstance* self, nyx::CallRecord* call) {
    device::DeviceState* d = self->device;
    const bool found = d && acquisition::FindFrameStart(&d->link, &d->capture);
    if (found) d->capture.synchronized = 1;
    host::ResultInteger(self, call, found ? 1 : 0);
    return nyx::kOk;
}

nyx::HostCode ReadNyxFrame(host::XtraInstance* self, nyx::CallRecord* call) {
    const int32_t maxFrame = host::ArgInteger(self, call, 1);
    nyx::Value* list = host::ResultNewList(self, call);
    device::DeviceState* d = self->device;
    if (!d) return nyx::kOk;
    // channelData no longer stands for bio-data (the first edition has none).
    if (device::edition::kHasSignalProcessing) device::ForgetBioData(&d->playback);
    const uint32_t n = acquisition::ReadFrames(acquisition::AllocatorOf(self), &d->link, &d->capture, maxFrame);
    host::AppendIntegers(self, list, d->capture.captureBuffer, n);
    return nyx::kOk;
}

}  // namespace acquisition
