// The one build-time edition switch. NYX_EDITION is 2 for NyxScript2 and 1
// for the first edition NyxScript, and must be set; the build compiles the
// edition-dependent libraries once per edition. Everything that differs
// between the two is a constant here or a function chosen by kEdition.
#pragma once

#include <cstdint>

#if !defined(NYX_EDITION)
#error "NYX_EDITION must be set to 1 or 2 (nyx_edition_library in cmake/nyx.cmake sets it)"
#elif NYX_EDITION != 1 && NYX_EDITION != 2
#error "NYX_EDITION must be 1 or 2"
#endif

namespace edition {

constexpr int kEdition = NYX_EDITION;
constexpr bool kFirst = (NYX_EDITION == 1);

// Bytes per frame on the wire: 7 (six data bytes and a terminator), or 13
// in the first edition.
constexpr uint32_t kFrameBytes = kFirst ? 13u : 7u;
// Capacity of one recording in bytes.
constexpr uint32_t kCaptureCapacity = kFirst ? 16384u : 40960u;
// Capture file name buffer and its default.
constexpr uint32_t kTmpFileNameSize = kFirst ? 32u : 256u;
constexpr const char* kDefaultTmpFile = kFirst ? "NyxTemp.txt" : "NyxData.txt";
// Port names accepted by OpenNyxConnection: "COM1" .. "COM<kPortCount>".
constexpr int kPortCount = kFirst ? 10 : 20;

// One channel entry: a byte, or an unsigned 16-bit sample in the first edition.
#if NYX_EDITION == 1
using ChannelEntry = uint16_t;
#else
using ChannelEntry = uint8_t;
#endif

}  // namespace edition
