// Signal shapes and frame layout of the simulated device (see device_model.h).
#include "sim/device_model.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// splitmix64: a good 64-bit mix, so noise can be computed for any (seed, k).
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

int Quantise(double v, int lo, int hi) {
    long r = std::lround(v);
    return static_cast<int>(std::clamp<long>(r, lo, hi));
}

// EKG: a narrow pulse (about 10 ms wide) at the start of every beat on a low
// baseline.
double PulseTrain(double t, double beatsPerMinute) {
    constexpr double kBaseline = 40.0, kPeak = 190.0, kOffset = 0.04, kWidth = 0.01;
    if (!(beatsPerMinute > 0.0)) return kBaseline;
    double period = 60.0 / beatsPerMinute;
    double phase = t - std::floor(t / period) * period;
    double d = (phase - kOffset) / kWidth;
    return kBaseline + kPeak * std::exp(-0.5 * d * d);
}

}  // namespace

uint8_t MirrorByte(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i)) r |= static_cast<uint8_t>(0x80u >> i);
    return r;
}

DeviceModel::DeviceModel(const SimOptions& options)
    : options_(options), rng_(Mix(options.seed ^ 0x6761726261676521ull)) {}

double DeviceModel::Noise(int64_t k, int channel) const {
    uint64_t h = Mix(Mix(options_.seed) ^ Mix(static_cast<uint64_t>(k) * 8 + channel));
    return static_cast<double>(h >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

ChannelLevels DeviceModel::Levels(int64_t k) const {
    double t = static_cast<double>(k) / kFramesPerSecond;
    ChannelLevels c{};
    c.eeg = 128.0 + options_.eegNoise * Noise(k, 0);
    size_t n = std::min(options_.eegFreqs.size(), options_.eegAmps.size());
    for (size_t i = 0; i < n; ++i)
        c.eeg += options_.eegAmps[i] * std::sin(kTwoPi * options_.eegFreqs[i] * t);
    c.emg = 128.0 + options_.emgNoise * Noise(k, 1);
    c.ekg = PulseTrain(t, options_.heartRate);
    c.resp = 128.0 + 70.0 * std::sin(kTwoPi * options_.respFreq * t);
    c.resist = (k % 2 == 0) ? options_.resist50 : options_.resist51;
    return c;
}

uint8_t DeviceModel::StatusByte(int64_t k) const {
    uint8_t s = static_cast<uint8_t>(options_.statusBits & 0x7F);
    if (k % 2 != 0) s |= 0x80;  // byte 4 holds quantity 51
    return s != 0 ? s : 0x01;
}

int64_t DeviceModel::ReplayLength() const {
    if (!options_.replayFrames || options_.firstEdition) return -1;
    return static_cast<int64_t>(options_.replayFrames->size() / kFrameBytes);
}

std::vector<uint8_t> DeviceModel::DecodedFrame(int64_t k) const {
    const int64_t n = ReplayLength();
    if (n > 0) {
        int64_t at = k - options_.leadIn;
        if (at < 0) at = 0;
        at = options_.replayLoop ? at % n : std::min(at, n - 1);
        const uint8_t* p = options_.replayFrames->data() + at * kFrameBytes;
        std::vector<uint8_t> f(p, p + kFrameBytes);
        if (options_.replayChannelsOnly) {
            f[4] = static_cast<uint8_t>(Quantise((k % 2 == 0) ? options_.resist50 : options_.resist51, 1, 255));
            f[5] = StatusByte(k);
            f[6] = 0x00;
        }
        return f;
    }
    ChannelLevels c = Levels(k);
    const double values[5] = {c.eeg, c.emg, c.ekg, c.resp, c.resist};
    std::vector<uint8_t> f;
    if (!options_.firstEdition) {
        f.reserve(kFrameBytes);
        for (double v : values) f.push_back(static_cast<uint8_t>(Quantise(v, 1, 255)));
        f.push_back(StatusByte(k));
        f.push_back(0x00);
    } else {
        f.reserve(kFirstEditionFrameBytes);
        f.push_back(0x0D);
        for (double v : values) {
            int s = Quantise(v * 4.0, 0, 1023);
            f.push_back(static_cast<uint8_t>(s >> 8));
            f.push_back(static_cast<uint8_t>(s & 0xFF));
        }
        f.push_back(StatusByte(k));
        f.push_back(0x0A);
    }
    return f;
}

std::vector<uint8_t> DeviceModel::WireFrame(int64_t k) const {
    std::vector<uint8_t> f = DecodedFrame(k);
    for (uint8_t& b : f) b = MirrorByte(b);
    return f;
}

bool DeviceModel::NextFrame(std::vector<uint8_t>& out) {
    if (options_.silent) return false;
    if (options_.stopAfterFrames >= 0 && frame_ >= options_.stopAfterFrames) return false;
    const int64_t n = ReplayLength();
    if (n == 0 || (n > 0 && !options_.replayLoop && frame_ >= options_.leadIn + n)) return false;
    const int64_t k = frame_++;
    if (k == options_.garbageAtFrame) {
        for (int i = 0; i < options_.garbageBytes; ++i) {
            rng_ = Mix(rng_);
            out.push_back(static_cast<uint8_t>(rng_ >> 56));
        }
    }
    std::vector<uint8_t> f = WireFrame(k);
    if (options_.zeroEvery > 0 && (k + 1) % options_.zeroEvery == 0) f[0] = 0x00;
    if (options_.zeroStatus) f[f.size() - 2] = 0x00;  // the byte before the terminator (end marker)
    bool drop = options_.dropEvery > 0 && (k + 1) % options_.dropEvery == 0;
    for (size_t i = 0; i < f.size(); ++i)
        if (!(drop && i == 3)) out.push_back(f[i]);
    return true;
}

int64_t DeviceModel::FramesSent() const { return frame_; }

int DeviceModel::FrameSize() const {
    return options_.firstEdition ? kFirstEditionFrameBytes : kFrameBytes;
}

}  // namespace sim
