// The exported signals (see channels.h).
#include "channels.h"

namespace nyxexport {
namespace {

Signal FrameByte(const CaptureData& c, const char* label, const char* edfLabel, int byte, int mask,
                 const char* source) {
    Signal s;
    s.label = label;
    s.edfLabel = edfLabel;
    s.source = source;
    s.samples.reserve(c.frames);
    for (size_t f = 0; f < c.frames; ++f) s.samples.push_back(c.values[f * kFrameBytes + byte] & mask);
    return s;
}

Signal Resist(const CaptureData& c, int quantity) {
    Signal s;
    s.label = quantity == 50 ? "RESIST 50" : "RESIST 51";
    s.edfLabel = "BIO " + s.label;
    const std::string which = quantity == 50 ? "clear" : "set";
    std::vector<size_t> frames;
    for (size_t f = 0; f < c.frames; ++f)
        if (ResistAt(c, f, quantity) >= 0) frames.push_back(f);

    // Exact: the carrying frames are offset, offset + step, ... up to the end.
    bool exact = frames.size() >= 2;
    size_t step = exact ? frames[1] - frames[0] : 0;
    if (exact) exact = step >= 1 && kFramesPerSecond % step == 0 && frames[0] < step;
    for (size_t j = 0; exact && j < frames.size(); ++j) exact = frames[j] == frames[0] + j * step;
    if (exact) exact = frames.back() + step >= c.frames;
    if (exact) {
        s.perSecond = kFramesPerSecond / static_cast<int>(step);
        s.firstFrame = static_cast<int>(frames[0]);
        s.source = "frame byte 4 where status bit 7 is " + which + ": every " + std::to_string(step) +
                   " frames from frame " + std::to_string(frames[0]);
        for (size_t f : frames) s.samples.push_back(ResistAt(c, f, quantity));
        return s;
    }
    s.held = true;
    s.source = "frame byte 4 where status bit 7 is " + which + ", held between the frames that carry it";
    int last = frames.empty() ? 0 : ResistAt(c, frames[0], quantity);
    s.samples.reserve(c.frames);
    for (size_t f = 0; f < c.frames; ++f) {
        int v = ResistAt(c, f, quantity);
        if (v >= 0) last = v;
        s.samples.push_back(last);
    }
    return s;
}

}  // namespace

int ResistAt(const CaptureData& c, size_t f, int quantity) {
    const uint8_t status = c.values[f * kFrameBytes + 5];
    const bool is51 = (status & 0x80) != 0;
    if (is51 != (quantity == 51)) return -1;
    return c.values[f * kFrameBytes + 4];
}

std::vector<Signal> BuildSignals(const CaptureData& c) {
    std::vector<Signal> s;
    s.push_back(FrameByte(c, "EEG", "EEG EEG", 0, 0xFF, "frame byte 0"));
    s.push_back(FrameByte(c, "EMG", "EMG EMG", 1, 0xFF, "frame byte 1"));
    s.push_back(FrameByte(c, "EKG", "ECG EKG", 2, 0xFF, "frame byte 2"));
    s.push_back(FrameByte(c, "RESP", "RESP RESP", 3, 0xFF, "frame byte 3"));
    s.push_back(Resist(c, 50));
    s.push_back(Resist(c, 51));
    s.push_back(FrameByte(c, "STATUS", "STATUS", 5, 0x7F,
                          "frame byte 5, bits 0-6 (bit 7, which RESIST a frame carries, left out)"));
    return s;
}

}  // namespace nyxexport
