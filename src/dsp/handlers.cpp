// Lingo handlers of the signal-processing methods (being filled in).
#include "dsp/handlers.h"

namespace lingo {

nyx::HostCode SetSigGen(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetSignal(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode SetWindow(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetWindow(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode SetBandbreite(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetBandbreite(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode ActivateEQ(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode SetEQ(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode ResetEQ(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode LoadBioData(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode DoFFT(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetFreqVert(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetDomFreq(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode EnableDomFreq(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetFreqValues(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetMaxValue(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetMaxAmp(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetMaxFreq(XtraInstance*, nyx::CallRecord*) { return 0; }

}  // namespace lingo
