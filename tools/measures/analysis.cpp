// EEG spectra, R peaks and breaths (analysis.h).
#include "measures/analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace measures {
namespace analysis {
namespace {

constexpr double kTwoPi = 6.283185307179586;  // 2*pi in full (numpy's)
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// R-peak detection, in samples.
constexpr int kBaselineHalf = 25;   // baseline: mean of 2 * 25 + 1 samples
constexpr int kPeakReach = 3;       // a peak is the highest within 3 samples
constexpr int kLookahead = 32;      // a sample is judged 0.25 s after it
constexpr int kRefractory = 26;     // 0.2 s between beats
constexpr int kLearn = 2 * kRate;   // the first R amplitude: the largest of 2 s
constexpr int kLostBeat = 320;      // 2.5 s without a beat: learn again
constexpr size_t kHeartKeep = 12 * kRate;
constexpr double kMinHeight = 3.0;  // counts above the baseline
constexpr double kPeakToTypical = 6.0;  // R peaks against the median |trace|

// Breath detection.
constexpr int kSmooth = 32;
constexpr double kSmoothDelay = (kSmooth - 1) / 2.0;
constexpr size_t kBreathKeep = 30 * kRate;
constexpr double kMinSwing = 3.0;

// 60 / mean interval of the last `intervals` intervals among the times of
// the last `window` seconds before `now`; NaN with fewer than 2 or when the
// last is older than `stale` (a function of the last interval).
template <typename Stale>
double RateOf(const std::deque<double>& times, double now, double window, size_t intervals, Stale stale) {
    size_t begin = times.size();
    while (begin > 0 && times[begin - 1] >= now - window) --begin;
    const size_t count = times.size() - begin;
    if (count < 2) return kNaN;
    const double last = times.back();
    if (now - last > stale(last - times[times.size() - 2])) return kNaN;
    const size_t k = std::min(count, intervals + 1);
    const double first = times[times.size() - k];
    return 60.0 * static_cast<double>(k - 1) / (last - first);
}

}  // namespace

Periodogram::Periodogram() : engine_(kTwoPi) {
    for (int n = 0; n < kSegment; ++n) {
        window_[n] = 0.5 - 0.5 * std::cos(kTwoPi * n / kSegment);
        windowPower_ += window_[n] * window_[n];
    }
}

void Periodogram::Compute(const double* x, std::array<double, kBins>* psd) {
    double mean = 0;
    for (int n = 0; n < kSegment; ++n) mean += x[n];
    mean /= kSegment;
    for (int n = 0; n < kSegment; ++n) {
        re_[n] = (x[n] - mean) * window_[n];
        im_[n] = 0;
    }
    engine_.Transform(kSegment, 7, re_.data(), im_.data());
    const double scale = 1.0 / (kRate * windowPower_);
    for (int k = 0; k < kBins; ++k) {
        double p = (re_[k] * re_[k] + im_[k] * im_[k]) * scale;
        if (k > 0 && k < kSegment / 2) p *= 2;
        (*psd)[k] = p;
    }
}

double HeartDetector::Baseline(int64_t i) const {
    const int64_t lo = std::max(first_, i - kBaselineHalf), hi = std::min(total_ - 1, i + kBaselineHalf);
    double sum = 0;
    for (int64_t j = lo; j <= hi; ++j) sum += At(j);
    return sum / static_cast<double>(hi - lo + 1);
}

void HeartDetector::Add(const double* x, int count, std::vector<double>* beats) {
    for (int n = 0; n < count; ++n) {
        x_.push_back(x[n]);
        ++total_;
    }
    while (next_ + kLookahead < total_) {
        if (amplitude_ <= 0) {
            // Learn the R amplitude from the 2 s from next_ on.
            if (total_ < next_ + kLearn + kLookahead) break;
            std::vector<double> y;
            y.reserve(kLearn);
            double top = 0;
            for (int64_t j = next_; j < next_ + kLearn; ++j) {
                y.push_back(At(j) - Baseline(j));
                top = std::max(top, y.back());
            }
            // A heartbeat stands out of the rest of the trace; noise alone
            // (an electrode off) peaks at a few times its typical size.
            for (double& v : y) v = std::fabs(v);
            std::nth_element(y.begin(), y.begin() + kLearn / 2, y.end());
            searchFrom_ = next_;
            if (top < kMinHeight || top < kPeakToTypical * y[kLearn / 2]) {
                next_ += kLearn;  // no heartbeat in these 2 s: look at the next 2
                continue;
            }
            amplitude_ = top;
        }
        if (pending_ && next_ - pendingAt_ >= kRefractory) Confirm(beats);
        Judge(next_, beats);
        ++next_;
        if (!pending_ && next_ - std::max(lastBeat_, searchFrom_) > kLostBeat) amplitude_ = 0;
    }
    // Keep what the baseline and the search look back on.
    while (x_.size() > kHeartKeep && first_ < next_ - kLearn - kBaselineHalf) {
        x_.pop_front();
        ++first_;
    }
}

void HeartDetector::Judge(int64_t i, std::vector<double>* beats) {
    const double y = At(i) - Baseline(i);
    if (y < 0.5 * amplitude_ || y < kMinHeight) return;
    for (int d = 1; d <= kPeakReach; ++d) {
        if (i - d >= first_ && At(i - d) - Baseline(i - d) > y) return;
        if (At(i + d) - Baseline(i + d) >= y) return;
    }
    if (pending_ && i - pendingAt_ < kRefractory) {
        if (y <= pendingHeight_) return;
    } else if (lastBeat_ >= 0 && i - lastBeat_ < kRefractory) {
        return;
    }
    // The vertex of the parabola through the raw samples i-1, i, i+1.
    const double a = i - 1 >= first_ ? At(i - 1) : At(i), b = At(i), c = At(i + 1);
    const double curve = a - 2 * b + c;
    double shift = curve < 0 ? 0.5 * (a - c) / curve : 0.0;
    shift = std::clamp(shift, -0.5, 0.5);
    pending_ = true;
    pendingAt_ = i;
    pendingHeight_ = y;
    pendingTime_ = (static_cast<double>(i) + shift) / kRate;
}

void HeartDetector::Confirm(std::vector<double>* beats) {
    pending_ = false;
    times_.push_back(pendingTime_);
    if (times_.size() > 20) times_.pop_front();
    beats->push_back(pendingTime_);
    amplitude_ = 0.8 * amplitude_ + 0.2 * pendingHeight_;
    lastBeat_ = pendingAt_;
}

double HeartDetector::Rate(double now) const {
    return RateOf(times_, now, 10.0, 5, [](double) { return 3.0; });
}

void BreathDetector::Add(const double* x, int count, std::vector<double>* breaths) {
    for (int n = 0; n < count; ++n) {
        raw_.push_back(x[n]);
        rawSum_ += x[n];
        if (raw_.size() > static_cast<size_t>(kSmooth)) {
            rawSum_ -= raw_.front();
            raw_.pop_front();
        }
        const double y = rawSum_ / static_cast<double>(raw_.size());
        y_.push_back(y);
        if (y_.size() > kBreathKeep) {
            y_.pop_front();
            ++first_;
        }
        Step(total_++, y, breaths);
    }
}

void BreathDetector::Step(int64_t i, double y, std::vector<double>* breaths) {
    if (i == 0) {
        lo_ = hi_ = extreme_ = y;
        extremeAt_ = 0;
        return;
    }
    lo_ = std::min(lo_, y);
    hi_ = std::max(hi_, y);
    const double h = std::max(kMinSwing, 0.3 * (swing_ > 0 ? swing_ : hi_ - lo_));
    if (seekingPeak_) {
        if (y > extreme_) {
            extreme_ = y;
            extremeAt_ = i;
        } else if (y < extreme_ - h) {
            if (haveTrough_ && troughAt_ >= first_) {
                swing_ = extreme_ - trough_;
                const double mid = 0.5 * (trough_ + extreme_);
                for (int64_t j = troughAt_ + 1; j <= extremeAt_; ++j) {
                    const double y0 = Smoothed(j - 1), y1 = Smoothed(j);
                    if (y1 >= mid) {
                        const double frac = y1 > y0 ? (mid - y0) / (y1 - y0) : 1.0;
                        const double t = (static_cast<double>(j - 1) + frac - kSmoothDelay) / kRate;
                        times_.push_back(t);
                        if (times_.size() > 20) times_.pop_front();
                        breaths->push_back(t);
                        break;
                    }
                }
            }
            seekingPeak_ = false;
            extreme_ = y;
            extremeAt_ = i;
        }
    } else if (y < extreme_) {
        extreme_ = y;
        extremeAt_ = i;
    } else if (y > extreme_ + h) {
        trough_ = extreme_;
        troughAt_ = extremeAt_;
        haveTrough_ = true;
        seekingPeak_ = true;
        extreme_ = y;
        extremeAt_ = i;
    }
}

double BreathDetector::Rate(double now) const {
    return RateOf(times_, now, 40.0, 3, [](double interval) { return 2.0 * interval + 2.0; });
}

}  // namespace analysis
}  // namespace measures
