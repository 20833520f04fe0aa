// Lingo handlers of this subsystem, one per method of the table (the xtra
// dispatcher routes selectors to them), grouped under the file of this
// folder that defines them. Each reads its declared arguments, stores one
// result value and returns a host code.
#pragma once

#include "host/instance.h"

namespace dsp {

// handlers_generator.cpp
nyx::HostCode SetSigGen(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetSignal(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode LoadBioData(host::XtraInstance* self, nyx::CallRecord* call);

// handlers_window_eq.cpp
nyx::HostCode SetWindow(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetWindow(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetBandbreite(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetBandbreite(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode ActivateEQ(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetEQ(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode ResetEQ(host::XtraInstance* self, nyx::CallRecord* call);

// handlers_fft.cpp
nyx::HostCode DoFFT(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetFreqVert(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetDomFreq(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode EnableDomFreq(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetFreqValues(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetMaxValue(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetMaxAmp(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetMaxFreq(host::XtraInstance* self, nyx::CallRecord* call);

}  // namespace dsp
