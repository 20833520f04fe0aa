// The simulated measuring device: a deterministic source of the device's
// byte stream (frames as sent on the wire), with per-channel signals and
// faults on demand. Pure code, no I/O: nyx-sim, the stage's --sim and the
// tests drive the same model.
//
// Frame k stands for the sample instant t = k / 128 s. Every value below is
// a function of (seed, k) alone, so DecodedFrame(k) can be asked for any k
// and equals what NextFrame sent for that frame before faults were applied.
//
// Second-edition frame (7 bytes), decoded values:
//   0 EEG   1 EMG   2 EKG   3 RESP   4 RESIST   5 status   6 terminator 0x00
//   data bytes 1..255 (never 0); status bit 7 clear: byte 4 is quantity 50
//   (resist50), set: quantity 51 (resist51); the two alternate frame by frame
//   (even k: 50, odd k: 51). Status bits 0..6 are statusBits; a status that
//   would be 0 becomes 0x01.
// First-edition frame (13 bytes), decoded values:
//   0 start marker 0x0D
//   1..10 five unsigned 16-bit samples, high byte first: EEG, EMG, EKG, RESP,
//         RESIST; 10-bit values 0..1023 (the 8-bit shapes times 4, EEG
//         around 512); high bytes are often 0
//   11 status (as above)   12 end marker 0x0A
// On the wire every byte of either frame is bit-reversed (MirrorByte).
//
// Faults (frame numbers count every frame the model produced, from 0):
//   silent          nothing is ever sent
//   garbageAtFrame  garbageBytes pseudo-random bytes (any value, 0 included)
//                   are sent just before frame garbageAtFrame
//   dropEvery N     in frames N-1, 2N-1, ... byte 3 is not sent
//   zeroEvery N     in frames N-1, 2N-1, ... byte 0 is sent as 0x00
//   zeroStatus      the status byte of every frame is sent as 0x00 (a
//                   column of zeros beside the terminator)
//   stopAfterFrames after this many frames nothing more is sent
//
// Replay: instead of the generated signals the frames come from a recording
// (replayFrames, decoded bytes, 7 per frame): a capture file as it is, or
// (replayChannelsOnly) EEG..RESP from an EDF recording with RESIST and the
// status byte generated as above. leadIn copies of the first recorded frame
// go first; at the end the stream stops (as stopAfterFrames does) or starts
// again at the first recorded frame (replayLoop). Faults apply to the
// replayed frames as to generated ones. Second-edition frames only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

constexpr int kFrameBytes = 7;               // second edition
constexpr int kFirstEditionFrameBytes = 13;  // first edition
constexpr double kFramesPerSecond = 128.0;   // frames per second of signal time

// Bit i of the result is bit 7 - i of b (wire order <-> value order).
uint8_t MirrorByte(uint8_t b);

struct SimOptions {
    // signals (decoded values 1..255; data bytes are never 0 unless a fault asks)
    std::vector<double> eegFreqs{10.0};  // Hz of each EEG sine component
    std::vector<double> eegAmps{60.0};   // amplitude of each component (counts)
    double eegNoise = 4.0;               // amplitude of the added noise
    double emgNoise = 20.0;
    double heartRate = 72.0;             // beats per minute (EKG pulse train)
    double respFreq = 0.25;              // Hz
    int resist50 = 100;                  // the two resistance quantities
    int resist51 = 180;
    int statusBits = 0x01;               // status byte bits 0..6
    uint32_t seed = 1;
    bool firstEdition = false;           // 13-byte frames instead of 7-byte ones
    // faults
    bool silent = false;                 // send nothing at all
    int64_t garbageAtFrame = -1;         // insert a burst of garbage before this frame
    int garbageBytes = 0;
    int dropEvery = 0;                   // drop one byte every N frames (0 = never)
    int zeroEvery = 0;                   // a zero data byte every N frames (0 = never)
    bool zeroStatus = false;             // the status byte of every frame sent as 0
    int64_t stopAfterFrames = -1;        // the stream stops after this many frames
    // replay (empty: the generated signals)
    std::shared_ptr<const std::vector<uint8_t>> replayFrames;
    bool replayChannelsOnly = false;     // bytes 0..3 replayed, 4 and 5 generated
    bool replayLoop = false;             // at the end start again (else stop)
    int64_t leadIn = 0;                  // copies of the first frame sent before it
};

// The five channel values of one sample instant before quantisation, in
// 8-bit counts around their midpoints (EEG, EMG, RESP around 128).
struct ChannelLevels {
    double eeg, emg, ekg, resp, resist;
};

class DeviceModel {
public:
    explicit DeviceModel(const SimOptions& options);
    // Appends the wire bytes of the next frame (with any fault it carries)
    // to out; returns false once the stream has stopped or is silent.
    bool NextFrame(std::vector<uint8_t>& out);
    // The decoded bytes of frame k as it is meant (before faults), for tests.
    std::vector<uint8_t> DecodedFrame(int64_t k) const;
    // The wire bytes of frame k before faults: MirrorByte of DecodedFrame(k).
    std::vector<uint8_t> WireFrame(int64_t k) const;
    int64_t FramesSent() const;
    int FrameSize() const;  // 7, or 13 in first-edition mode
    ChannelLevels Levels(int64_t k) const;
    // The status byte of frame k (bit 7 tells which resistance quantity).
    uint8_t StatusByte(int64_t k) const;

private:
    int64_t ReplayLength() const;  // frames of the recording, or -1 when not replaying
    double Noise(int64_t k, int channel) const;  // uniform in [-1, 1)
    SimOptions options_;
    int64_t frame_ = 0;
    uint64_t rng_ = 0;  // garbage bytes
};

}  // namespace sim
