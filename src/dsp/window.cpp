#include "dsp/window.h"

#include <cmath>

namespace dsp {

void FillWindow(DeviceState* d) {
    if (d->spectrum.windowLength == 0) d->spectrum.windowLength = kWindowDefaultLength;
    if (d->spectrum.windowLength > static_cast<uint32_t>(kTableMax)) d->spectrum.windowLength = kTableMax;
    if (d->spectrum.windowId >= kWindowCount) d->spectrum.windowId = 0;
    const int32_t length = static_cast<int32_t>(d->spectrum.windowLength);
    const int32_t last = length - 1;  // L - 1, the denominator of every formula
    const double twoPi = static_cast<double>(2.0f) * static_cast<double>(kPi);
    const double fourPi = static_cast<double>(4.0f) * static_cast<double>(kPi);

    for (int32_t i = 0; i < length; ++i) {
        double w = 1.0;
        if (last > 0) {
            const double x = twoPi * i / last;
            switch (d->spectrum.windowId) {
                case 1:  // Hanning
                    w = 0.5 * (1.0 - std::cos(x));
                    break;
                case 2:  // Hamming
                    w = 0.54 - 0.46 * std::cos(x);
                    break;
                case 5:  // triangular
                case 6:  // Bartlett
                    w = (i <= last / 2) ? 2.0 * i / last : 2.0 - 2.0 * i / last;
                    break;
                case 7:  // Blackman
                    w = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(fourPi * i / last);
                    break;
                default:  // 0 none, 3 Kaiser, 4 Chebyshev: flat
                    w = 1.0;
                    break;
            }
        }
        d->spectrum.windowTable[i] = static_cast<float>(w);
    }
}

}  // namespace dsp
