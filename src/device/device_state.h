// DeviceState: the per-instance record of every subsystem but the
// statistics. A plain record; its only operation is InitDeviceState.
//
// Lifecycle: the create routine allocates it zero-filled from the host
// allocator (no port, no events, no buffers, initDone 0); InitDeviceState
// gives it its defaults on every OpenNyxConnection (and on the first
// SetSigGen); the destroy routine closes a port that is still open and frees
// the owned buffers and the record.
//
// Ownership: the record owns portHandle and the two I/O events, and the host
// blocks captureBuffer, loadBuffer and channelData[0..5]. Sizes:
//   captureBuffer   captureBufferSize bytes (captureCapacity * 4 + 10 at open)
//   channelData[j]  channelEntries entries (captureCapacity / 7 + 10 at open)
//   loadBuffer      loadBufferSize bytes (tmpFileValues + 10 at a load)
// The *Size/*Entries fields record the real sizes of the blocks so every
// reader and writer can stay inside them.
#pragma once

#include <cstdint>

#include "device/edition.h"
#include "platform/platform.h"

struct XtraInstance;
struct FftPlan;

constexpr int kChannelCount = 6;
constexpr int kEqBins = 130;
constexpr int kTableMax = 556;  // windowTable, sigGenTable
constexpr int kHistogramSize = 33;

struct DeviceState {
    // serial link
    platform::Port* portHandle;
    uint8_t portNumber;
    int32_t connected;
    // capture flags
    int32_t captureDecoded;
    int32_t liveFrames;
    int32_t channelsSplit;
    // line settings
    uint8_t dataBits;
    uint8_t flowControl;
    uint8_t parity;
    uint8_t stopBits;
    uint32_t baudRate;
    int32_t inQueueSize;
    // capture bookkeeping
    uint32_t capturedBytes;
    uint32_t captureTarget;
    uint32_t captureCapacity;
    uint32_t tmpFileValues;
    uint32_t loadedValues;
    // spectrum
    double freqStep;
    int32_t fftLength;
    int32_t eqActive;
    double eqFactors[kEqBins];
    int32_t bandwidth;
    uint32_t windowLength;
    uint16_t windowId;
    float windowTable[kTableMax];
    // The spectra's transform engine with its tables (standard allocator):
    // made by the first DoFFT, kept across calls and connections, deleted by
    // the destroy routine (dsp/fft_plan.h). Not touched by InitDeviceState.
    FftPlan* fftPlan;
    // signal generator
    int32_t sigGenActive;
    float sigGenFreq;
    float sigGenAmp;
    int32_t sigGenN;
    float sigGenTable[kTableMax];
    uint32_t sigGenCount;
    // bio-data playback
    uint32_t bioMaxFrame;
    char bioFileName[256];
    uint8_t bioDataLoaded;
    uint8_t bioRestart;
    uint8_t bioEnd;
    int32_t bioFilePos;
    // dominant frequency
    uint8_t domFreqEnabled;
    float domFreq;
    int32_t domFreqHistogram[kHistogramSize];
    int32_t domFreqMode;
    uint32_t domFreqModeCount;
    // capture file read back
    uint8_t* loadBuffer;
    // overlapped I/O records
    platform::Overlapped writeOverlapped;
    platform::Overlapped readOverlapped;
    // captured frames and their split
    uint8_t* captureBuffer;
    edition::ChannelEntry* channelData[kChannelCount];
    int32_t sampleCount;
    int32_t statusWords[4];
    uint8_t statusBytes[2];
    uint8_t syncStatus;
    uint16_t frameCount;
    uint8_t xonChar;
    uint8_t xoffChar;
    char tmpFileName[edition::kTmpFileNameSize];
    int32_t synchronized;
    int32_t initDone;
    // real sizes of the owned blocks (0 when absent)
    uint32_t captureBufferSize;
    uint32_t channelEntries;
    uint32_t loadBufferSize;
    // capture file bookkeeping beyond the counts (byte offsets in the file)
    uint64_t tmpFileStart;      // where the values counted in tmpFileValues begin
    uint64_t loadResumeOffset;  // where the last load stopped reading...
    uint32_t loadResumeValues;  // ...after this many values of loadBuffer (0: read from tmpFileStart)
};

// Gives the record its defaults (see the field list in the record's
// documentation): 1 on success, -1 when an I/O event cannot be created.
// Before resetting, it releases what an earlier initialisation left: the
// I/O events still held and the load buffer (the capture and channel buffers
// stay; OpenNyxConnection replaces them). A port that is still open must be
// closed by the caller first (OpenNyxConnection does). `self` supplies the
// host allocator for that release; it may be null for a record that owns no
// host blocks.
int32_t InitDeviceState(XtraInstance* self, DeviceState* d);

// Frees every host block the record owns (captureBuffer, loadBuffer,
// channelData 0..5, each once) and clears the pointers and sizes.
void FreeDeviceBuffers(XtraInstance* self, DeviceState* d);
