// The simulated measuring device: a deterministic source of the device's
// byte stream (frames as sent on the wire), with per-channel signals and
// faults on demand. Pure code, no I/O: nyx-sim, the stage's --sim and the
// tests drive the same model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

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
    int64_t stopAfterFrames = -1;        // the stream stops after this many frames
};

class DeviceModel {
public:
    explicit DeviceModel(const SimOptions& options);
    // Appends the wire bytes of the next frame (with any fault it carries)
    // to out; returns false once the stream has stopped or is silent.
    bool NextFrame(std::vector<uint8_t>& out);
    // The decoded bytes of frame k as it is meant (before faults), for tests.
    std::vector<uint8_t> DecodedFrame(int64_t k) const;
    int64_t FramesSent() const;
    // ... implementation-defined private state
private:
    SimOptions options_;
    int64_t frame_ = 0;
    uint64_t rng_ = 0;
};

}  // namespace sim
