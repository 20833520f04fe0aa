// Resampling of a replayed recording's signal to the device's 128 frames a
// second, through libsoxr (Debian's libsoxr-dev).
//
// Why libsoxr: it states its filter exactly (passband end and stopband
// start as fractions of the output's Nyquist frequency, precision in bits,
// linear phase), handles any ratio of rates (EDF rates need not be whole
// multiples of 128), and its one-call form resamples a signal held in
// memory time-aligned (the filter's delay removed). libsamplerate would do
// too, but states its quality only as a named converter.
//
// The filter: linear phase, 20-bit precision (stopband attenuation far
// beyond the 8-bit device's 48 dB), passband flat to within 0.001 dB up to
// kPassbandHz, stopband from 64 Hz on: content above 64 Hz, which 128
// samples a second cannot hold, is removed instead of folding back into
// the band as false peaks. Each end of the signal is continued by its
// mirror image about the edge value before filtering, so the ends do not
// ring as they would against silence. A source slower than 128 Hz keeps
// its tones up to 0.95 of its own Nyquist frequency.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sim {

constexpr double kReplayRate = 128.0;     // Hz, the device's frame rate
constexpr double kPassbandHz = 0.95 * 64;  // flat up to here; stopband from 64 Hz

// x (samples at `rate` Hz, rate > 0) resampled to 128 Hz: `length` samples,
// sample k at t = k / 128 s. False with a message when libsoxr fails.
bool ResampleTo128(const std::vector<double>& x, double rate, size_t length, std::vector<double>* out,
                   std::string* error);

// The RMS (in x's units) of what resampling x to 128 Hz removes: the
// content of x above the device's band. 0 when rate <= 128 (nothing there
// to remove). y is ResampleTo128's result for x. False with a message when
// libsoxr fails.
bool RemovedRms(const std::vector<double>& x, double rate, const std::vector<double>& y, double* rms,
                std::string* error);

}  // namespace sim
