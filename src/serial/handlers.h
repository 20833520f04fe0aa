// Lingo handlers of this subsystem, one per method of the table (the xtra
// dispatcher routes selectors to them), grouped under the file of this
// folder that defines them. Each reads its declared arguments, stores one
// result value and returns a host code.
#pragma once

#include "host/instance.h"

namespace serial {

// handlers.cpp
nyx::HostCode GetNyxInit(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetNyxFlowCtrl(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetNyxTimeOut(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode EscapeNyxComm(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode FlushNyxComm(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode PurgeNyxComm(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetCommError(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode OpenNyxConnection(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode SetupNyxConnection(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode GetBufferCount(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode WriteNyxByte(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode ReadNyxByte(XtraInstance* self, nyx::CallRecord* call);
nyx::HostCode CloseNyxConnection(XtraInstance* self, nyx::CallRecord* call);

}  // namespace serial
