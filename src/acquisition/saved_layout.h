// The layout SaveNyxComm writes: decimal values, each followed by one space,
// no padding. Values join a line while it is shorter than 82 characters (a
// full line is 82..85 characters), then the line ends with LF (0x0A); the
// last line ends after the last value, also with LF.
#pragma once

#include <cstdint>
#include <string>

namespace acquisition {

// The line that starts at values[*pos] (LF included); advances *pos past
// it. Call while *pos < count.
std::string NextSavedLine(const uint8_t* values, uint32_t count, uint32_t* pos);

}  // namespace acquisition
