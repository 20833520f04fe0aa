// Lingo handlers of this subsystem, one per method of the table (the xtra
// dispatcher routes selectors to them), grouped under the file of this
// folder that defines them. Each reads its declared arguments, stores one
// result value and returns a host code.
#pragma once

#include "host/instance.h"

namespace dsp {

// handlers_generator.cpp
nyx::HostCode SetSigGen(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetSignal(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode LoadBioData(XtraInstance* self, nyx::CallRecord* call);

// handlers_window_eq.cpp
nyx::HostCode SetWindow(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetWindow(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetBandbreite(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetBandbreite(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode ActivateEQ(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetEQ(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode ResetEQ(XtraInstance* self, nyx::CallRecord* call);

// handlers_fft.cpp
nyx::HostCode DoFFT(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetFreqVert(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetDomFreq(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode EnableDomFreq(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetFreqValues(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetMaxValue(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetMaxAmp(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetMaxFreq(XtraInstance* self, nyx::CallRecord* call);

}  // namespace dsp
