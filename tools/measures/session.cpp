// Session: capture text to frames, frames to one-second blocks, blocks to
// measures (measures.h).
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "measures/analysis.h"
#include "measures/measures.h"

namespace measures {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr size_t kKeptFrames = 60 * kFramesPerSecond;
constexpr double kDbFloor = -120.0;  // dB of a bin with no power

int FrameValues(Edition e) { return e == Edition::kFirst ? 13 : 7; }

// The markers of the frame of `e` at v.
bool FrameFits(Edition e, const uint8_t* v) {
    if (e == Edition::kFirst) return (v[0] & 0x0D) == 0x0D && v[12] == 0x0A;
    return v[6] == 0;
}

// Whether the first whole frames of `e` among v[0..n) all fit (at most 26
// values looked at: two first-edition frames, three second-edition ones).
bool LeadFits(Edition e, const std::vector<uint8_t>& v) {
    const size_t fb = static_cast<size_t>(FrameValues(e));
    const size_t n = std::min<size_t>(v.size(), 26);
    if (n < fb) return false;
    for (size_t at = 0; at + fb <= n; at += fb)
        if (!FrameFits(e, v.data() + at)) return false;
    return true;
}

const char* EditionWords(Edition e) {
    return e == Edition::kFirst ? "13-byte first-edition frames (NyxTemp.txt)"
                                : "7-byte second-edition frames (NyxData.txt)";
}

Frame Decode(Edition e, const uint8_t* v) {
    Frame f;
    if (e == Edition::kFirst) {
        for (int i = 0; i < 5; ++i) f.ch[i] = static_cast<uint16_t>(v[2 * i + 1] * 256 + v[2 * i + 2]);
        f.ch[kStatus] = v[11];
    } else {
        for (int i = 0; i < kChannelCount; ++i) f.ch[i] = v[i];
    }
    return f;
}

}  // namespace

const char* FileStatusName(FileStatus s) {
    switch (s) {
        case FileStatus::kWaiting: return "waiting";
        case FileStatus::kOk: return "ok";
        case FileStatus::kPartialFrame: return "partial-frame";
        case FileStatus::kGarbage: return "garbage";
        case FileStatus::kOtherEdition: return "other-edition";
        case FileStatus::kNeither: return "neither-edition";
    }
    return "?";
}

struct Session::State {
    explicit State(Edition e) : asked(e), edition(e) {}

    Edition asked;
    Edition edition;           // kAuto until decided
    bool decided = false;
    bool finished = false;
    FileStatus status = FileStatus::kWaiting;
    std::string message;
    uint64_t restarts = 0;
    uint64_t textBytes = 0;

    ValueScanner scanner;
    std::vector<uint8_t> values;   // values not yet in a frame
    uint64_t frames = 0;
    std::vector<Frame> block;      // frames of the second in progress
    std::deque<Frame> recent;      // the last kKeptFrames frames of whole seconds
    std::vector<SecondMeasures> seconds;

    analysis::Periodogram periodogram;
    std::vector<double> eegLast;   // EEG of the block before (empty in the first second)
    analysis::HeartDetector heart;
    analysis::BreathDetector breath;

    void Take();
    void Stop(FileStatus s, std::string why);
    // Nothing more is read until a restart (values would only pile up).
    bool Stopped() const {
        return status == FileStatus::kGarbage || status == FileStatus::kOtherEdition || status == FileStatus::kNeither;
    }
    void AddBlock();
    std::string SoFar() const;
};

std::string Session::State::SoFar() const {
    return std::to_string(frames) + " frames (" + std::to_string(seconds.size()) + " s) read up to there";
}

void Session::State::Stop(FileStatus s, std::string why) {
    status = s;
    message = std::move(why);
    values.clear();
}

// Turns the values scanned so far into frames and the frames into blocks.
void Session::State::Take() {
    if (Stopped()) return;
    if (!decided && (values.size() >= 26 || ((finished || scanner.Bad()) && !values.empty()))) {
        const bool second = LeadFits(Edition::kSecond, values), first = LeadFits(Edition::kFirst, values);
        if (asked == Edition::kAuto) {
            if (second || first) edition = second ? Edition::kSecond : Edition::kFirst;
        } else if (!(asked == Edition::kSecond ? second : first)) {
            const Edition other = asked == Edition::kSecond ? Edition::kFirst : Edition::kSecond;
            if (asked == Edition::kSecond ? first : second) {
                Stop(FileStatus::kOtherEdition, std::string("the file holds ") + EditionWords(other) +
                                                    ", not " + EditionWords(asked));
            } else {
                Stop(FileStatus::kNeither, "the values fit neither 7-byte nor 13-byte frames");
            }
            return;
        }
        if (edition == Edition::kAuto) {
            Stop(FileStatus::kNeither, "the values fit neither 7-byte nor 13-byte frames");
            return;
        }
        decided = true;
    }
    if (!decided) {
        status = values.empty() && frames == 0 ? FileStatus::kWaiting : FileStatus::kPartialFrame;
        if (scanner.Bad() && values.empty() && frames == 0)
            Stop(FileStatus::kGarbage, "line " + std::to_string(scanner.BadLine()) + ": \"" + scanner.BadToken() +
                                           "\" is not a value 0..255; nothing read before it");
        return;
    }
    const size_t fb = static_cast<size_t>(FrameValues(edition));
    size_t at = 0;
    for (; at + fb <= values.size(); at += fb) {
        const uint8_t* v = values.data() + at;
        if (!FrameFits(edition, v)) {
            const std::string want = edition == Edition::kFirst ? "the markers 0x0D..0x0A" : "the terminator 0";
            Stop(FileStatus::kGarbage, "frame " + std::to_string(frames + 1) + " does not end in " + want +
                                           " (it ends in " + std::to_string(v[fb - 1]) + "); " + SoFar());
            return;
        }
        block.push_back(Decode(edition, v));
        ++frames;
        if (block.size() == static_cast<size_t>(kFramesPerSecond)) AddBlock();
    }
    values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at));
    if (scanner.Bad()) {
        Stop(FileStatus::kGarbage, "line " + std::to_string(scanner.BadLine()) + ": \"" + scanner.BadToken() +
                                       "\" is not a value 0..255; " + SoFar());
        return;
    }
    if (!values.empty()) {
        status = FileStatus::kPartialFrame;
        message = finished ? "the file ends inside frame " + std::to_string(frames + 1) + " (" +
                                 std::to_string(values.size()) + " of " + std::to_string(fb) + " values)"
                           : std::to_string(values.size()) + " values of frame " + std::to_string(frames + 1) +
                                 " wait for the rest of it";
    } else {
        status = frames == 0 ? FileStatus::kWaiting : FileStatus::kOk;
        message.clear();
    }
}

void Session::State::AddBlock() {
    SecondMeasures m;
    m.second = seconds.size();
    const double now = static_cast<double>(m.second + 1);
    std::array<std::vector<double>, kChannelCount> ch;
    for (auto& c : ch) c.reserve(kFramesPerSecond);
    for (const Frame& f : block)
        for (int i = 0; i < kChannelCount; ++i) ch[i].push_back(f.ch[i]);

    // EEG: this second's spectrum; Welch over this second and the one before.
    std::array<double, analysis::kBins> psd{}, sum{};
    periodogram.Compute(ch[kEeg].data(), &psd);
    for (int k = 1; k <= kSpectrumBins; ++k)
        m.spectrumDb[k - 1] = psd[k] > 0 ? std::max(kDbFloor, 10.0 * std::log10(psd[k])) : kDbFloor;
    int segments = 1;
    sum = psd;
    if (!eegLast.empty()) {
        std::vector<double> two(eegLast);
        two.insert(two.end(), ch[kEeg].begin(), ch[kEeg].end());
        for (int start : {0, analysis::kSegment / 2}) {
            periodogram.Compute(two.data() + start, &psd);
            for (int k = 0; k < analysis::kBins; ++k) sum[k] += psd[k];
        }
        segments = 3;
    }
    double total = 0;
    for (int b = 0; b < kBandCount; ++b) {
        double p = 0;
        for (int k = kBands[b].lo; k < kBands[b].hi; ++k) p += sum[k] / segments;
        m.bandAbs[b] = p;  // times the bin width, 1 Hz
        total += p;
    }
    for (int b = 0; b < kBandCount; ++b) m.bandRel[b] = total > 0 ? m.bandAbs[b] / total : kNaN;
    eegLast = ch[kEeg];

    heart.Add(ch[kEkg].data(), kFramesPerSecond, &m.beats);
    m.heartRate = heart.Rate(now);
    breath.Add(ch[kResp].data(), kFramesPerSecond, &m.breaths);
    m.breathingRate = breath.Rate(now);

    double r50 = 0, r51 = 0;
    int n50 = 0, n51 = 0;
    for (const Frame& f : block) {
        if (f.ch[kStatus] & 0x80) {
            r51 += f.ch[kResist];
            ++n51;
        } else {
            r50 += f.ch[kResist];
            ++n50;
        }
        m.statusOr = static_cast<uint8_t>(m.statusOr | (f.ch[kStatus] & 0x7F));
    }
    m.resist50 = n50 > 0 ? r50 / n50 : kNaN;
    m.resist51 = n51 > 0 ? r51 / n51 : kNaN;
    m.statusLast = static_cast<uint8_t>(block.back().ch[kStatus]);

    seconds.push_back(std::move(m));
    recent.insert(recent.end(), block.begin(), block.end());
    while (recent.size() > kKeptFrames) recent.pop_front();
    block.clear();
}

Session::Session(Edition edition) : s_(new State(edition)) {}
Session::~Session() = default;
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;

void Session::Feed(const char* text, size_t length) {
    s_->textBytes += length;
    if (s_->Stopped()) return;
    s_->scanner.Feed(text, length, &s_->values);
    s_->Take();
}

void Session::Finish() {
    s_->finished = true;
    s_->scanner.Finish(&s_->values);
    s_->Take();
}

void Session::Restart() {
    const uint64_t restarts = s_->restarts + 1;
    s_.reset(new State(s_->asked));
    s_->restarts = restarts;
}

FileStatus Session::Status() const { return s_->status; }
const std::string& Session::Message() const { return s_->message; }
Edition Session::FrameEdition() const { return s_->decided ? s_->edition : Edition::kAuto; }
uint64_t Session::Frames() const { return s_->frames; }
uint64_t Session::Restarts() const { return s_->restarts; }
uint64_t Session::TextBytes() const { return s_->textBytes; }
const std::vector<SecondMeasures>& Session::Seconds() const { return s_->seconds; }

std::vector<Frame> Session::RecentFrames(int seconds) const {
    const size_t want = static_cast<size_t>(std::max(seconds, 0)) * kFramesPerSecond;
    const size_t n = std::min(want, s_->recent.size());
    return std::vector<Frame>(s_->recent.end() - static_cast<std::ptrdiff_t>(n), s_->recent.end());
}

uint64_t Session::FirstKeptFrame(int seconds) const {
    const size_t want = static_cast<size_t>(std::max(seconds, 0)) * kFramesPerSecond;
    const uint64_t whole = static_cast<uint64_t>(s_->seconds.size()) * kFramesPerSecond;
    return whole - std::min<uint64_t>(want, s_->recent.size());
}

}  // namespace measures
