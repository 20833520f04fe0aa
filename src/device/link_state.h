// LinkState: the serial link's part of the device record (the port and its
// line settings).
//
// Written by the serial subsystem (src/serial) only; the other subsystems
// read it. ResetLink gives it its defaults. What the driver needs for the
// port's transfers belongs to the port (platform::port::Port), not to this record.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace device {

struct LinkState {
    platform::port::Port* portHandle;  // open COM port, or none
    uint8_t portNumber;          // n of "COM<n>"
    int32_t connected;           // 1 while the port is open and configured
    uint8_t dataBits;
    uint8_t flowControl;  // 1 DSR/DTR, 2 CTS/RTS, 4 XON/XOFF
    uint8_t parity;
    uint8_t stopBits;
    uint32_t baudRate;
    int32_t inQueueSize;  // driver input queue in bytes
    uint8_t xonChar;
    uint8_t xoffChar;
    // Input loss accounting (serial_port.cpp). Every queue query of the
    // primitives clears the driver's error flags (ClearCommError); what it
    // cleared is kept here until the script's GetCommError reports it, once.
    uint32_t heldErrors;  // CE_* flags seen since the last GetCommError
    // Bytes still to be read that may lie before a gap the driver reported
    // (CE_RXOVER or CE_OVERRUN): the bytes queued when it was reported, less
    // what has been read since. While it is above 0 a read may span the gap;
    // an input purge sets it to 0 (the gap went with the queued bytes).
    uint32_t lossAhead;
};

// The input queue a connection asks for when it is given no usable size.
constexpr int32_t kDefaultInQueueSize = 4096;

// Gives the link its defaults: no port, COM2, 9600 baud 8N1, no flow
// control, a kDefaultInQueueSize queue, no held errors, no loss ahead. The XON/XOFF characters are kept
// (they are SetNyxFlowCtrl's); a link that never had any gets the usual
// pair. A port the link still holds is forgotten, not closed: the caller
// closes it first (ClosePort).
void ResetLink(LinkState* link);

}  // namespace device
