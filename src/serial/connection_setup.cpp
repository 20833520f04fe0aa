// Line settings: SetupNyxConnection, GetNyxInit and SetNyxFlowCtrl.
#include "platform/platform.h"
#include "serial/connection_ops.h"
#include "serial/serial_port.h"

namespace serial {

namespace {
constexpr int32_t kBaudRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 128000, 256000};
}

bool IsBaudRate(int32_t baud) {
    for (int32_t b : kBaudRates)
        if (b == baud) return true;
    return false;
}

bool SetupConnection(device::DeviceState* d, int32_t baud, int32_t size, int32_t parity, int32_t stop) {
    if (IsBaudRate(baud)) d->link.baudRate = static_cast<uint32_t>(baud);
    if (size >= 5 && size <= 8) d->link.dataBits = static_cast<uint8_t>(size);
    if (parity >= 0 && parity <= 4) d->link.parity = static_cast<uint8_t>(parity);
    if (stop >= 0 && stop <= 2) d->link.stopBits = static_cast<uint8_t>(stop);
    if (!ApplyCommState(&d->link)) return false;
    device::LoseFrameSync(&d->capture);  // the frame reader must find a frame start again
    return true;
}

InitReport ReadSettings(const device::LinkState* link) {
    InitReport r{link->inQueueSize, static_cast<int32_t>(link->baudRate), link->dataBits, link->parity,
                 link->stopBits};
    platform::port::LineState s{};
    s.dcbLength = platform::port::kDcbLength;
    if (platform::port::GetCommState(link->portHandle, &s)) {
        r.baud = static_cast<int32_t>(s.baudRate);
        r.dataBits = s.byteSize;
        r.parity = s.parity;
        r.stopBits = s.stopBits;
    }
    return r;
}

void ChooseXonXoff(int32_t xChar, uint8_t* xon, uint8_t* xoff) {
    uint8_t on = platform::port::kXonChar;
    if (xChar >= 1 && (xChar & 0xFF) != 0) on = static_cast<uint8_t>(xChar & 0xFF);
    *xon = on;
    *xoff = static_cast<uint8_t>((on + 2) & 0xFF);
}

bool SetFlowControl(device::LinkState* link, int32_t bFlow, int32_t xChar) {
    using namespace platform::port;
    if (!link->connected) return false;
    // The mode number (1 DSR/DTR, 2 CTS/RTS, 3 XON/XOFF) is stored as it
    // is, although ApplyCommState reads flowControl as bits (1, 2, 4): the
    // device's scripts have always relied on what that gives, so mode 3
    // turns into both hardware handshakes at the next SetupNyxConnection,
    // and a mode 4 (no flow control here) into XON/XOFF there.
    link->flowControl = static_cast<uint8_t>(bFlow & 0xFF);
    LineState s{};
    s.dcbLength = kDcbLength;
    GetCommState(link->portHandle, &s);
    s.fOutxDsrFlow = bFlow == 1;
    s.fDtrControl = bFlow == 1 ? kDtrControlHandshake : kDtrControlEnable;
    s.fOutxCtsFlow = bFlow == 2;
    s.fRtsControl = bFlow == 2 ? kRtsControlHandshake : kRtsControlEnable;
    s.fOutX = s.fInX = bFlow == 3;
    if (bFlow == 3) ChooseXonXoff(xChar, &link->xonChar, &link->xoffChar);
    s.xonChar = link->xonChar;
    s.xoffChar = link->xoffChar;
    s.xonLim = 100;
    s.xoffLim = 100;
    return SetCommState(link->portHandle, &s);
}

}  // namespace serial
