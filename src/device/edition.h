// The edition traits: everything that differs between NyxScript2 (edition
// 2) and the first edition NyxScript (edition 1), side by side in one table
// (Second, First), and the one build-time switch that picks a column.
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

namespace edition {

struct Second {
    static constexpr int kNumber = 2;
    // Frame: six data bytes and a 0x00 terminator; one byte per sample.
    static constexpr uint32_t kFrameBytes = 7;
    static constexpr uint32_t kStatusOffset = 5;
    static constexpr uint8_t kFrameEnd = 0x00;  // the decoded terminator
    static constexpr uint32_t kSampleBytes = 1;
    // The split takes the status byte from the frames it stores.
    static constexpr bool kSplitKeepsStatus = false;
    // Synchronisation on the 13-byte markers of the first edition's frame.
    static constexpr bool kSyncOnMarkers = false;
    // Capacity of one recording in bytes; the capture file's name buffer and
    // default name; port names "COM1" .. "COM<kPortCount>".
    static constexpr uint32_t kCaptureCapacity = 40960;
    static constexpr uint32_t kTmpFileNameSize = 256;
    static constexpr const char* kDefaultTmpFile = "NyxData.txt";
    static constexpr int kPortCount = 20;
    // The recording's messages.
    static constexpr const char* kLowBufferText = "Low buffer -> Waiting...";
    static constexpr const char* kSyncErrorText = "Sync. ERROR! Trying to recover... ";
    static constexpr bool kReportsDisconnected = true;  // RecordNyxSample prints "Disconnected!"
    static constexpr bool kReportsEvaluation = true;    // GetNyxEvaluation prints its channel and count
    // Signal generator, windows, equaliser, bio-data playback and the
    // dominant-frequency statistic, and DoFFT's use of them.
    static constexpr bool kHasSignalProcessing = true;
    // Create routine: allocate the records, then acquire the host services.
    static constexpr bool kServicesFirst = false;
    // Call with a selector beyond the table: this text printed (null:
    // nothing), this code returned.
    static constexpr const char* kUnknownSelectorText = "Error (kMoaMmErr_NotImplemented)!\n";
    static constexpr nyx::HostCode kUnknownSelectorCode = nyx::kOk;
};

struct First {
    static constexpr int kNumber = 1;
    // Frame: start marker, five 16-bit samples, status byte, end marker 0x0A.
    static constexpr uint32_t kFrameBytes = 13;
    static constexpr uint32_t kStatusOffset = 11;
    static constexpr uint8_t kFrameEnd = 0x0A;
    static constexpr uint32_t kSampleBytes = 2;
    // The split keeps a status byte with bit 7 set in statusBytes[0].
    static constexpr bool kSplitKeepsStatus = true;
    static constexpr bool kSyncOnMarkers = true;
    static constexpr uint32_t kCaptureCapacity = 16384;
    static constexpr uint32_t kTmpFileNameSize = 32;
    static constexpr const char* kDefaultTmpFile = "NyxTemp.txt";
    static constexpr int kPortCount = 10;
    static constexpr const char* kLowBufferText = "\nLow buffer -> Waiting...";
    static constexpr const char* kSyncErrorText = "\nSync. ERROR! Trying to recover... ";
    static constexpr bool kReportsDisconnected = false;
    static constexpr bool kReportsEvaluation = false;
    static constexpr bool kHasSignalProcessing = false;
    // Create routine: acquire the host services, then allocate the records.
    static constexpr bool kServicesFirst = true;
    static constexpr const char* kUnknownSelectorText = nullptr;
    static constexpr nyx::HostCode kUnknownSelectorCode = nyx::kErrSelectorRange;
};

// The column of this build.
#if NYX_EDITION == 1
using Current = First;
#else
using Current = Second;
#endif

constexpr int kEdition = Current::kNumber;
// For tests that check edition-specific results; the plug-in's own code
// reads the traits below instead.
constexpr bool kFirst = kEdition == 1;

constexpr uint32_t kFrameBytes = Current::kFrameBytes;
constexpr uint32_t kStatusOffset = Current::kStatusOffset;
constexpr uint8_t kFrameEnd = Current::kFrameEnd;
constexpr uint32_t kSampleBytes = Current::kSampleBytes;
constexpr bool kSplitKeepsStatus = Current::kSplitKeepsStatus;
constexpr bool kSyncOnMarkers = Current::kSyncOnMarkers;
constexpr uint32_t kCaptureCapacity = Current::kCaptureCapacity;
constexpr uint32_t kTmpFileNameSize = Current::kTmpFileNameSize;
constexpr const char* kDefaultTmpFile = Current::kDefaultTmpFile;
constexpr int kPortCount = Current::kPortCount;
constexpr const char* kLowBufferText = Current::kLowBufferText;
constexpr const char* kSyncErrorText = Current::kSyncErrorText;
constexpr bool kReportsDisconnected = Current::kReportsDisconnected;
constexpr bool kReportsEvaluation = Current::kReportsEvaluation;
constexpr bool kHasSignalProcessing = Current::kHasSignalProcessing;
constexpr bool kServicesFirst = Current::kServicesFirst;
constexpr const char* kUnknownSelectorText = Current::kUnknownSelectorText;
constexpr nyx::HostCode kUnknownSelectorCode = Current::kUnknownSelectorCode;

// One channel entry: a byte, or an unsigned 16-bit sample in the first
// edition (room for its two-byte samples).
using ChannelEntry = std::conditional_t<kSampleBytes == 2, uint16_t, uint8_t>;
static_assert(sizeof(ChannelEntry) == kSampleBytes, "a channel entry holds one sample");

}  // namespace edition
