// Lingo handlers of this subsystem, one per method of the table (the xtra
// dispatcher routes selectors to them), grouped under the file of this
// folder that defines them. Each reads its declared arguments, stores one
// result value and returns a host code.
#pragma once

#include "host/instance.h"

namespace acquisition {

// handlers_file.cpp
nyx::HostCode SaveNyxComm(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetNyxTmpFile(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetNyxTmpFile(XtraInstance* self, nyx::CallRecord* call);

// handlers_frames.cpp
nyx::HostCode NyxSynchronize(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode ReadNyxFrame(XtraInstance* self, nyx::CallRecord* call);

// handlers_record.cpp
nyx::HostCode RecordNyxSample(XtraInstance* self, nyx::CallRecord* call);

// handlers_eval.cpp
nyx::HostCode GetNyxEvaluation(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode EvaluateNyxList(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetTimeValues(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetNyxUnits(XtraInstance* self, nyx::CallRecord* call);

}  // namespace acquisition
