// The capture file: every aligned recording appends its decoded bytes to
// it as text, and the load mode and the evaluation read it back.
//
// Format (one decimal field per captured byte, in capture order):
//
//   bytes  content
//   4      the value 0..255 right-aligned in 3 characters, then one space
//          ("  7 ", " 42 ", "255 ")
//   2      CR LF after every 28th value of one append (four 7-byte frames);
//          a full line is 112 characters plus CR LF
//
// An append ends without a line break unless its count is a multiple of 28;
// the next append goes on on the same line. No header, count or trailer.
// The bytes are the same on every platform: the file is written in binary
// mode with an explicit CR LF. Readers skip any whitespace (space, tab, CR,
// LF, VT, FF), so LF-only files read the same.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "device/device_state.h"

namespace acq {

// The text of `count` values in the capture file format.
std::string FormatCaptureText(const uint8_t* values, uint32_t count);

// Reads at most `limit` whitespace-separated unsigned decimal numbers from
// `in` into out[0..limit), each modulo 256. Stops at the end of the input or
// at a token that does not start with a digit (a sign is no digit); a token
// such as "12ab" gives 12 and then stops at "ab". Returns the count stored.
uint32_t ParseCaptureText(std::istream& in, uint8_t* out, uint32_t limit);

// Appends the capturedBytes decoded bytes of captureBuffer to tmpFileName.
// restart truncates the file (creating it when missing) and sets
// tmpFileValues and loadedValues to 0 first. On success tmpFileValues grows
// by capturedBytes. False when the name is empty, the file cannot be opened
// or a write fails (e.g. a full disk); the counters then leave out this
// recording.
bool AppendCaptureFile(DeviceState* d, bool restart);

// Reads the capture file from its beginning into loadBuffer: at most
// tmpFileValues values and never more than loadBufferSize. Returns
// loadedValues, the count stored. Returns 0 without changing anything when
// the name is empty or the file cannot be opened; with no loadBuffer it
// sets loadedValues = 0 and returns 0.
uint32_t ReadCaptureFile(DeviceState* d);

}  // namespace acq
