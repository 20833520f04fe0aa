// RecordNyxSample: records blocks (MaxSample >= 1) or returns the capture
// file's values (MaxSample <= 0).
#include "acquisition/handler_support.h"
#include "acquisition/handlers.h"
#include "acquisition/recording.h"
#include "device/device_state.h"

namespace acquisition {

nyx::HostCode RecordNyxSample(XtraInstance* self, nyx::CallRecord* call) {
    const int32_t maxSample = hostio::ArgInteger(self, call, 1);
    const bool restart = hostio::ArgInteger(self, call, 2) == 1;
    device::DeviceState* d = self->device;
    if (!d || !d->link.connected) {
        if (edition::kReportsDisconnected) hostio::Print(self, "Disconnected!\n");
        if (maxSample == 0) hostio::ResultNewList(self, call);
        else hostio::ResultInteger(self, call, 0);
        return nyx::kOk;
    }
    if (edition::kHasSignalProcessing) device::ForgetBioData(&d->playback);  // channelData will hold device data

    if (maxSample >= 1) {
        hostio::ResultInteger(self, call, acquisition::RecordBlocks(acquisition::AllocatorOf(self), &d->link, &d->capture,
                                                            &d->captureFile, maxSample, restart, acquisition::SinkOf(self)));
        return nyx::kOk;
    }
    nyx::Value* list = hostio::ResultNewList(self, call);
    if (acquisition::LoadCaptureFile(acquisition::AllocatorOf(self), &d->captureFile, acquisition::SinkOf(self)) == 0) return nyx::kOk;
    hostio::Print1(self, "\nLoadBuffer Length: %ld", static_cast<int32_t>(d->captureFile.loadedValues));
    hostio::AppendIntegers(self, list, d->captureFile.loadBuffer, d->captureFile.loadedValues);
    return nyx::kOk;
}

}  // namespace acquisition
