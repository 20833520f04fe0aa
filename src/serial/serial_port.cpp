// The serial primitives: open, configure, read, write, count and close the
// instance's COM port through the platform's Win32-shaped driver.
#include "serial/serial_port.h"

#include <cstdio>

#include "platform/platform.h"

namespace serial {

namespace port = platform::port;

namespace {

constexpr uint32_t kOutQueueSize = 4096;
constexpr uint32_t kPurgeAll = port::kPurgeTxAbort | port::kPurgeRxAbort | port::kPurgeTxClear | port::kPurgeRxClear;

constexpr uint32_t kLossFlags = port::kCeRxOver | port::kCeOverrun;

// Every ClearCommError of the primitives goes through here. The flags it
// clears are held for GetCommError. A loss (CE_RXOVER: the input queue was
// full; CE_OVERRUN: the UART lost a character) is a gap somewhere after the
// bytes still queued from before it and no later than the last byte queued
// now: the bytes queued now are the most that can precede it. So a read
// may span the gap until that many bytes have been read (lossAhead counts
// them down in ReadPort). Natively the POSIX backend's own queue reports
// CE_RXOVER whenever it drops; a Windows driver reports both flags; Wine on
// a pseudo-terminal reports no flags at all (it throttles the sender).
bool Query(device::LinkState* link, port::CommStatus* status) {
    uint32_t errors = 0;
    port::CommStatus st{};
    if (!port::ClearCommError(link->portHandle, &errors, &st)) return false;
    link->heldErrors |= errors;
    if ((errors & kLossFlags) && st.inQueue > link->lossAhead) link->lossAhead = st.inQueue;
    if (status) *status = st;
    return true;
}

// A transfer that failed: its port's error flags are cleared (and held) so
// the next call starts clean, and the count the driver reported is the result.
uint32_t AfterFailure(device::LinkState* link, uint32_t reported) {
    Query(link, nullptr);
    return reported;
}

// True when the driver now reports the line settings it was given. A
// driver may answer success for settings it did not apply (Wine on a
// pseudo-terminal keeps 8 data bits and no parity, and reads 14400, 56000,
// 128000 and 256000 baud back as 38400): only the read-back tells. The
// four settings SetupNyxConnection takes are compared; the flow-control
// members are the driver's business (termios has no DSR handshake).
bool InForce(port::Port* port, const port::LineState& asked) {
    port::LineState now{};
    now.dcbLength = port::kDcbLength;
    if (!port::GetCommState(port, &now)) return false;
    return now.baudRate == asked.baudRate && now.byteSize == asked.byteSize && now.parity == asked.parity &&
           now.stopBits == asked.stopBits;
}

}  // namespace

bool OpenPort(device::LinkState* link) {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", static_cast<int>(link->portNumber));
    link->portHandle = port::OpenComm(name);
    link->heldErrors = 0;
    link->lossAhead = 0;
    if (!link->portHandle) return false;
    port::SetupComm(link->portHandle, static_cast<uint32_t>(link->inQueueSize), kOutQueueSize);
    port::PurgeComm(link->portHandle, kPurgeAll);
    port::CommTimeouts t{};
    t.readIntervalTimeout = port::kMaxDword;
    t.readTotalTimeoutMultiplier = 0;
    t.readTotalTimeoutConstant = 1000;
    // ms per byte at this rate (the record holds a validated rate; 0 guarded).
    t.writeTotalTimeoutMultiplier = link->baudRate ? 19200u / link->baudRate : 0u;
    t.writeTotalTimeoutConstant = 0;
    port::SetCommTimeouts(link->portHandle, &t);
    return true;
}

bool ApplyCommState(device::LinkState* link) {
    port::LineState s{};
    s.dcbLength = port::kDcbLength;
    port::GetCommState(link->portHandle, &s);
    s.baudRate = link->baudRate;
    s.byteSize = link->dataBits;
    s.parity = link->parity;
    s.stopBits = link->stopBits;
    // Bits, not SetNyxFlowCtrl's mode numbers (see SetFlowControl).
    const bool dsr = (link->flowControl & 1) != 0;
    const bool cts = (link->flowControl & 2) != 0;
    const bool xon = (link->flowControl & 4) != 0;
    s.fOutxDsrFlow = dsr;
    s.fDtrControl = dsr ? port::kDtrControlHandshake : port::kDtrControlEnable;
    s.fOutxCtsFlow = cts;
    s.fRtsControl = cts ? port::kRtsControlHandshake : port::kRtsControlEnable;
    s.fOutX = xon;
    s.fInX = xon;
    s.xonChar = port::kXonChar;
    s.xoffChar = port::kXoffChar;
    s.xonLim = 100;
    s.xoffLim = 100;
    s.fBinary = true;
    s.fParity = true;
    if (link->portHandle && port::SetCommState(link->portHandle, &s) && InForce(link->portHandle, s)) {
        link->connected = 1;
        return true;
    }
    // Rejected settings leave no half-configured port behind.
    link->connected = 0;
    if (link->portHandle) port::CloseHandle(link->portHandle);
    link->portHandle = nullptr;
    return false;
}

uint32_t ReadPort(device::LinkState* link, uint8_t* buffer, uint32_t wanted, bool* acrossLoss) {
    if (acrossLoss) *acrossLoss = false;
    if (!link->portHandle) return 0;
    port::CommStatus st{};
    if (!Query(link, &st)) return 0;
    if (st.inQueue < wanted) wanted = st.inQueue;
    if (wanted == 0) return 0;
    uint32_t done = 0;
    const bool ok = port::ReadFile(link->portHandle, buffer, wanted, &done);
    // Bytes that were queued ahead of a reported loss: the gap may lie
    // among them or right after them. Counted before a failure's own query,
    // which may report a loss of bytes queued after these.
    if (acrossLoss) *acrossLoss = link->lossAhead > 0 && done > 0;
    link->lossAhead -= done < link->lossAhead ? done : link->lossAhead;
    return ok ? done : AfterFailure(link, done);
}

uint32_t WritePort(device::LinkState* link, const uint8_t* bytes, int32_t count) {
    if (!link->portHandle || count <= 0) return 0;
    uint32_t done = 0;
    if (port::WriteFile(link->portHandle, bytes, static_cast<uint32_t>(count), &done)) return done;
    return AfterFailure(link, done);
}

uint32_t BytesInQueue(device::LinkState* link) {
    if (!link->portHandle) return 0;
    port::CommStatus st{};
    if (!Query(link, &st)) return 0;
    return st.inQueue;
}

uint32_t TakeCommErrors(device::LinkState* link) {
    if (!link->portHandle) link->heldErrors = 0;  // no port, no flags
    else Query(link, nullptr);
    const uint32_t errors = link->heldErrors;
    link->heldErrors = 0;
    return errors;
}

void NoteInputPurged(device::LinkState* link) {
    // A flag the driver reports now is of a drop before the purge: held,
    // but the gap was among the bytes the purge discarded.
    if (link->portHandle) Query(link, nullptr);
    link->lossAhead = 0;
}

void ClosePort(device::LinkState* link) {
    link->connected = 0;
    if (link->portHandle) {
        port::EscapeCommFunction(link->portHandle, port::kClrDtr);  // DTR low before anything is released
        port::PurgeComm(link->portHandle, kPurgeAll);
        port::CloseHandle(link->portHandle);
        link->portHandle = nullptr;
    }
    link->heldErrors = 0;
    link->lossAhead = 0;
}

}  // namespace serial
