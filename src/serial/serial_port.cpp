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
    std::snprintf(name, sizeof name, "COM%d", static_cast<int>(d->link.portNumber));
    d->link.portHandle = OpenComm(name);
    if (!d->link.portHandle) return 0;
    SetupComm(d->link.portHandle, static_cast<uint32_t>(d->link.inQueueSize), kOutQueueSize);
    PurgeComm(d->link.portHandle, kPurgeAll);
    CommTimeouts t{};
    t.readIntervalTimeout = kMaxDword;
    t.readTotalTimeoutMultiplier = 0;
    t.readTotalTimeoutConstant = 1000;
    // ms per byte at this rate (the record holds a validated rate; 0 guarded).
    t.writeTotalTimeoutMultiplier = d->link.baudRate ? 19200u / d->link.baudRate : 0u;
    t.writeTotalTimeoutConstant = 0;
    SetCommTimeouts(d->link.portHandle, &t);
    return 1;
}

int32_t ApplyCommState(DeviceState* d) {
    LineState s{};
    s.dcbLength = kDcbLength;
    GetCommState(d->link.portHandle, &s);
    s.baudRate = d->link.baudRate;
    s.byteSize = d->link.dataBits;
    s.parity = d->link.parity;
    s.stopBits = d->link.stopBits;
    // Bits, not SetNyxFlowCtrl's mode numbers (see SetFlowControl).
    const bool dsr = (d->link.flowControl & 1) != 0;
    const bool cts = (d->link.flowControl & 2) != 0;
    const bool xon = (d->link.flowControl & 4) != 0;
    s.fOutxDsrFlow = dsr;
    s.fDtrControl = dsr ? kDtrControlHandshake : kDtrControlEnable;
    s.fOutxCtsFlow = cts;
    s.fRtsControl = cts ? kRtsControlHandshake : kRtsControlEnable;
    s.fOutX = xon;
    s.fInX = xon;
    s.xonChar = kXonChar;
    s.xoffChar = kXoffChar;
    s.xonLim = 100;
    s.xoffLim = 100;
    s.fBinary = true;
    s.fParity = true;
    if (d->link.portHandle && SetCommState(d->link.portHandle, &s)) {
        d->link.connected = 1;
        return 1;
    }
    // Rejected settings leave no half-configured port behind; the events
    // stay with the record for the next open.
    d->link.connected = 0;
    if (d->link.portHandle) CloseHandle(d->link.portHandle);
    d->link.portHandle = nullptr;
    return 0;
}

uint32_t ReadPort(DeviceState* d, uint8_t* buffer, uint32_t wanted) {
    if (!d->link.portHandle) return 0;
    uint32_t errors = 0;
    CommStatus st{};
    if (!ClearCommError(d->link.portHandle, &errors, &st)) return 0;
    if (st.inQueue < wanted) wanted = st.inQueue;
    if (wanted == 0) return 0;
    uint32_t done = 0;
    if (ReadFile(d->link.portHandle, buffer, wanted, &done, &d->link.readOverlapped)) return done;
    if (LastError() == kErrorIoPending) return FinishPending(d->link.portHandle, &d->link.readOverlapped);
    ClearCommError(d->link.portHandle, &errors, nullptr);
    return 0;
}

uint32_t WritePort(DeviceState* d, const uint8_t* bytes, int32_t count) {
    if (!d->link.portHandle || count <= 0) return 0;
    uint32_t done = 0;
    if (WriteFile(d->link.portHandle, bytes, static_cast<uint32_t>(count), &done, &d->link.writeOverlapped))
        return done;
    if (LastError() == kErrorIoPending) return FinishPending(d->link.portHandle, &d->link.writeOverlapped);
    uint32_t errors = 0;
    ClearCommError(d->link.portHandle, &errors, nullptr);
    return 0;
}

uint32_t BytesInQueue(DeviceState* d) {
    if (!d->link.portHandle) return 0;
    uint32_t errors = 0;
    CommStatus st{};
    if (!ClearCommError(d->link.portHandle, &errors, &st)) return 0;
    return st.inQueue;
}

int32_t ClosePort(DeviceState* d) {
    d->link.connected = 0;
    if (d->link.portHandle) {
        EscapeCommFunction(d->link.portHandle, kClrDtr);  // DTR low before anything is released
        PurgeComm(d->link.portHandle, kPurgeAll);
        CloseHandle(d->link.portHandle);
        d->link.portHandle = nullptr;
    }
    ReleaseIoEvents(&d->link);
    return 1;
}
