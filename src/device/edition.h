// The edition traits: everything that differs between NyxScript2 (edition
// 2) and the first edition NyxScript (edition 1), side by side in one table
// (a trait a line, NyxScript2's value first), and the one build-time switch
// that picks the column.
//
// NYX_EDITION is 2 for NyxScript2 and 1 for NyxScript and must be set: the
// build (nyx_edition_library in cmake/nyx.cmake) compiles every
// edition-dependent library once per edition. Code never tests the edition
// itself; it reads the trait that says what it does differently
// (edition::kHasSignalProcessing, edition::kLowBufferText, ...). The
// method lists and the classes of each edition are in src/editions/first
// and src/editions/second.
#pragma once

#include <cstdint>
#include <type_traits>

#include "nyx/abi.h"

#if !defined(NYX_EDITION)
#error "NYX_EDITION must be set to 1 or 2 (nyx_edition_library in cmake/nyx.cmake sets it)"
#elif NYX_EDITION != 1 && NYX_EDITION != 2
#error "NYX_EDITION must be 1 or 2"
#endif

namespace device {
namespace edition {

constexpr int kEdition = NYX_EDITION;
// For tests that check edition-specific results; the plug-in's own code
// reads the traits below instead.
constexpr bool kFirst = kEdition == 1;

// The value of a trait in this build: `second` for NyxScript2, `first` for
// the first edition.
template <typename T>
constexpr T Pick(T second, T first) {
    return kEdition == 1 ? first : second;
}

// The frame: NyxScript2 sends six data bytes and a 0x00 terminator, one
// byte per sample; the first edition a start marker, five 16-bit samples,
// a status byte and the end marker 0x0A.
//                                                       NyxScript2  NyxScript
constexpr uint32_t kFrameBytes = Pick<uint32_t>(             7,         13);
constexpr uint32_t kStatusOffset = Pick<uint32_t>(           5,         11);
constexpr uint8_t kFrameEnd = Pick<uint8_t>(                 0x00,      0x0A);  // decoded
constexpr uint32_t kSampleBytes = Pick<uint32_t>(            1,         2);
// The split keeps a status byte with bit 7 set in statusBytes[0].
constexpr bool kSplitKeepsStatus = Pick(                     false,     true);
// Synchronisation on the start and end markers of the 13-byte frame
// (otherwise on the 0x00 terminator).
constexpr bool kSyncOnMarkers = Pick(                        false,     true);
// Capacity of one recording in bytes.
constexpr uint32_t kCaptureCapacity = Pick<uint32_t>(        40960,     16384);
// The capture file's name buffer and its default name.
constexpr uint32_t kTmpFileNameSize = Pick<uint32_t>(        256,       32);
constexpr const char* kDefaultTmpFile = Pick(                "NyxData.txt", "NyxTemp.txt");
// Port names accepted by OpenNyxConnection: "COM1" .. "COM<kPortCount>".
constexpr int kPortCount = Pick(                             20,        10);
// The recording's waiting and recovery messages.
constexpr const char* kLowBufferText = Pick("Low buffer -> Waiting...", "\nLow buffer -> Waiting...");
constexpr const char* kSyncErrorText =
    Pick("Sync. ERROR! Trying to recover... ", "\nSync. ERROR! Trying to recover... ");
// RecordNyxSample prints "Disconnected!"; GetNyxEvaluation prints its
// channel and count.
constexpr bool kReportsDisconnected = Pick(                  true,      false);
constexpr bool kReportsEvaluation = Pick(                    true,      false);
// Signal generator, windows, equaliser, bio-data playback and the
// dominant-frequency statistic, and DoFFT's use of them.
constexpr bool kHasSignalProcessing = Pick(                  true,      false);
// Create routine: acquire the host services before allocating the records
// (NyxScript2 allocates first).
constexpr bool kServicesFirst = Pick(                        false,     true);
// Call with a selector beyond the table: this text printed (null: nothing)
// and this code returned.
constexpr const char* kUnknownSelectorText = Pick<const char*>("Error (kMoaMmErr_NotImplemented)!\n", nullptr);
constexpr nyx::HostCode kUnknownSelectorCode = Pick(nyx::kOk, nyx::kErrSelectorRange);

// One channel entry: a byte, or an unsigned 16-bit sample in the first
// edition (room for its two-byte samples).
using ChannelEntry = std::conditional_t<kSampleBytes == 2, uint16_t, uint8_t>;
static_assert(sizeof(ChannelEntry) == kSampleBytes, "a channel entry holds one sample");

}  // namespace edition
}  // namespace device
