// Lingo handlers of the acquisition methods (being filled in).
#include "acquisition/handlers.h"

namespace lingo {

nyx::HostCode SaveNyxComm(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode NyxSynchronize(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode ReadNyxFrame(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode RecordNyxSample(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetNyxEvaluation(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode EvaluateNyxList(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetTimeValues(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetNyxUnits(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode GetNyxTmpFile(XtraInstance*, nyx::CallRecord*) { return 0; }
nyx::HostCode SetNyxTmpFile(XtraInstance*, nyx::CallRecord*) { return 0; }

}  // namespace lingo
