// EEG..RESP of the simulated device from an EDF/EDF+ recording, through
// EDFlib.
//
// Each mapped signal (--map CH=LABEL[:LO:HI]) is read in physical units,
// resampled to 128 Hz with an anti-aliasing filter (resample.h; frame k
// stands for t = k / 128 s), and scaled linearly so that LO is 1 and HI is
// 255 (default: the resampled signal's own minimum and maximum), rounded
// and kept to 1..255: data bytes are never 0 on the wire. Channels left
// unmapped stay at 128. The recording lasts as long as the shortest mapped
// signal: 128 frames for each second of it.
//
// A signal with content above 64 Hz (which the filter removes) gets a
// warning when that content would have been visible on the device's
// scale: an RMS of at least half a count.
#include <edflib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sim/resample.h"
#include "sim/sim_link.h"

namespace sim {
namespace {

struct Mapping {
    int channel = -1;  // 0 EEG, 1 EMG, 2 EKG, 3 RESP
    std::string label;
    bool haveRange = false;
    double lo = 0, hi = 0;
};

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool ParseMap(const std::string& map, std::vector<Mapping>* out, std::string* error) {
    static const char* const kChannels[] = {"EEG", "EMG", "EKG", "RESP"};
    size_t pos = 0;
    while (pos <= map.size()) {
        size_t comma = map.find(',', pos);
        std::string item = map.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t eq = item.find('=');
        Mapping m;
        if (eq != std::string::npos) {
            const std::string ch = Upper(Trimmed(item.substr(0, eq)));
            for (int c = 0; c < 4; ++c)
                if (ch == kChannels[c]) m.channel = c;
            std::string rest = item.substr(eq + 1);
            // LABEL, or LABEL:LO:HI (a label may itself hold ':' only without a range)
            size_t c2 = rest.rfind(':');
            size_t c1 = c2 == std::string::npos || c2 == 0 ? std::string::npos : rest.rfind(':', c2 - 1);
            if (c1 != std::string::npos) {
                char* e1 = nullptr;
                char* e2 = nullptr;
                const std::string a = rest.substr(c1 + 1, c2 - c1 - 1), b = rest.substr(c2 + 1);
                double lo = std::strtod(a.c_str(), &e1), hi = std::strtod(b.c_str(), &e2);
                if (!a.empty() && !b.empty() && *e1 == '\0' && *e2 == '\0' && std::isfinite(lo) &&
                    std::isfinite(hi) && lo != hi) {
                    m.haveRange = true;
                    m.lo = lo;
                    m.hi = hi;
                    rest = rest.substr(0, c1);
                }
            }
            m.label = Trimmed(rest);
        }
        bool dup = false;
        for (const Mapping& o : *out) dup = dup || o.channel == m.channel;
        if (m.channel < 0 || m.label.empty() || dup) {
            *error = "bad --map item \"" + item + "\": expected CH=LABEL[:LO:HI] with CH one of EEG, EMG, EKG, RESP, each once";
            return false;
        }
        out->push_back(m);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return true;
}

}  // namespace

bool LoadEdfChannels(const std::string& path, const std::string& map, std::vector<uint8_t>* frames,
                     std::string* error, std::vector<std::string>* warnings) {
    std::vector<Mapping> maps;
    if (map.empty()) {
        *error = "--replay-edf needs --map (e.g. --map EEG=Fp1)";
        return false;
    }
    if (!ParseMap(map, &maps, error)) return false;

    // EDFlib keeps the header in this struct (large: it has room for 640 signals).
    std::unique_ptr<edf_hdr_struct> hdr(new edf_hdr_struct());
    if (edfopen_file_readonly(path.c_str(), hdr.get(), EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) {
        const int why = hdr->filetype;
        *error = "--replay-edf cannot read " + path +
                 (why == EDFLIB_NO_SUCH_FILE_OR_DIRECTORY ? ": no such file"
                  : why == EDFLIB_FILE_CONTAINS_FORMAT_ERRORS ? ": not an EDF/EDF+ file (format errors)"
                  : why == EDFLIB_FILE_IS_DISCONTINUOUS ? ": EDF+D (discontinuous) is not supported"
                                                          : ": EDFlib error " + std::to_string(why));
        return false;
    }
    const int h = hdr->handle;
    std::vector<std::vector<double>> channels(4);
    int64_t length = -1;  // frames at 128 Hz
    for (const Mapping& m : maps) {
        int sig = -1;
        for (int i = 0; i < hdr->edfsignals; ++i)
            if (Upper(Trimmed(hdr->signalparam[i].label)) == Upper(m.label)) sig = i;
        if (sig < 0) {
            std::string labels;
            for (int i = 0; i < hdr->edfsignals; ++i)
                labels += (i ? ", " : "") + Trimmed(hdr->signalparam[i].label);
            *error = "--map: " + path + " has no signal \"" + m.label + "\" (it has " + labels + ")";
            edfclose_file(h);
            return false;
        }
        const edf_param_struct& p = hdr->signalparam[sig];
        const double rate = static_cast<double>(p.smp_in_datarecord) * EDFLIB_TIME_DIMENSION /
                            static_cast<double>(hdr->datarecord_duration);
        std::vector<double> x(static_cast<size_t>(p.smp_in_file));
        if (!x.empty() && edfread_physical_samples(h, sig, static_cast<int>(x.size()), x.data()) !=
                              static_cast<int>(x.size())) {
            *error = "--replay-edf: cannot read the samples of \"" + m.label + "\" in " + path;
            edfclose_file(h);
            return false;
        }
        if (x.empty() || !(rate > 0)) {
            *error = "--replay-edf: \"" + m.label + "\" in " + path + " has no samples";
            edfclose_file(h);
            return false;
        }
        // The samples cover x.size() / rate seconds, so a recording of whole
        // seconds gives 128 frames a second whatever the signal's rate.
        const int64_t n = static_cast<int64_t>(std::floor(static_cast<double>(x.size()) * 128.0 / rate));
        if (n < 1) {
            *error = "--replay-edf: \"" + m.label + "\" in " + path + " is shorter than one frame";
            edfclose_file(h);
            return false;
        }
        std::vector<double> y;
        double removed = 0;
        std::string why;
        if (!ResampleTo128(x, rate, static_cast<size_t>(n), &y, &why) || !RemovedRms(x, rate, y, &removed, &why)) {
            *error = "--replay-edf: \"" + m.label + "\" in " + path + ": " + why;
            edfclose_file(h);
            return false;
        }
        double lo = m.lo, hi = m.hi;
        if (!m.haveRange) {
            // A constant signal stays constant (mid-range): the filter's
            // last-bit wobble around it is no range to scale onto 1..255.
            const auto source = std::minmax_element(x.begin(), x.end());
            const bool constant = *source.first == *source.second;
            lo = constant ? *source.first : *std::min_element(y.begin(), y.end());
            hi = constant ? lo : *std::max_element(y.begin(), y.end());
        }
        const double count = hi == lo ? 0.0 : std::fabs(hi - lo) / 254.0;  // physical units per count
        if (warnings && count > 0 && removed >= 0.5 * count) {
            char text[96];
            std::snprintf(text, sizeof text, " (%g Hz) holds content above 64 Hz, RMS %.3g %s (%.1f counts)", rate,
                          removed, Trimmed(p.physdimension).c_str(), removed / count);
            warnings->push_back("--replay-edf: \"" + m.label + "\"" + text +
                                ", which 128 frames a second cannot hold: it was filtered out, not replayed");
        }
        std::vector<double>& out = channels[static_cast<size_t>(m.channel)];
        out.resize(static_cast<size_t>(n));
        for (int64_t k = 0; k < n; ++k) {
            const double v = y[static_cast<size_t>(k)];
            out[static_cast<size_t>(k)] = hi == lo ? 128.0 : 1.0 + (v - lo) * 254.0 / (hi - lo);
        }
        length = length < 0 ? n : std::min(length, n);
    }
    edfclose_file(h);

    frames->assign(static_cast<size_t>(length) * 7, 0);
    for (int64_t k = 0; k < length; ++k) {
        for (int c = 0; c < 4; ++c) {
            double v = channels[static_cast<size_t>(c)].empty() ? 128.0 : channels[static_cast<size_t>(c)][static_cast<size_t>(k)];
            long r = std::lround(v);
            (*frames)[static_cast<size_t>(k) * 7 + static_cast<size_t>(c)] =
                static_cast<uint8_t>(std::clamp<long>(r, 1, 255));
        }
    }
    return true;
}

}  // namespace sim
