// The serial primitives: open, configure, read, write, count and close the
// instance's COM port through the platform's Win32-shaped driver.
#include "serial/serial_port.h"

#include <cstdio>

#include "platform/platform.h"

using namespace platform;

namespace {

constexpr uint32_t kOutQueueSize = 4096;
constexpr uint32_t kPurgeAll = kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear;

// Waits for an overlapped transfer that went pending; the count that the
// driver reports either way. On a failed wait the port's error flags are
// cleared so the next call starts clean.
uint32_t FinishPending(Port* port, Overlapped* ov) {
    uint32_t done = 0;
    for (;;) {
        if (GetOverlappedResult(port, ov, &done, true)) return done;
        if (LastError() != kErrorIoIncomplete) break;
    }
    uint32_t errors = 0;
    ClearCommError(port, &errors, nullptr);
    return done;
}

}  // namespace

int32_t OpenPort(DeviceState* d) {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", static_cast<int>(d->portNumber));
    d->portHandle = OpenComm(name);
    if (!d->portHandle) return 0;
    SetupComm(d->portHandle, static_cast<uint32_t>(d->inQueueSize), kOutQueueSize);
    PurgeComm(d->portHandle, kPurgeAll);
    CommTimeouts t{};
    t.readIntervalTimeout = kMaxDword;
    t.readTotalTimeoutMultiplier = 0;
    t.readTotalTimeoutConstant = 1000;
    // ms per byte at this rate (the record holds a validated rate; 0 guarded).
    t.writeTotalTimeoutMultiplier = d->baudRate ? 19200u / d->baudRate : 0u;
    t.writeTotalTimeoutConstant = 0;
    SetCommTimeouts(d->portHandle, &t);
    return 1;
}

int32_t ApplyCommState(DeviceState* d) {
    LineState s{};
    s.dcbLength = 28;
    GetCommState(d->portHandle, &s);
    s.baudRate = d->baudRate;
    s.byteSize = d->dataBits;
    s.parity = d->parity;
    s.stopBits = d->stopBits;
    // Bits, not SetNyxFlowCtrl's mode numbers (see SetFlowControl).
    const bool dsr = (d->flowControl & 1) != 0;
    const bool cts = (d->flowControl & 2) != 0;
    const bool xon = (d->flowControl & 4) != 0;
    s.fOutxDsrFlow = dsr;
    s.fDtrControl = dsr ? kDtrControlHandshake : kDtrControlEnable;
    s.fOutxCtsFlow = cts;
    s.fRtsControl = cts ? kRtsControlHandshake : kRtsControlEnable;
    s.fOutX = xon;
    s.fInX = xon;
    s.xonChar = 17;
    s.xoffChar = 19;
    s.xonLim = 100;
    s.xoffLim = 100;
    s.fBinary = true;
    s.fParity = true;
    if (d->portHandle && SetCommState(d->portHandle, &s)) {
        d->connected = 1;
        return 1;
    }
    // Rejected settings leave no half-configured port behind; the events
    // stay with the record for the next open.
    d->connected = 0;
    if (d->portHandle) CloseHandle(d->portHandle);
    d->portHandle = nullptr;
    return 0;
}

uint32_t ReadPort(DeviceState* d, uint8_t* buffer, uint32_t wanted) {
    if (!d->portHandle) return 0;
    uint32_t errors = 0;
    CommStatus st{};
    if (!ClearCommError(d->portHandle, &errors, &st)) return 0;
    if (st.inQueue < wanted) wanted = st.inQueue;
    if (wanted == 0) return 0;
    uint32_t done = 0;
    if (ReadFile(d->portHandle, buffer, wanted, &done, &d->readOverlapped)) return done;
    if (LastError() == kErrorIoPending) return FinishPending(d->portHandle, &d->readOverlapped);
    ClearCommError(d->portHandle, &errors, nullptr);
    return 0;
}

uint32_t WritePort(DeviceState* d, const uint8_t* bytes, int32_t count) {
    if (!d->portHandle || count <= 0) return 0;
    uint32_t done = 0;
    if (WriteFile(d->portHandle, bytes, static_cast<uint32_t>(count), &done, &d->writeOverlapped)) return done;
    if (LastError() == kErrorIoPending) return FinishPending(d->portHandle, &d->writeOverlapped);
    uint32_t errors = 0;
    ClearCommError(d->portHandle, &errors, nullptr);
    return 0;
}

uint32_t BytesInQueue(DeviceState* d) {
    if (!d->portHandle) return 0;
    uint32_t errors = 0;
    CommStatus st{};
    if (!ClearCommError(d->portHandle, &errors, &st)) return 0;
    return st.inQueue;
}

int32_t ClosePort(DeviceState* d) {
    d->connected = 0;
    if (d->portHandle) {
        EscapeCommFunction(d->portHandle, kClrDtr);  // DTR low before anything is released
        PurgeComm(d->portHandle, kPurgeAll);
        CloseHandle(d->portHandle);
        d->portHandle = nullptr;
    }
    if (d->readOverlapped.event) CloseIoEvent(d->readOverlapped.event);
    if (d->writeOverlapped.event) CloseIoEvent(d->writeOverlapped.event);
    d->readOverlapped.event = nullptr;
    d->writeOverlapped.event = nullptr;
    return 1;
}
