// The serial primitives: open, configure, read, write, count and close the
// instance's COM port through the platform's Win32-shaped driver.
#include "serial/serial_port.h"

#include <cstdio>

#include "platform/platform.h"

using namespace platform;

namespace {

constexpr uint32_t kOutQueueSize = 4096;
constexpr uint32_t kPurgeAll = kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear;

// A transfer that failed: its port's error flags are cleared so the next
// call starts clean, and the count the driver reported is the result.
uint32_t AfterFailure(Port* port, uint32_t reported) {
    uint32_t errors = 0;
    ClearCommError(port, &errors, nullptr);
    return reported;
}

// True when the driver now reports the line settings it was given. A
// driver may answer success for settings it did not apply (Wine on a
// pseudo-terminal keeps 8 data bits and no parity, and reads 14400, 56000,
// 128000 and 256000 baud back as 38400): only the read-back tells. The
// four settings SetupNyxConnection takes are compared; the flow-control
// members are the driver's business (termios has no DSR handshake).
bool InForce(Port* port, const LineState& asked) {
    LineState now{};
    now.dcbLength = kDcbLength;
    if (!GetCommState(port, &now)) return false;
    return now.baudRate == asked.baudRate && now.byteSize == asked.byteSize && now.parity == asked.parity &&
           now.stopBits == asked.stopBits;
}

}  // namespace

int32_t OpenPort(LinkState* link) {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", static_cast<int>(link->portNumber));
    link->portHandle = OpenComm(name);
    if (!link->portHandle) return 0;
    SetupComm(link->portHandle, static_cast<uint32_t>(link->inQueueSize), kOutQueueSize);
    PurgeComm(link->portHandle, kPurgeAll);
    CommTimeouts t{};
    t.readIntervalTimeout = kMaxDword;
    t.readTotalTimeoutMultiplier = 0;
    t.readTotalTimeoutConstant = 1000;
    // ms per byte at this rate (the record holds a validated rate; 0 guarded).
    t.writeTotalTimeoutMultiplier = link->baudRate ? 19200u / link->baudRate : 0u;
    t.writeTotalTimeoutConstant = 0;
    SetCommTimeouts(link->portHandle, &t);
    return 1;
}

int32_t ApplyCommState(LinkState* link) {
    LineState s{};
    s.dcbLength = kDcbLength;
    GetCommState(link->portHandle, &s);
    s.baudRate = link->baudRate;
    s.byteSize = link->dataBits;
    s.parity = link->parity;
    s.stopBits = link->stopBits;
    // Bits, not SetNyxFlowCtrl's mode numbers (see SetFlowControl).
    const bool dsr = (link->flowControl & 1) != 0;
    const bool cts = (link->flowControl & 2) != 0;
    const bool xon = (link->flowControl & 4) != 0;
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
    if (link->portHandle && SetCommState(link->portHandle, &s) && InForce(link->portHandle, s)) {
        link->connected = 1;
        return 1;
    }
    // Rejected settings leave no half-configured port behind.
    link->connected = 0;
    if (link->portHandle) CloseHandle(link->portHandle);
    link->portHandle = nullptr;
    return 0;
}

uint32_t ReadPort(const LinkState* link, uint8_t* buffer, uint32_t wanted) {
    if (!link->portHandle) return 0;
    uint32_t errors = 0;
    CommStatus st{};
    if (!ClearCommError(link->portHandle, &errors, &st)) return 0;
    if (st.inQueue < wanted) wanted = st.inQueue;
    if (wanted == 0) return 0;
    uint32_t done = 0;
    if (ReadFile(link->portHandle, buffer, wanted, &done)) return done;
    return AfterFailure(link->portHandle, done);
}

uint32_t WritePort(const LinkState* link, const uint8_t* bytes, int32_t count) {
    if (!link->portHandle || count <= 0) return 0;
    uint32_t done = 0;
    if (WriteFile(link->portHandle, bytes, static_cast<uint32_t>(count), &done)) return done;
    return AfterFailure(link->portHandle, done);
}

uint32_t BytesInQueue(const LinkState* link) {
    if (!link->portHandle) return 0;
    uint32_t errors = 0;
    CommStatus st{};
    if (!ClearCommError(link->portHandle, &errors, &st)) return 0;
    return st.inQueue;
}

int32_t ClosePort(LinkState* link) {
    link->connected = 0;
    if (link->portHandle) {
        EscapeCommFunction(link->portHandle, kClrDtr);  // DTR low before anything is released
        PurgeComm(link->portHandle, kPurgeAll);
        CloseHandle(link->portHandle);
        link->portHandle = nullptr;
    }
    return 1;
}
