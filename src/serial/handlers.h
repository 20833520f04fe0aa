// Lingo handlers of this subsystem, one per method of the table (the xtra
// dispatcher routes selectors to them), grouped under the file of this
// folder that defines them. Each reads its declared arguments, stores one
// result value and returns a host code.
#pragma once

#include "host/instance.h"

namespace serial {

// handlers.cpp
nyx::HostCode GetNyxInit(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetNyxFlowCtrl(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetNyxTimeOut(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode EscapeNyxComm(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode FlushNyxComm(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode PurgeNyxComm(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetCommError(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode OpenNyxConnection(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetupNyxConnection(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetBufferCount(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode WriteNyxByte(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode ReadNyxByte(host::XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode CloseNyxConnection(host::XtraInstance* self, nyx::CallRecord* call);

}  // namespace serial
