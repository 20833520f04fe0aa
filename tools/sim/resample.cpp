// Resampling to 128 Hz through libsoxr (see resample.h).
#include "sim/resample.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

// Resamples x from `from` to `to` Hz with the replay's filter; the result
// has `length` samples, sample k at t = k / to. x is continued at each end
// by a pad (about 2 s, longer than the filter) that mirrors it about its
// edge value, cut off again afterwards. The pad lasts a whole number of
// samples at both rates where one of 2 to 4 s does (any rate of whole or
// half samples a second); otherwise the result is shifted by under half
// an output sample.
bool Resample(const std::vector<double>& x, double from, double to, size_t length, std::vector<double>* out,
              std::string* error) {
    const size_t first = static_cast<size_t>(std::ceil(2.0 * from));
    size_t padIn = first;
    for (size_t p = first; p < first + static_cast<size_t>(std::ceil(2.0 * from)); ++p) {
        const double o = static_cast<double>(p) * to / from;
        if (std::fabs(o - std::round(o)) < 1e-6) {
            padIn = p;
            break;
        }
    }
    const size_t padOut = static_cast<size_t>(std::llround(static_cast<double>(padIn) * to / from));
    // Point reflection about each end (x[-i] = 2 x[0] - x[i]) continues the
    // signal's level and slope, so the filter sees no step and no kink.
    const size_t last = x.size() - 1;
    std::vector<double> in;
    in.reserve(x.size() + 2 * padIn);
    for (size_t i = padIn; i >= 1; --i) in.push_back(2.0 * x.front() - x[std::min(i, last)]);
    in.insert(in.end(), x.begin(), x.end());
    for (size_t i = 1; i <= padIn; ++i) in.push_back(2.0 * x.back() - x[last - std::min(i, last)]);
    std::vector<double> full(length + 2 * padOut + 4);
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
    // Flat to kPassbandHz and closed from 64 Hz on, in fractions of the
    // Nyquist frequency of the lower rate (64 Hz when going to 128 Hz).
    const double nyquist = std::min(from, to) / 2.0;
    q.passband_end = std::min(kPassbandHz, 0.95 * nyquist) / nyquist;
    q.stopband_begin = 1.0;
    size_t done = 0, made = 0;
    soxr_error_t e = soxr_oneshot(from, to, 1, in.data(), in.size(), &done, full.data(), full.size(), &made, &io, &q,
                                  nullptr);
    if (e) {
        *error = std::string("libsoxr: ") + e;
        return false;
    }
    out->assign(length, 0.0);
    for (size_t k = 0; k < length; ++k) {
        const size_t i = padOut + k;
        (*out)[k] = i < made ? full[i] : (made > 0 ? full[made - 1] : x.back());
    }
    return true;
}

double Rms(const std::vector<double>& v, size_t from, size_t to) {
    if (to <= from) return 0.0;
    double mean = 0;
    for (size_t i = from; i < to; ++i) mean += v[i];
    mean /= static_cast<double>(to - from);
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += (v[i] - mean) * (v[i] - mean);
    return std::sqrt(sum / static_cast<double>(to - from));
}

}  // namespace

bool ResampleTo128(const std::vector<double>& x, double rate, size_t length, std::vector<double>* out,
                   std::string* error) {
    if (x.empty() || !(rate > 0)) {
        *error = "nothing to resample";
        return false;
    }
    return Resample(x, rate, kReplayRate, length, out, error);
}

bool RemovedRms(const std::vector<double>& x, double rate, const std::vector<double>& y, double* rms,
                std::string* error) {
    *rms = 0.0;
    if (rate <= kReplayRate || x.empty() || y.empty()) return true;
    // Back to the source's rate: what the 128 Hz signal still holds of x.
    std::vector<double> back;
    const size_t n = std::min(x.size(), static_cast<size_t>(std::floor(static_cast<double>(y.size()) * rate / kReplayRate)));
    if (!Resample(y, kReplayRate, rate, n, &back, error)) return false;
    std::vector<double> removed(n);
    for (size_t i = 0; i < n; ++i) removed[i] = x[i] - back[i];
    // The ends hold what the filter makes of the signal's start and end:
    // leave out a quarter second at each when there is more.
    const size_t edge = n > static_cast<size_t>(rate) ? static_cast<size_t>(rate / 4) : 0;
    *rms = Rms(removed, edge, n - edge);
    return true;
}

}  // namespace sim
