// The serial driver on Windows: the Win32 communications API over a port
// record that holds the handle and what its overlapped transfers need. Only
// the DCB members of LineState are copied in and out; every other DCB
// member keeps what the driver reported.
#include <windows.h>

#include <cstdio>
#include <new>

#include "platform/platform.h"
#include "platform/win32/win32_port.h"

namespace platform {
namespace port {

// An open port. Its transfers are overlapped (the handle is opened with
// FILE_FLAG_OVERLAPPED), one record per direction, each with its own
// manual-reset event: a transfer that goes pending keeps its OVERLAPPED
// until GetOverlappedResult has finished it, and a read and a write never
// share one. Besides that, what the backend keeps per port (host thread
// only):
//   pendingErrors  error flags that PurgeComm read from the driver (it asks
//                  for the output queue's count, and ClearCommError clears
//                  the flags as it reports them), handed to the caller's
//                  next ClearCommError so no error is lost;
//   bytesPerSecond the line's rate at its settings, for the idle wait (so a
//                  wait's turn costs no GetCommState); 0 until known.
struct Port {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE claim = nullptr;  // the port's named claim (Claim), held while open
    OVERLAPPED read{};
    OVERLAPPED write{};
    DWORD pendingErrors = 0;
    uint32_t bytesPerSecond = 0;
};

namespace {

HANDLE H(Port* port) { return port ? port->handle : INVALID_HANDLE_VALUE; }

uint32_t openPorts = 0;  // host thread only

// Closes what OpenComm made for the port (each part that exists) and frees
// it; the result of closing the port's handle.
bool Destroy(Port* port) {
    const bool closed = port->handle != INVALID_HANDLE_VALUE && ::CloseHandle(port->handle) != 0;
    if (port->read.hEvent) ::CloseHandle(port->read.hEvent);
    if (port->write.hEvent) ::CloseHandle(port->write.hEvent);
    if (port->claim) ::CloseHandle(port->claim);  // after the port: the next owner finds it free
    delete port;
    return closed;
}

// A port is opened without sharing, and a Windows driver refuses a second
// open itself. Wine's driver does not (on a pseudo-terminal a second
// CreateFile succeeds, in this process or another), so each open port is
// also claimed by a named kernel object that lives as long as a handle to
// it: the port's owner holds it, a second open finds it and gives up before
// it touches the port, and a process that ends releases it with its other
// handles. The Global namespace reaches every session, like the port
// itself; an object there that another user made cannot be opened
// (ERROR_ACCESS_DENIED): the port is taken all the same.
//   result: the claim (the caller owns it), or null with LastError 5 when
//   the port is taken; INVALID_HANDLE_VALUE when no claim could be made
//   (the driver's refusal is then the only guard).
HANDLE Claim(const char* comName) {
    char name[64];
    std::snprintf(name, sizeof name, "Global\\NyxScript.port.%s", comName);
    HANDLE claim = CreateMutexA(nullptr, FALSE, name);
    const DWORD e = GetLastError();
    if (claim && e == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(claim);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (claim) return claim;
    if (e == ERROR_ACCESS_DENIED) return nullptr;  // LastError stays 5
    return INVALID_HANDLE_VALUE;
}

// A fresh record for the next transfer: zero offsets, the direction's event.
OVERLAPPED* Fresh(OVERLAPPED* ov) {
    const HANDLE event = ov->hEvent;
    ZeroMemory(ov, sizeof *ov);
    ov->hEvent = event;
    return ov;
}

// The end of a transfer that ReadFile/WriteFile started on `ov`: `started`
// and `n` are what the call returned. A transfer that went pending is
// waited for (again while the driver says it is incomplete). A failure
// leaves LastError as the failing call set it; *transferred is then 0 when
// the call itself failed, else the count the wait reported.
bool Finish(Port* port, OVERLAPPED* ov, BOOL started, DWORD n, uint32_t* transferred) {
    if (!started) {
        if (GetLastError() != ERROR_IO_PENDING) {
            if (transferred) *transferred = 0;
            return false;
        }
        for (;;) {
            n = 0;
            if (::GetOverlappedResult(port->handle, ov, &n, TRUE)) break;
            const DWORD e = GetLastError();
            if (e == ERROR_IO_INCOMPLETE) continue;
            if (e == ERROR_TIMEOUT) break;  // Wine: a timed-out read ends with what arrived
            if (transferred) *transferred = n;
            return false;
        }
    }
    if (transferred) *transferred = n;
    return true;
}

DWORD TakePending(Port* port) {
    if (!port) return 0;
    const DWORD f = port->pendingErrors;
    port->pendingErrors = 0;
    return f;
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
    if (!comName) comName = "";
    char path[32];
    std::snprintf(path, sizeof path, "\\\\.\\%s", comName);
    // The claim first: a port another owner holds is not opened at all, so
    // nothing of this open (the purge that follows it) reaches that owner.
    HANDLE claim = Claim(comName);
    if (!claim) return nullptr;
    if (claim == INVALID_HANDLE_VALUE) claim = nullptr;
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();  // CreateFile's: no such port, or the driver's refusal
        if (claim) ::CloseHandle(claim);
        SetLastError(e);
        return nullptr;
    }
    Port* port = new (std::nothrow) Port;
    if (!port) {
        ::CloseHandle(h);
        if (claim) ::CloseHandle(claim);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    port->handle = h;
    port->claim = claim;
    // Unnamed, manual-reset, initially non-signalled: what an overlapped
    // transfer's event must be.
    port->read.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (port->read.hEvent) port->write.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!port->write.hEvent) {
        const DWORD e = GetLastError();  // CreateEvent's, kept past the closes
        Destroy(port);
        SetLastError(e);
        return nullptr;
    }
    ++openPorts;
    return port;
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
            if (port) port->pendingErrors |= e;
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
    if (port) port->bytesPerSecond = BytesPerSecond(d);
    return true;
}

bool ClearCommError(Port* port, uint32_t* errors, CommStatus* status) {
    DWORD e = 0;
    COMSTAT st{};
    if (!::ClearCommError(H(port), &e, status ? &st : nullptr)) return false;
    e |= TakePending(port);
    if (errors) *errors = e;
    if (status) {
        status->inQueue = st.cbInQue;
        status->outQueue = st.cbOutQue;
    }
    return true;
}

bool EscapeCommFunction(Port* port, uint32_t function) { return ::EscapeCommFunction(H(port), function) != 0; }

bool FlushFileBuffers(Port* port) { return ::FlushFileBuffers(H(port)) != 0; }

bool ReadFile(Port* port, void* buffer, uint32_t count, uint32_t* transferred) {
    if (!port) {
        if (transferred) *transferred = 0;
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    DWORD n = 0;
    const BOOL ok = ::ReadFile(port->handle, buffer, count, &n, Fresh(&port->read));
    if (!ok && GetLastError() == ERROR_TIMEOUT) {
        // Wine reports an empty total-timeout read as a failure: it is 0 bytes.
        if (transferred) *transferred = 0;
        return true;
    }
    return Finish(port, &port->read, ok, n, transferred);
}

bool WriteFile(Port* port, const void* bytes, uint32_t count, uint32_t* transferred) {
    if (!port) {
        if (transferred) *transferred = 0;
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    DWORD n = 0;
    const BOOL ok = ::WriteFile(port->handle, bytes, count, &n, Fresh(&port->write));
    return Finish(port, &port->write, ok, n, transferred);
}

bool CloseHandle(Port* port) {
    if (!port) return false;
    if (!Destroy(port)) return false;
    --openPorts;
    return true;
}

namespace win32 {

uint32_t LineBytesPerSecond(Port* port) {
    if (!port) return 0;
    if (port->bytesPerSecond) return port->bytesPerSecond;
    DCB d{};
    d.DCBlength = sizeof d;
    if (!::GetCommState(port->handle, &d)) return 0;
    port->bytesPerSecond = BytesPerSecond(d);
    return port->bytesPerSecond;
}

}  // namespace win32

}  // namespace port
}  // namespace platform
