// RecordNyxSample: records blocks (MaxSample >= 1) or returns the capture
// file's values (MaxSample <= 0).
#include "acquisition/handler_support.h"
#include "acquisition/handlers.h"
#include "acquisition/recording.h"
#include "device/device_state.h"

namespace acquisition {

nyx::HostCode RecordNyxSample(host::XtraInstance* self, nyx::CallRecord* call) {
    const int32_t maxSample = host::ArgInteger(self, call, 1);
    const bool restart = host::ArgInteger(self, call, 2) == 1;
    device::DeviceState* d = self->device;
    if (!d || !d->link.connected) {
        if (device::edition::kReportsDisconnected) host::Print(self, "Disconnected!\n");
        if (maxSample == 0) host::ResultNewList(self, call);
        else host::ResultInteger(self, call, 0);
        return nyx::kOk;
    }
    if (device::edition::kHasSignalProcessing) device::ForgetBioData(&d->playback);  // channelData will hold device data

    if (maxSample >= 1) {
        host::ResultInteger(self, call, acquisition::RecordBlocks(acquisition::AllocatorOf(self), &d->link, &d->capture,
                                                            &d->captureFile, maxSample, restart, acquisition::SinkOf(self)));
        return nyx::kOk;
    }
    nyx::Value* list = host::ResultNewList(self, call);
    if (acquisition::LoadCaptureFile(acquisition::AllocatorOf(self), &d->captureFile, acquisition::SinkOf(self)) == 0) return nyx::kOk;
    host::Print1(self, "\nLoadBuffer Length: %ld", static_cast<int32_t>(d->captureFile.loadedValues));
    host::AppendIntegers(self, list, d->captureFile.loadBuffer, d->captureFile.loadedValues);
    return nyx::kOk;
}

}  // namespace acquisition
