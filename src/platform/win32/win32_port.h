// Internal to the Windows backend: what serial_win32.cpp knows about an open
// port that the idle wait of system_win32.cpp uses. Host thread only.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform {
namespace port {
namespace win32 {

// Bytes per second the port's line carries at its current settings (start
// bit, data bits, parity, stop bits), as last set or read; 0 when unknown.
uint32_t LineBytesPerSecond(Port* port);

}  // namespace win32
}  // namespace port
}  // namespace platform
