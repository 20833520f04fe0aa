// The serial driver on Windows: a thin pass-through to the Win32
// communications API. Only the DCB members of LineState are copied in and
// out; every other DCB member keeps what the driver reported.
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/win32/win32_port.h"

namespace platform {

namespace {

HANDLE H(Port* port) { return port ? reinterpret_cast<HANDLE>(port) : INVALID_HANDLE_VALUE; }

OVERLAPPED* ToWin(Overlapped* ov, OVERLAPPED* win) {
    ZeroMemory(win, sizeof *win);
    win->Offset = ov->offset;
    win->OffsetHigh = ov->offsetHigh;
    win->hEvent = reinterpret_cast<HANDLE>(ov->event);
    return win;
}

// One OVERLAPPED per record: a transfer that goes pending must keep the
// same OVERLAPPED until GetOverlappedResult, so the Win32 record lives
// beside ours (the serial code never has more than one read and one write).
struct Slot {
    Overlapped* owner;
    OVERLAPPED win;
};
Slot slots[4];

OVERLAPPED* WinFor(Overlapped* ov) {
    for (Slot& s : slots)
        if (s.owner == ov) return &s.win;
    for (Slot& s : slots)
        if (!s.owner) {
            s.owner = ov;
            return &s.win;
        }
    // All slots taken (more records than the serial code uses): reuse the first.
    slots[0].owner = ov;
    return &slots[0].win;
}

uint32_t openPorts = 0;  // host thread only

// What the backend keeps per open port (host thread only):
//   pendingErrors  error flags that PurgeComm read from the driver (it asks
//                  for the output queue's count, and ClearCommError clears
//                  the flags as it reports them), handed to the caller's
//                  next ClearCommError so no error is lost;
//   bytesPerSecond the line's rate at its settings, for the idle wait (so a
//                  wait's turn costs no GetCommState); 0 until known.
struct PortInfo {
    HANDLE port;
    DWORD pendingErrors;
    uint32_t bytesPerSecond;
};
PortInfo infos[8];

PortInfo* InfoFor(HANDLE h, bool create) {
    for (PortInfo& p : infos)
        if (p.port == h) return &p;
    if (!create) return nullptr;
    for (PortInfo& p : infos)
        if (!p.port) {
            p = PortInfo{h, 0, 0};
            return &p;
        }
    return nullptr;  // more ports than slots: no pending flags, rate read each time
}

DWORD TakePending(HANDLE h) {
    PortInfo* p = InfoFor(h, false);
    if (!p) return 0;
    const DWORD f = p->pendingErrors;
    p->pendingErrors = 0;
    return f;
}

void KeepPending(HANDLE h, DWORD flags) {
    if (!flags) return;
    if (PortInfo* p = InfoFor(h, true)) p->pendingErrors |= flags;
}

uint32_t BytesPerSecond(const DCB& d) {
    const uint32_t bits = 1u + d.ByteSize + (d.Parity ? 1u : 0u) + (d.StopBits ? 2u : 1u);
    return d.BaudRate / bits;
}

void FromDcb(const DCB& d, LineState* s) {
    s->dcbLength = d.DCBlength;
    s->baudRate = d.BaudRate;
    s->byteSize = d.ByteSize;
    s->parity = d.Parity;
    s->stopBits = d.StopBits;
    s->fBinary = d.fBinary;
    s->fParity = d.fParity;
    s->fOutxCtsFlow = d.fOutxCtsFlow;
    s->fOutxDsrFlow = d.fOutxDsrFlow;
    s->fDtrControl = static_cast<uint8_t>(d.fDtrControl);
    s->fRtsControl = static_cast<uint8_t>(d.fRtsControl);
    s->fOutX = d.fOutX;
    s->fInX = d.fInX;
    s->xonLim = d.XonLim;
    s->xoffLim = d.XoffLim;
    s->xonChar = static_cast<uint8_t>(d.XonChar);
    s->xoffChar = static_cast<uint8_t>(d.XoffChar);
}

void ToDcb(const LineState& s, DCB* d) {
    d->DCBlength = sizeof(DCB);
    d->BaudRate = s.baudRate;
    d->ByteSize = s.byteSize;
    d->Parity = s.parity;
    d->StopBits = s.stopBits;
    d->fBinary = s.fBinary;
    d->fParity = s.fParity;
    d->fOutxCtsFlow = s.fOutxCtsFlow;
    d->fOutxDsrFlow = s.fOutxDsrFlow;
    d->fDtrControl = s.fDtrControl;
    d->fRtsControl = s.fRtsControl;
    d->fOutX = s.fOutX;
    d->fInX = s.fInX;
    d->XonLim = s.xonLim;
    d->XoffLim = s.xoffLim;
    d->XonChar = static_cast<char>(s.xonChar);
    d->XoffChar = static_cast<char>(s.xoffChar);
}

}  // namespace

uint32_t LastError() { return GetLastError(); }

Port* OpenComm(const char* comName) {
    // "\\.\COMn" reaches every port; plain "COMn" only COM1..COM9.
    char path[32];
    std::snprintf(path, sizeof path, "\\\\.\\%s", comName ? comName : "");
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    ++openPorts;
    InfoFor(h, true);
    return reinterpret_cast<Port*>(h);
}

uint32_t PortsOpen() { return openPorts; }

bool SetupComm(Port* port, uint32_t inQueue, uint32_t outQueue) { return ::SetupComm(H(port), inQueue, outQueue) != 0; }

// A completed write has left the driver, and no write is ever outstanding
// between calls, so the output flags have nothing to discard once the
// output queue is empty. They are then left out: Wine implements both as
// tcflush(TCOFLUSH), which on a pseudo-terminal throws away what the device
// side received and has not read yet (bytes WriteFile reported as written).
// On Windows leaving them out changes nothing.
bool PurgeComm(Port* port, uint32_t flags) {
    const HANDLE h = H(port);
    if (flags & (PURGE_TXABORT | PURGE_TXCLEAR)) {
        DWORD e = 0;
        COMSTAT st{};
        if (::ClearCommError(h, &e, &st)) {
            KeepPending(h, e);
            if (st.cbOutQue == 0) {
                flags &= ~static_cast<uint32_t>(PURGE_TXABORT | PURGE_TXCLEAR);
                if (flags == 0) return true;
            }
        }
    }
    return ::PurgeComm(h, flags) != 0;
}

bool SetCommTimeouts(Port* port, const CommTimeouts* t) {
    COMMTIMEOUTS w{t->readIntervalTimeout, t->readTotalTimeoutMultiplier, t->readTotalTimeoutConstant,
                   t->writeTotalTimeoutMultiplier, t->writeTotalTimeoutConstant};
    return ::SetCommTimeouts(H(port), &w) != 0;
}

bool GetCommTimeouts(Port* port, CommTimeouts* t) {
    COMMTIMEOUTS w{};
    if (!::GetCommTimeouts(H(port), &w)) return false;
    *t = CommTimeouts{w.ReadIntervalTimeout, w.ReadTotalTimeoutMultiplier, w.ReadTotalTimeoutConstant,
                      w.WriteTotalTimeoutMultiplier, w.WriteTotalTimeoutConstant};
    return true;
}

bool GetCommState(Port* port, LineState* state) {
    DCB d{};
    d.DCBlength = sizeof(DCB);
    if (!::GetCommState(H(port), &d)) return false;
    FromDcb(d, state);
    return true;
}

bool SetCommState(Port* port, const LineState* state) {
    DCB d{};
    d.DCBlength = sizeof(DCB);
    if (!::GetCommState(H(port), &d)) return false;  // the members we do not carry
    ToDcb(*state, &d);
    if (!::SetCommState(H(port), &d)) return false;
    if (PortInfo* p = InfoFor(H(port), true)) p->bytesPerSecond = BytesPerSecond(d);
    return true;
}

bool ClearCommError(Port* port, uint32_t* errors, CommStatus* status) {
    DWORD e = 0;
    COMSTAT st{};
    if (!::ClearCommError(H(port), &e, status ? &st : nullptr)) return false;
    e |= TakePending(H(port));
    if (errors) *errors = e;
    if (status) {
        status->inQueue = st.cbInQue;
        status->outQueue = st.cbOutQue;
    }
    return true;
}

bool EscapeCommFunction(Port* port, uint32_t function) { return ::EscapeCommFunction(H(port), function) != 0; }

bool FlushFileBuffers(Port* port) { return ::FlushFileBuffers(H(port)) != 0; }

bool ReadFile(Port* port, void* buffer, uint32_t count, uint32_t* transferred, Overlapped* ov) {
    DWORD n = 0;
    OVERLAPPED* w = ov ? ToWin(ov, WinFor(ov)) : nullptr;
    const BOOL ok = ::ReadFile(H(port), buffer, count, &n, w);
    if (transferred) *transferred = n;
    if (!ok && GetLastError() == ERROR_TIMEOUT) {
        // Wine reports an empty total-timeout read as a failure: it is 0 bytes.
        if (transferred) *transferred = 0;
        return true;
    }
    return ok != 0;
}

bool WriteFile(Port* port, const void* bytes, uint32_t count, uint32_t* transferred, Overlapped* ov) {
    DWORD n = 0;
    OVERLAPPED* w = ov ? ToWin(ov, WinFor(ov)) : nullptr;
    const BOOL ok = ::WriteFile(H(port), bytes, count, &n, w);
    if (transferred) *transferred = n;
    return ok != 0;
}

bool GetOverlappedResult(Port* port, Overlapped* ov, uint32_t* transferred, bool wait) {
    DWORD n = 0;
    const BOOL ok = ::GetOverlappedResult(H(port), WinFor(ov), &n, wait ? TRUE : FALSE);
    if (transferred) *transferred = n;
    if (!ok && GetLastError() == ERROR_TIMEOUT) return true;  // timed-out read: what arrived
    return ok != 0;
}

bool CloseHandle(Port* port) {
    if (!port) return false;
    if (PortInfo* p = InfoFor(H(port), false)) *p = PortInfo{};
    if (!::CloseHandle(H(port))) return false;
    --openPorts;
    return true;
}

Event* CreateIoEvent() { return reinterpret_cast<Event*>(CreateEventA(nullptr, TRUE, FALSE, nullptr)); }

void CloseIoEvent(Event* event) {
    if (event) ::CloseHandle(reinterpret_cast<HANDLE>(event));
}

namespace win32 {

uint32_t LineBytesPerSecond(Port* port) {
    PortInfo* p = InfoFor(H(port), false);
    if (p && p->bytesPerSecond) return p->bytesPerSecond;
    DCB d{};
    d.DCBlength = sizeof d;
    if (!::GetCommState(H(port), &d)) return 0;
    const uint32_t rate = BytesPerSecond(d);
    if (p) p->bytesPerSecond = rate;
    return rate;
}

}  // namespace win32

}  // namespace platform
