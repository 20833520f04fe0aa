// GetNyxTmpFile, SetNyxTmpFile and SaveNyxComm.
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/capture_file.h"
#include "acquisition/capture_ops.h"
#include "acquisition/handler_support.h"
#include "acquisition/handlers.h"
#include "acquisition/saved_layout.h"
#include "device/device_state.h"

namespace acquisition {

nyx::HostCode GetNyxTmpFile(host::XtraInstance* self, nyx::CallRecord* call) {
    char name[device::edition::kTmpFileNameSize] = "";
    if (self->device) std::snprintf(name, sizeof name, "%s", self->device->captureFile.tmpFileName);
    host::ResultString(self, call, name);
    return nyx::kOk;
}

nyx::HostCode SetNyxTmpFile(host::XtraInstance* self, nyx::CallRecord* call) {
    char name[device::edition::kTmpFileNameSize];
    host::ArgString(self, call, 1, name, sizeof name);  // cut to 255 (first edition 31) characters
    device::DeviceState* d = self->device;
    const bool set = name[0] != '\0' && d;
    if (set) {
        if (std::strncmp(d->captureFile.tmpFileName, name, sizeof d->captureFile.tmpFileName) != 0)
            acquisition::CaptureFileRenamed(&d->captureFile);
        std::snprintf(d->captureFile.tmpFileName, sizeof d->captureFile.tmpFileName, "%s", name);
    }
    host::ResultInteger(self, call, set ? 1 : 0);
    return nyx::kOk;
}

namespace {

// The host's error code of a failed save step; the stream is released and
// fileStream cleared on every way out.
nyx::HostCode EndSave(host::XtraInstance* self, nyx::HostCode code) {
    if (self->fileStream) self->fileStream->Release();
    self->fileStream = nullptr;
    return code;
}

}  // namespace

nyx::HostCode SaveNyxComm(host::XtraInstance* self, nyx::CallRecord* call) {
    self->fileStream = nullptr;
    char name[device::edition::kTmpFileNameSize];
    host::ArgString(self, call, 1, name, sizeof name);
    // The default does not follow tmpFileName.
    if (name[0] == '\0') std::snprintf(name, sizeof name, "%s", device::edition::kDefaultTmpFile);

    device::DeviceState* d = self->device;
    uint32_t count = d && d->capture.captureBuffer ? d->capture.capturedBytes : 0;
    if (d && count > d->capture.captureBufferSize) count = d->capture.captureBufferSize;
    if (count == 0 || !self->file) {
        host::ResultInteger(self, call, 0);
        return nyx::kOk;
    }

    nyx::HostFile* file = self->file;
    nyx::HostCode code = file->SetPath(name);
    if (code != nyx::kOk) return EndSave(self, code);
    code = file->GetStream(count + 10, &self->fileStream);
    if (code != nyx::kOk) return EndSave(self, code);
    if (!self->fileStream) return EndSave(self, nyx::kErrFileIo);
    if (file->Exists() == nyx::kOk) {
        code = file->Delete();
        if (code != nyx::kOk) return EndSave(self, code);
    }
    // Saving under the capture file's name replaces the capture file.
    if (std::strncmp(d->captureFile.tmpFileName, name, sizeof d->captureFile.tmpFileName) == 0)
        acquisition::CaptureFileReplaced(&d->captureFile);
    code = file->Create();
    if (code != nyx::kOk) return EndSave(self, code);
    code = self->fileStream->Open(1, 0);
    if (code != nyx::kOk) return EndSave(self, code);

    acquisition::DecodeCapture(&d->capture);
    uint32_t total = 0;
    uint32_t pos = 0;
    while (pos < count) {
        const std::string line = acquisition::NextSavedLine(d->capture.captureBuffer, count, &pos);
        uint32_t written = 0;
        code = self->fileStream->Write(line.data(), static_cast<uint32_t>(line.size()), &written);
        if (code != nyx::kOk) return EndSave(self, code);
        total += written;
    }
    EndSave(self, nyx::kOk);
    host::ResultInteger(self, call, static_cast<int32_t>(total));
    return nyx::kOk;
}

}  // namespace acquisition
