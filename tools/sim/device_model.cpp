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

constexpr double kMayerHz = 0.1;     // the slow wave of the heart rate
constexpr double kFirstBeat = 0.25;  // phase of beat 0

// One wave of the PQRST complex: a Gaussian of `amp` counts at `at` s from
// the R peak, `width` s wide (standard deviation).
struct Wave {
    double amp, at, width;
    bool scales;  // P and T: position and width times sqrt(RR / 1 s)
};
constexpr Wave kComplex[] = {
    {12.0, -0.16, 0.025, true},   // P
    {-12.0, -0.028, 0.008, false},  // Q
    {150.0, 0.0, 0.010, false},   // R
    {-28.0, 0.030, 0.010, false},  // S
    {35.0, 0.25, 0.045, true},    // T
};
constexpr double kEkgBaseline = 60.0, kEkgWander = 4.0;

double Complex(double d, double rr) {
    const double q = std::sqrt(rr);
    double v = 0;
    for (const Wave& w : kComplex) {
        const double at = w.scales ? w.at * q : w.at, width = w.scales ? w.width * q : w.width;
        const double z = (d - at) / width;
        if (z > -8 && z < 8) v += w.amp * std::exp(-0.5 * z * z);
    }
    return v;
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
    c.ekg = Ekg(t) + options_.ekgNoise * Noise(k, 2);
    const double p = kTwoPi * options_.respFreq * t;
    c.resp = 128.0 + 64.0 * (std::sin(p) + 0.15 * std::sin(2 * p));
    c.resist = (k % 2 == 0) ? options_.resist50 : options_.resist51;
    return c;
}

double DeviceModel::HeartPhase(double t) const {
    const double v = options_.heartVariability, fr = options_.respFreq;
    // The integral of (1 + v * (sin(2 pi fr t) + sin(2 pi fm t)) / 2) from 0.
    double x = t;
    if (fr > 0) x += 0.5 * v * (1 - std::cos(kTwoPi * fr * t)) / (kTwoPi * fr);
    x += 0.5 * v * (1 - std::cos(kTwoPi * kMayerHz * t)) / (kTwoPi * kMayerHz);
    return x * options_.heartRate / 60.0;
}

double DeviceModel::BeatTime(int64_t n) const {
    if (!(options_.heartRate > 0) || ReplayLength() >= 0 || n < 0) return std::nan("");
    CachedBeat& c = beatCache_[n % 8];
    if (c.n != n) {
        c.t = SolveBeat(n);
        c.n = n;
    }
    return c.t;
}

double DeviceModel::SolveBeat(int64_t n) const {
    const double rate = options_.heartRate;
    const double target = static_cast<double>(n) + kFirstBeat, period = 60.0 / rate;
    // Newton on the phase (its slope is rate/60 * (1 +- v), v < 1).
    double t = target * period;
    const double v = options_.heartVariability, fr = options_.respFreq;
    for (int i = 0; i < 50; ++i) {
        const double slope = (1 + 0.5 * v * (std::sin(kTwoPi * fr * t) + std::sin(kTwoPi * kMayerHz * t))) / period;
        const double step = (HeartPhase(t) - target) / slope;
        t -= step;
        if (std::fabs(step) < 1e-13) break;
    }
    return t + 0.25 * v * period * Noise(n, 3);
}

std::vector<double> DeviceModel::BeatTimes(double from, double to) const {
    std::vector<double> out;
    if (std::isnan(BeatTime(0))) return out;
    // Jitter moves a beat by less than a quarter of a period: start a beat early.
    int64_t n = std::max<int64_t>(0, static_cast<int64_t>(std::floor(HeartPhase(std::max(from, 0.0)) - kFirstBeat)) - 1);
    for (;; ++n) {
        const double t = BeatTime(n);
        if (t >= to) break;
        if (t >= from) out.push_back(t);
    }
    return out;
}

double DeviceModel::Ekg(double t) const {
    double v = kEkgBaseline + kEkgWander * std::sin(kTwoPi * options_.respFreq * t);
    if (!(options_.heartRate > 0)) return v;
    const int64_t n = static_cast<int64_t>(std::floor(HeartPhase(t) - kFirstBeat));
    // The complexes of the beats around t (a T wave reaches into the next beat).
    for (int64_t b = std::max<int64_t>(0, n - 1); b <= n + 2; ++b) {
        const double tb = BeatTime(b);
        v += Complex(t - tb, BeatTime(b + 1) - tb);
    }
    return v;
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
