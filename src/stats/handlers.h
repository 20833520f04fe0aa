// Lingo handlers of this subsystem, one per method of the table (the xtra
// dispatcher routes selectors to them), grouped under the file of this
// folder that defines them. Each reads its declared arguments, stores one
// result value and returns a host code.
#pragma once

#include "host/instance.h"

namespace stats {

// handlers.cpp
nyx::HostCode SetLimits(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoAM(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoGM(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoQM(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoHM(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoVar(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoRVar(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoADev(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoSDev(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetMax(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetMin(XtraInstance* self, nyx::CallRecord* call);

}  // namespace stats
