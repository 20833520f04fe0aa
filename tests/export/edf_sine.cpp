// Test helper: writes an EDF+ recording through EDFlib with sines.
//
//   edf_sine FILE SECONDS RATE FREQ[:AMP][,FREQ[:AMP]...] [LABEL]
//
// Signal LABEL (default "Fp1") at RATE samples a second holds the sum of
// AMP sin(2 pi FREQ t) uV (AMP default 50; the sum must stay within
// +-100 uV); a second signal "ECG" at RATE / 2 holds a slow 1 Hz sine of
// 1 mV, so a replay must pick the mapped one. Exit 0 when written, 1
// otherwise.
#include <edflib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: edf_sine FILE SECONDS RATE FREQ [LABEL]\n");
        return 1;
    }
    const int seconds = std::atoi(argv[2]);
    const int rate = std::atoi(argv[3]);
    std::vector<double> freqs, amps;
    for (const char* p = argv[4]; *p;) {
        char* end = nullptr;
        freqs.push_back(std::strtod(p, &end));
        amps.push_back(*end == ':' ? std::strtod(end + 1, &end) : 50.0);
        if (end == p || (*end != ',' && *end != '\0')) return 1;
        p = *end == ',' ? end + 1 : end;
    }
    const std::string label = argc > 5 ? argv[5] : "Fp1";
    if (seconds < 1 || rate < 2 || rate % 2 != 0) return 1;
    const int h = edfopen_file_writeonly(argv[1], EDFLIB_FILETYPE_EDFPLUS, 2);
    if (h < 0) return 1;
    const int rates[2] = {rate, rate / 2};
    const char* labels[2] = {label.c_str(), "ECG"};
    const char* units[2] = {"uV", "mV"};
    const double range[2] = {100.0, 2.0};
    for (int s = 0; s < 2; ++s) {
        if (edf_set_samplefrequency(h, s, rates[s]) || edf_set_digital_minimum(h, s, -32768) ||
            edf_set_digital_maximum(h, s, 32767) || edf_set_physical_minimum(h, s, -range[s]) ||
            edf_set_physical_maximum(h, s, range[s]) || edf_set_label(h, s, labels[s]) ||
            edf_set_physical_dimension(h, s, units[s]))
            return 1;
    }
    const double twoPi = 6.283185307179586;
    for (int r = 0; r < seconds; ++r) {
        for (int s = 0; s < 2; ++s) {
            std::vector<double> x(static_cast<size_t>(rates[s]));
            for (int i = 0; i < rates[s]; ++i) {
                const double t = r + static_cast<double>(i) / rates[s];
                double v = 0;
                if (s == 0) {
                    for (size_t c = 0; c < freqs.size(); ++c) v += amps[c] * std::sin(twoPi * freqs[c] * t);
                } else {
                    v = std::sin(twoPi * t);
                }
                x[static_cast<size_t>(i)] = v;
            }
            if (edfwrite_physical_samples(h, x.data()) != 0) return 1;
        }
    }
    return edfclose_file(h) == 0 ? 0 : 1;
}
