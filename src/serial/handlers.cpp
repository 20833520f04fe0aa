// Lingo handlers of the connection methods: read the arguments, run the
// operation of connection_ops.h, store one result.
#include "serial/handlers.h"

#include <cstdio>
#include <cstring>

#include "device/device_state.h"
#include "host/host_io.h"
#include "serial/connection_ops.h"
#include "serial/serial_port.h"

namespace {

// An instance without a record (its creation ran out of memory, and no
// OpenNyxConnection has made one since) has no port: every method but
// OpenNyxConnection answers at once as for a port that is not open, 0 or
// an empty list, and WriteNyxByte writes nothing.

// Stores n as the call's result; the handler's host code is then 0.
nyx::HostCode StoreIntegerResult(host::XtraInstance* self, nyx::CallRecord* call, int32_t n) {
    host::ResultInteger(self, call, n);
    return nyx::kOk;
}

// The script's 1 or 0 for an operation's success or failure.
nyx::HostCode StoreDoneResult(host::XtraInstance* self, nyx::CallRecord* call, bool done) {
    return StoreIntegerResult(self, call, done ? 1 : 0);
}

}  // namespace

namespace serial {

using host::ArgInteger;

nyx::HostCode GetNyxInit(host::XtraInstance* self, nyx::CallRecord* call) {
    if (!self->device || !self->device->link.connected) return StoreIntegerResult(self, call, 0);
    const device::LinkState* link = &self->device->link;
    const serial::InitReport r = serial::ReadSettings(link);
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", static_cast<int>(link->portNumber));
    nyx::Value* list = host::ResultNewList(self, call);
    host::AppendString(self, list, name);
    host::AppendInteger(self, list, r.inQueue);
    host::AppendInteger(self, list, r.baud);
    host::AppendInteger(self, list, r.dataBits);
    host::AppendInteger(self, list, r.parity);
    host::AppendInteger(self, list, r.stopBits);
    return nyx::kOk;
}

nyx::HostCode SetNyxFlowCtrl(host::XtraInstance* self, nyx::CallRecord* call) {
    if (!self->device) return StoreIntegerResult(self, call, 0);
    return StoreDoneResult(self, call,
                              serial::SetFlowControl(&self->device->link, ArgInteger(self, call, 1), ArgInteger(self, call, 2)));
}

nyx::HostCode SetNyxTimeOut(host::XtraInstance* self, nyx::CallRecord* call) {
    if (!self->device) return StoreIntegerResult(self, call, 0);
    return StoreDoneResult(self, call,
                              serial::SetTimeouts(&self->device->link, ArgInteger(self, call, 1), ArgInteger(self, call, 2)));
}

nyx::HostCode EscapeNyxComm(host::XtraInstance* self, nyx::CallRecord* call) {
    if (!self->device) return StoreIntegerResult(self, call, 0);
    return StoreDoneResult(self, call, serial::Escape(&self->device->link, ArgInteger(self, call, 1)));
}

nyx::HostCode FlushNyxComm(host::XtraInstance* self, nyx::CallRecord* call) {
    if (!self->device) return StoreIntegerResult(self, call, 0);
    return StoreDoneResult(self, call, serial::Flush(&self->device->link));
}

nyx::HostCode PurgeNyxComm(host::XtraInstance* self, nyx::CallRecord* call) {
    if (!self->device) return StoreIntegerResult(self, call, 0);
    return StoreDoneResult(self, call, serial::Purge(&self->device->link, ArgInteger(self, call, 1)));
}

nyx::HostCode GetCommError(host::XtraInstance* self, nyx::CallRecord* call) {
    if (!self->device) return StoreIntegerResult(self, call, 0);
    return StoreIntegerResult(self, call, serial::ReadCommError(self->device));
}

nyx::HostCode OpenNyxConnection(host::XtraInstance* self, nyx::CallRecord* call) {
    host::ResultInteger(self, call, 0);
    char name[256];
    host::ArgString(self, call, 1, name, sizeof name);
    const int32_t inQueue = ArgInteger(self, call, 2);
    switch (serial::OpenConnection(self, name, inQueue)) {
        case serial::OpenOutcome::kOpened: return StoreIntegerResult(self, call, 1);
        case serial::OpenOutcome::kNotOpened: return nyx::kOk;
        case serial::OpenOutcome::kOutOfMemory: return nyx::kErrOutOfMemory;  // the method's documented code
    }
    return nyx::kOk;
}

nyx::HostCode SetupNyxConnection(host::XtraInstance* self, nyx::CallRecord* call) {
    if (!self->device) return StoreIntegerResult(self, call, 0);  // nothing was ever opened
    return StoreDoneResult(self, call,
                              serial::SetupConnection(self->device, ArgInteger(self, call, 1), ArgInteger(self, call, 2),
                                                      ArgInteger(self, call, 3), ArgInteger(self, call, 4)));
}

nyx::HostCode GetBufferCount(host::XtraInstance* self, nyx::CallRecord* call) {
    if (!self->device) return StoreIntegerResult(self, call, 0);
    return StoreIntegerResult(self, call, static_cast<int32_t>(BytesInQueue(&self->device->link)));
}

nyx::HostCode WriteNyxByte(host::XtraInstance* self, nyx::CallRecord* call) {
    constexpr uint32_t kWorkSize = 255;
    char* text = static_cast<char*>(host::Alloc(self, kWorkSize));
    if (!text) return nyx::kOk;  // no work buffer: the result stays as the host prepared it
    text[0] = '\0';
    host::ArgString(self, call, 1, text, kWorkSize);
    const size_t length = std::strlen(text);  // ArgString always terminates
    if (length == 0) {
        host::Free(self, text);
        return StoreIntegerResult(self, call, 0);
    }
    // The text is an argument of the format, never the format itself.
    char line[kWorkSize + 48];
    std::snprintf(line, sizeof line, "\nBlock: %s, Len: %ld", text, static_cast<long>(length));
    host::Print(self, line);
    const uint32_t sent =
        self->device ? WritePort(&self->device->link, reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(length))
                     : 0;
    host::Print1(self, "\n ret = %ld\n", static_cast<int32_t>(sent));
    host::Free(self, text);
    return StoreIntegerResult(self, call, static_cast<int32_t>(sent));
}

nyx::HostCode ReadNyxByte(host::XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* list = host::ResultNewList(self, call);
    if (!self->device) return nyx::kOk;
    int32_t n = ArgInteger(self, call, 1);
    if (n > serial::kReadCap) n = serial::kReadCap;
    if (n < 1) return nyx::kOk;
    uint8_t* buffer = static_cast<uint8_t*>(host::Alloc(self, static_cast<uint32_t>(n)));
    if (!buffer) return nyx::kOk;
    bool timedOut = false;
    const uint32_t got = serial::ReadBytes(&self->device->link, buffer, static_cast<uint32_t>(n), &timedOut);
    if (timedOut) host::Print(self, "\nError: Low buffer!\n");
    for (uint32_t i = 0; i < got; ++i) host::AppendInteger(self, list, buffer[i]);
    host::Free(self, buffer);
    return nyx::kOk;
}

nyx::HostCode CloseNyxConnection(host::XtraInstance* self, nyx::CallRecord* call) {
    // Closes a configured port and also one that was opened but never
    // configured (ClosePort is safe on any record). The connection's claim
    // on its capture file ends with it.
    if (self->device) {
        ClosePort(&self->device->link);
        device::ReleaseCaptureClaim(&self->device->captureFile);
    }
    return StoreIntegerResult(self, call, 1);
}

}  // namespace serial
