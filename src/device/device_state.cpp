// InitDeviceState, FreeDeviceBuffers and the resets of the sub-records.
#include "device/device_state.h"

#include <cstdio>
#include <cstring>

#include "host/host_io.h"

namespace device {

void ResetLink(LinkState* link) {
    link->portHandle = nullptr;
    link->portNumber = 2;
    link->connected = 0;
    link->dataBits = 8;
    link->flowControl = 0;
    link->parity = 0;
    link->stopBits = 0;
    link->baudRate = 9600;
    link->inQueueSize = kDefaultInQueueSize;
    link->heldErrors = 0;
    link->lossAhead = 0;
    if (link->xonChar == 0 && link->xoffChar == 0) {
        link->xonChar = platform::port::kXonChar;
        link->xoffChar = platform::port::kXoffChar;
    }
}

void ResetCapture(CaptureState* c) {
    ClearCaptureData(c);
    c->liveFrames = 0;
    c->captureCapacity = edition::kCaptureCapacity;
    c->synchronized = 0;
}

bool AllocateCaptureBuffers(host::XtraInstance* self, CaptureState* c) {
    const uint32_t entries = CapacityFrames(c) + 10;
    c->channelEntries = entries;
    for (int j = 0; j < kChannelCount; ++j) {
        void* block = host::Alloc(self, entries * static_cast<uint32_t>(sizeof(edition::ChannelEntry)));
        if (!block) return false;
        std::memset(block, 0, entries * sizeof(edition::ChannelEntry));
        c->channelData[j] = static_cast<edition::ChannelEntry*>(block);
    }
    const uint32_t bytes = c->captureCapacity * 4 + 10;
    c->captureBuffer = static_cast<uint8_t*>(host::Alloc(self, bytes));
    if (!c->captureBuffer) return false;
    std::memset(c->captureBuffer, 0, bytes);
    c->captureBufferSize = bytes;
    return true;
}

void ResetCaptureFile(host::XtraInstance* self, CaptureFileState* f) {
    // Without an allocator the block cannot be returned; it is then only
    // forgotten.
    if (f->loadBuffer && self) host::Free(self, f->loadBuffer);
    if (f->readPiece && self) host::Free(self, f->readPiece);
    f->loadBuffer = nullptr;
    f->readPiece = nullptr;
    f->loadBufferSize = 0;
    f->tmpFileValues = 0;
    f->loadedValues = 0;
    f->tmpFileStart = 0;
    f->loadResumeOffset = 0;
    f->loadResumeValues = 0;
    f->loadResumeTailLength = 0;
    f->knownValid = 0;
    f->knownLength = 0;
    f->changedOutside = 0;
    ReleaseCaptureClaim(f);
    std::snprintf(f->tmpFileName, sizeof f->tmpFileName, "%s", edition::kDefaultTmpFile);
}

void ReleaseCaptureClaim(CaptureFileState* f) {
    platform::files::CloseFile(f->claim);
    f->claim = nullptr;
}

void ResetSpectrum(SpectrumState* s) {
    s->freqStep = 1.0;
    s->fftLength = 128;
    s->eqActive = 0;
    for (double& f : s->eqFactors) f = 1.0;
    s->bandwidth = 32;
    s->windowLength = 128;
    s->windowId = 0;
}

void ResetGenerator(GeneratorState* g) {
    g->sigGenActive = 0;
    g->sigGenFreq = 5.0f;
    g->sigGenAmp = 1.0f;
    g->sigGenN = 300;
    g->sigGenCount = 0;
}

void ResetPlayback(PlaybackState* p) {
    p->bioMaxFrame = 0;
    p->bioDataLoaded = 0;
    p->bioRestart = 1;
    p->bioEnd = 0;
    p->bioFilePos = 0;
}

void ResetDomFreq(DomFreqState* f) {
    f->domFreqEnabled = 0;
    f->domFreq = 0.0f;
    ClearDomFreqHistogram(f);
}

DeviceState* NewDeviceState(host::XtraInstance* self) { return host::NewZeroedRecord<DeviceState>(self); }

void InitDeviceState(host::XtraInstance* self, DeviceState* d) {
    ResetCapture(&d->capture);
    ResetCaptureFile(self, &d->captureFile);
    ResetSpectrum(&d->spectrum);
    ResetGenerator(&d->generator);
    ResetPlayback(&d->playback);
    ResetDomFreq(&d->dominant);
    ResetLink(&d->link);
    d->initDone = 1;
}

void FreeDeviceBuffers(host::XtraInstance* self, DeviceState* d) {
    // Free each distinct block once, in record order: captureBuffer,
    // loadBuffer, readPiece, channelData 0..5.
    CaptureState& c = d->capture;
    CaptureFileState& f = d->captureFile;
    constexpr int kBlocks = 3 + kChannelCount;
    void* blocks[kBlocks] = {c.captureBuffer, f.loadBuffer, f.readPiece};
    for (int j = 0; j < kChannelCount; ++j) blocks[3 + j] = c.channelData[j];
    for (int i = 0; i < kBlocks; ++i) {
        if (!blocks[i]) continue;
        bool seen = false;
        for (int k = 0; k < i; ++k) seen = seen || blocks[k] == blocks[i];
        if (!seen && self) host::Free(self, blocks[i]);
    }
    c.captureBuffer = nullptr;
    f.loadBuffer = nullptr;
    f.readPiece = nullptr;
    for (auto& ch : c.channelData) ch = nullptr;
    c.captureBufferSize = 0;
    c.channelEntries = 0;
    f.loadBufferSize = 0;
}

}  // namespace device
