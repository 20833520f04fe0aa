// Lingo handlers of this subsystem, one per method of the table (the xtra
// dispatcher routes selectors to them), grouped under the file of this
// folder that defines them. Each reads its declared arguments, stores one
// result value and returns a host code.
#pragma once

#include "host/instance.h"

namespace acquisition {

// handlers_file.cpp
nyx::HostCode SaveNyxComm(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetNyxTmpFile(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetNyxTmpFile(host::XtraInstance* self, nyx::CallRecord* call);

// handlers_frames.cpp
nyx::HostCode NyxSynchronize(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode ReadNyxFrame(host::XtraInstance* self, nyx::CallRecord* call);

// handlers_record.cpp
nyx::HostCode RecordNyxSample(host::XtraInstance* self, nyx::CallRecord* call);

// handlers_eval.cpp
nyx::HostCode GetNyxEvaluation(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode EvaluateNyxList(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetTimeValues(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetNyxUnits(host::XtraInstance* self, nyx::CallRecord* call);

}  // namespace acquisition
