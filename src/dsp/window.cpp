#include "dsp/window.h"

#include <cmath>

namespace dsp {

void FillWindow(device::SpectrumState* s) {
    if (s->windowLength == 0) s->windowLength = kWindowDefaultLength;
    if (s->windowLength > static_cast<uint32_t>(device::kTableMax)) s->windowLength = device::kTableMax;
    if (s->windowId >= kWindowCount) s->windowId = 0;
    const int32_t length = static_cast<int32_t>(s->windowLength);
    const int32_t last = length - 1;  // L - 1, the denominator of every formula
    const double twoPi = static_cast<double>(2.0f) * static_cast<double>(kPi);
    const double fourPi = static_cast<double>(4.0f) * static_cast<double>(kPi);

    for (int32_t i = 0; i < length; ++i) {
        double w = 1.0;
        if (last > 0) {
            const double x = twoPi * i / last;
            switch (s->windowId) {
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
        s->windowTable[i] = static_cast<float>(w);
    }
}

}  // namespace dsp
