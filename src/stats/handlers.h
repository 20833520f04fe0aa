// Lingo handlers of this subsystem, one per method of the table (the xtra
// dispatcher routes selectors to them), grouped under the file of this
// folder that defines them. Each reads its declared arguments, stores one
// result value and returns a host code.
#pragma once

#include "host/instance.h"

namespace stats {

// handlers.cpp
nyx::HostCode SetLimits(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoAM(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoGM(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoQM(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoHM(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoVar(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoRVar(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoADev(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode DoSDev(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetMax(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetMin(host::XtraInstance* self, nyx::CallRecord* call);

}  // namespace stats
