// FindFrameStart: positions the port at the start of a frame by reading the
// byte stream one byte at a time (nothing past the boundary is consumed).
//
// Success: synchronized = 1, syncStatus = 0, true; the next byte in the
// port is byte 0 of a frame. Failure: synchronized = 0, syncStatus = 9,
// false. It fails when no nonzero byte arrives within 5000 ms, or when no
// boundary is found within another 5000 ms; an input queue that runs empty
// during the boundary search waits for more bytes within that limit. Every
// turn that reads nothing yields through platform::port::IdleWait. 7-byte frames:
// a zero is only taken for the terminator where the frame's other zeros
// (data bytes may be 0) lead up to it and the byte after it is not 0; a
// stream whose frames have a column of zeros anywhere else finds no
// boundary (see FindBoundary7).
//
// It reads the port through the serial functions and writes the capture's
// frame sync only.
#pragma once

#include "device/device_state.h"

namespace acquisition {

bool FindFrameStart(device::LinkState* link, device::CaptureState* c);

}  // namespace acquisition
