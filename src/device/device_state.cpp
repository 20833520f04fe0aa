// InitDeviceState and FreeDeviceBuffers: the defaults of the per-instance
// record and the release of the host blocks it owns.
#include "device/device_state.h"

#include <cstdio>
#include <cstring>

#include "host/host_io.h"

namespace {

// XON/XOFF as the serial line uses them everywhere (DC1, DC3).
constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;

void ReleaseEvents(DeviceState* d) {
    if (d->readOverlapped.event) platform::CloseIoEvent(d->readOverlapped.event);
    if (d->writeOverlapped.event) platform::CloseIoEvent(d->writeOverlapped.event);
    d->readOverlapped.event = nullptr;
    d->writeOverlapped.event = nullptr;
}

}  // namespace

int32_t InitDeviceState(XtraInstance* self, DeviceState* d) {
    // What an earlier initialisation left behind: its events and the block
    // read back from the capture file. (Without an allocator the block
    // cannot be returned; it is then only forgotten.)
    ReleaseEvents(d);
    if (d->loadBuffer && self) hostio::Free(self, d->loadBuffer);
    d->loadBuffer = nullptr;
    d->loadBufferSize = 0;

    d->portHandle = nullptr;
    d->portNumber = 2;
    d->connected = 0;
    d->captureDecoded = 0;
    d->liveFrames = 0;
    d->channelsSplit = 0;
    d->dataBits = 8;
    d->flowControl = 0;
    d->parity = 0;
    d->stopBits = 0;
    d->baudRate = 9600;
    d->inQueueSize = 4096;
    d->capturedBytes = 0;
    d->captureCapacity = edition::kCaptureCapacity;
    d->tmpFileValues = 0;
    d->loadedValues = 0;
    d->tmpFileStart = 0;
    d->loadResumeOffset = 0;
    d->loadResumeValues = 0;
    d->freqStep = 1.0;
    d->fftLength = 128;
    d->eqActive = 0;
    for (double& f : d->eqFactors) f = 1.0;
    d->bandwidth = 32;
    d->windowLength = 128;
    d->windowId = 0;
    d->sigGenActive = 0;
    d->sigGenFreq = 5.0f;
    d->sigGenAmp = 1.0f;
    d->sigGenN = 300;
    d->sigGenCount = 0;
    d->bioMaxFrame = 0;
    d->bioDataLoaded = 0;
    d->bioRestart = 1;
    d->bioEnd = 0;
    d->bioFilePos = 0;
    d->domFreqEnabled = 0;
    d->domFreq = 0.0f;
    for (int32_t& h : d->domFreqHistogram) h = 0;
    d->domFreqMode = 0;
    d->domFreqModeCount = 0;
    d->sampleCount = 0;
    // The XON/XOFF characters are kept across resets (SetNyxFlowCtrl owns
    // them); a record that never had any gets the usual pair.
    if (d->xonChar == 0 && d->xoffChar == 0) {
        d->xonChar = kXon;
        d->xoffChar = kXoff;
    }
    std::snprintf(d->tmpFileName, sizeof d->tmpFileName, "%s", edition::kDefaultTmpFile);
    d->synchronized = 0;
    d->initDone = 1;

    d->readOverlapped.offset = 0;
    d->readOverlapped.offsetHigh = 0;
    d->writeOverlapped.offset = 0;
    d->writeOverlapped.offsetHigh = 0;
    d->readOverlapped.event = platform::CreateIoEvent();
    if (!d->readOverlapped.event) return -1;
    d->writeOverlapped.event = platform::CreateIoEvent();
    if (!d->writeOverlapped.event) {
        platform::CloseIoEvent(d->readOverlapped.event);
        d->readOverlapped.event = nullptr;
        return -1;
    }
    return 1;
}

void FreeDeviceBuffers(XtraInstance* self, DeviceState* d) {
    // Free each distinct block once, in record order: captureBuffer,
    // loadBuffer, channelData 0..5.
    void* blocks[2 + kChannelCount] = {d->captureBuffer, d->loadBuffer};
    for (int j = 0; j < kChannelCount; ++j) blocks[2 + j] = d->channelData[j];
    for (int i = 0; i < 2 + kChannelCount; ++i) {
        if (!blocks[i]) continue;
        bool seen = false;
        for (int k = 0; k < i; ++k) seen = seen || blocks[k] == blocks[i];
        if (!seen && self) hostio::Free(self, blocks[i]);
    }
    d->captureBuffer = nullptr;
    d->loadBuffer = nullptr;
    for (auto& c : d->channelData) c = nullptr;
    d->captureBufferSize = 0;
    d->channelEntries = 0;
    d->loadBufferSize = 0;
}
