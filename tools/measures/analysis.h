// The signal analyses behind SecondMeasures (measures.h), one second at a
// time: EEG spectra, R-peak detection on the EKG, breath detection on RESP.
// Internal to the measures library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "dsp/fft_engine.h"

namespace measures {
namespace analysis {

constexpr int kRate = 128;         // samples per second
constexpr int kSegment = 128;      // Welch segment: 1 s
constexpr int kBins = kSegment / 2 + 1;  // 0..64 Hz

// One-sided power spectral density (counts^2/Hz) of kSegment samples: their
// mean removed, a periodic Hann window w[n] = 0.5 - 0.5 cos(2 pi n / N),
// |X[k]|^2 / (fs * sum w^2), bins 1..63 doubled. As
// scipy.signal.periodogram(x, 128, "hann", detrend="constant").
class Periodogram {
public:
    Periodogram();
    void Compute(const double* x, std::array<double, kBins>* psd);

private:
    dsp::FftEngine engine_;
    std::array<double, kSegment> window_{};
    double windowPower_ = 0;  // sum of w^2
    std::array<double, kSegment> re_{}, im_{};
};

// R peaks of an EKG sampled at 128 Hz, found as samples come in.
//
// Each sample gets its baseline (the mean of the 51 samples centred on it,
// 0.4 s) removed; an R peak is a local maximum of that (the highest within
// 3 samples on either side) above half the running R amplitude, at least
// 0.2 s after the beat before it (a higher peak within 0.2 s replaces it).
// Its time is the vertex of the parabola through the raw samples around
// it. A sample is judged once 0.25 s of signal after it are in, and a beat
// is confirmed 0.2 s after its peak. The R amplitude starts as the largest
// value of the first 2 s and follows each beat (1/5 of the way); after 2.5 s
// without a beat it is learnt again from the 2 s that follow. Two seconds
// whose largest value is under 6 times their median magnitude hold no
// heartbeat (noise alone, an electrode off): no beat is looked for in them.
class HeartDetector {
public:
    // Appends samples; the times (s since sample 0) of beats confirmed by
    // them are appended to *beats.
    void Add(const double* x, int count, std::vector<double>* beats);
    // Beats per minute at time `now` (s): 60 / mean RR of the last (up to 5)
    // intervals among the beats of the last 10 s; NaN with fewer than 2 or
    // when the last is more than 3 s old.
    double Rate(double now) const;

private:
    double At(int64_t i) const { return x_[static_cast<size_t>(i - first_)]; }
    double Baseline(int64_t i) const;
    void Judge(int64_t i, std::vector<double>* beats);
    void Confirm(std::vector<double>* beats);

    std::deque<double> x_;    // samples first_ .. first_ + size - 1 (the last 12 s at most)
    int64_t first_ = 0;
    int64_t total_ = 0;       // samples added
    int64_t next_ = 0;        // next sample to judge
    double amplitude_ = 0;    // running R amplitude (baseline removed); 0: not known yet
    int64_t lastBeat_ = -1;   // sample of the last confirmed beat
    int64_t searchFrom_ = 0;  // sample where the R amplitude was last learnt
    bool pending_ = false;    // a candidate waits for confirmation
    int64_t pendingAt_ = 0;
    double pendingHeight_ = 0;
    double pendingTime_ = 0;
    std::deque<double> times_;  // confirmed beat times, the last 20
};

// Breaths in a respiration signal sampled at 128 Hz.
//
// The signal is smoothed (mean of the last 32 samples, 0.25 s; its delay of
// 15.5 samples is taken off the times). Peaks and troughs are found with a
// hysteresis of 30% of the last peak-to-trough swing (at least 3 counts;
// before the first swing 30% of the range seen so far). A breath is the
// rise from a trough to the next peak; its time is where the smoothed
// signal crosses the middle of the two, interpolated between samples.
class BreathDetector {
public:
    void Add(const double* x, int count, std::vector<double>* breaths);
    // Breaths per minute at `now`: 60 / mean interval of the last (up to 3)
    // intervals among the breaths of the last 40 s; NaN with fewer than 2,
    // or when the last breath is older than twice the last interval + 2 s.
    double Rate(double now) const;

private:
    double Smoothed(int64_t i) const { return y_[static_cast<size_t>(i - first_)]; }
    void Step(int64_t i, double y, std::vector<double>* breaths);

    std::deque<double> raw_;   // the last 32 samples
    double rawSum_ = 0;
    std::deque<double> y_;     // smoothed samples first_ .. (the last 30 s)
    int64_t first_ = 0;
    int64_t total_ = 0;
    double lo_ = 0, hi_ = 0;   // range seen so far
    double swing_ = 0;         // last peak - trough; 0: none yet
    bool seekingPeak_ = true;
    bool haveTrough_ = false;
    double extreme_ = 0;       // the current candidate peak or trough
    int64_t extremeAt_ = 0;
    double trough_ = 0;
    int64_t troughAt_ = 0;
    std::deque<double> times_;
};

}  // namespace analysis
}  // namespace measures
