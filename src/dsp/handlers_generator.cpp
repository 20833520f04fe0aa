// Lingo handlers of the signal generator and bio-data playback.
#include <cstdint>
#include <cstring>

#include "device/device_state.h"
#include "dsp/bio_data.h"
#include "dsp/handlers.h"
#include "dsp/signal_gen.h"
#include "host/host_io.h"

namespace dsp {

// SetSigGen(flag, Freq, Amp, N): flag 1 activates (the table is generated at
// its next use), any other value deactivates; Freq, Amp and N are stored on
// every call. Initialises a record that never was. Result 1.
nyx::HostCode SetSigGen(host::XtraInstance* self, nyx::CallRecord* call) {
    device::DeviceState* d = self->device;
    if (d && d->initDone != 1) device::InitDeviceState(self, d);
    const int32_t flag = host::ArgInteger(self, call, 1);
    const double freq = host::ArgFloat(self, call, 2);
    const double amp = host::ArgFloat(self, call, 3);
    const int32_t n = host::ArgInteger(self, call, 4);
    if (d) {
        if (flag == 1 && d->generator.sigGenActive != 1) {
            d->generator.sigGenActive = 1;
            d->generator.sigGenCount = 0;
            host::Print(self, "SigGen was activated.\n");
        } else if (flag != 1 && d->generator.sigGenActive == 1) {
            d->generator.sigGenActive = 0;
            host::Print(self, "SigGen was deactivated.\n");
        }
        d->generator.sigGenFreq = dsp::NarrowToFloat(freq);
        d->generator.sigGenAmp = dsp::NarrowToFloat(amp);
        d->generator.sigGenN = n;
    }
    host::ResultInteger(self, call, 1);
    return nyx::kOk;
}

// GetSignal: the generated samples as floats (generated first when needed).
nyx::HostCode GetSignal(host::XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* result = host::ResultNewList(self, call);
    device::DeviceState* d = self->device;
    if (!d) return nyx::kOk;
    if (d->generator.sigGenActive != 1) {
        host::Print(self, "SigGen not actived yet!\n");
        return nyx::kOk;
    }
    if (d->generator.sigGenCount == 0) dsp::GenerateSignal(&d->generator);
    const uint32_t n =
        d->generator.sigGenCount < static_cast<uint32_t>(device::kTableMax) ? d->generator.sigGenCount : device::kTableMax;
    host::AppendFloats(self, result, d->generator.sigGenTable, static_cast<int32_t>(n));
    return nyx::kOk;
}

// LoadBioData(bioFile, maxFrame, fReset): loads the next chunk of maxFrame
// frames; fReset 1 starts bioFile from its beginning. Result: the frames
// loaded, or 0 after an error or a short chunk (which ends playback until
// the next reset).
nyx::HostCode LoadBioData(host::XtraInstance* self, nyx::CallRecord* call) {
    device::DeviceState* d = self->device;
    char name[sizeof(d->playback.bioFileName)];
    host::ArgString(self, call, 1, name, sizeof(name));
    const int32_t maxFrame = host::ArgInteger(self, call, 2);
    const int32_t reset = host::ArgInteger(self, call, 3);
    host::ResultInteger(self, call, 0);
    if (!d) return nyx::kOk;
    if (reset == 1) {
        d->playback.bioRestart = 1;
        d->playback.bioEnd = 0;
        std::memcpy(d->playback.bioFileName, name, sizeof(d->playback.bioFileName));
        d->playback.bioFileName[sizeof(d->playback.bioFileName) - 1] = '\0';
    }
    if (d->playback.bioEnd) return nyx::kOk;
    d->playback.bioMaxFrame = static_cast<uint32_t>(maxFrame);
    if (!dsp::ReadBioData(&d->playback, &d->capture, &d->dominant)) {
        host::Print(self, "BioData load error!\n");
        return nyx::kOk;
    }
    // The end of the file: fewer frames than the request, capped at what
    // the channels hold, so a request above the capacity goes on in full
    // chunks and only the real end stops playback.
    if (static_cast<uint32_t>(d->capture.sampleCount) < dsp::BioChunkFrames(d->playback, d->capture)) {
        d->playback.bioEnd = 1;
        if (self->messages) {
            self->messages->Print2("BioLoadError or End Of File! (LoadLen:%ld <> MaxFrame:%ld)\n",
                                   d->capture.sampleCount, maxFrame);
        }
        return nyx::kOk;
    }
    host::ResultInteger(self, call, d->capture.sampleCount);
    return nyx::kOk;
}

}  // namespace dsp
