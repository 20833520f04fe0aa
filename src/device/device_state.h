// DeviceState: the per-instance record of every subsystem but the
// statistics, one sub-record per subsystem. Each sub-record is written by
// the subsystem named in its header only; where one subsystem's work must
// change another's state it calls a function of the owner's record:
//
//   link         LinkState         serial link (src/serial)
//   capture      CaptureState      frame sync, capture, channel split (src/acquisition)
//   captureFile  CaptureFileState  capture file and its read back (src/acquisition)
//   spectrum     SpectrumState     DoFFT, window, equaliser (src/dsp)
//   generator    GeneratorState    signal generator (src/dsp)
//   playback     PlaybackState     bio-data playback (src/dsp)
//   dominant     DomFreqState      dominant-frequency statistic (src/dsp)
//
// Lifecycle: NewDeviceState, its one creator, makes it zero-filled in a
// block of the host allocator (no port, no buffers, initDone 0) for the
// create routine, or for OpenNyxConnection when creation could not; InitDeviceState gives every
// sub-record its defaults on every OpenNyxConnection (and on the first
// SetSigGen); the destroy routine closes a port that is still open and
// frees the owned buffers and the record.
//
// Ownership: the record owns link.portHandle (the platform's port, with
// what the backend keeps for its transfers) and the host blocks
// capture.captureBuffer, capture.channelData[0..5] and captureFile.loadBuffer
// (sizes in capture_state.h, capture_file_state.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "device/capture_file_state.h"
#include "device/capture_state.h"
#include "device/dom_freq_state.h"
#include "device/edition.h"
#include "device/generator_state.h"
#include "device/link_state.h"
#include "device/playback_state.h"
#include "device/fft_state.h"

namespace host {
struct XtraInstance;
}

namespace device {

struct DeviceState {
    LinkState link;
    CaptureState capture;
    CaptureFileState captureFile;
    SpectrumState spectrum;
    GeneratorState generator;
    PlaybackState playback;
    DomFreqState dominant;
    int32_t initDone;  // 1 once InitDeviceState has run
};

// Every sub-record, and the record, is a trivial type: its state is made by
// zero-filling (NewDeviceState) and by its reset, never by a constructor or
// a member initializer, which would not run there.
static_assert(std::is_trivial<LinkState>::value && std::is_trivial<CaptureState>::value &&
                  std::is_trivial<CaptureFileState>::value && std::is_trivial<SpectrumState>::value &&
                  std::is_trivial<GeneratorState>::value && std::is_trivial<PlaybackState>::value &&
                  std::is_trivial<DomFreqState>::value && std::is_trivial<DeviceState>::value,
              "the device record and its sub-records are zero-filled, not constructed");

// The one creator of the record: a zero-filled DeviceState in a block of
// the instance's host allocator, or null when the allocator refuses. Freed
// by the destroy routine.
DeviceState* NewDeviceState(host::XtraInstance* self);

// Gives every sub-record its defaults (its Reset function); none can fail. What an earlier initialisation left
// is released first: the load buffer (the capture and channel buffers stay;
// OpenNyxConnection replaces them). A port that is still open must be
// closed by the caller first (OpenNyxConnection does). `self` supplies the
// host allocator for that release; it may be null for a record that owns
// no host blocks.
void InitDeviceState(host::XtraInstance* self, DeviceState* d);

// Frees every host block the record owns (captureBuffer, loadBuffer,
// channelData 0..5, each once) and clears the pointers and sizes.
void FreeDeviceBuffers(host::XtraInstance* self, DeviceState* d);

}  // namespace device
