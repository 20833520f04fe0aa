// The EDF+ writer, through EDFlib (the library owns the format).
//
// EDF+C with one data record a second. Digital range 0..255 (the device's
// bytes as they are); physical range and unit from the scale (default
// 0..255 "counts", so physical equals digital). Signals and rates as in
// channels.h. A last record that the recording does not fill is completed
// with each signal's last value, and an annotation "recording ends" marks
// the true end, so a reader can cut the padding off.
#include <edflib.h>

#include <cstdio>

#include "export_internal.h"

namespace nyxexport {
namespace {

std::string Ascii(const std::string& s, size_t max) {
    std::string r;
    for (char c : s) {
        if (r.size() >= max) break;
        r += (c >= 0x20 && c < 0x7F) ? c : '_';
    }
    return r;
}

}  // namespace

bool HaveEdfWriter() { return true; }

bool WriteEdf(const Prepared& p, const Options& o, const std::string& tmp, std::string* error) {
    const int n = static_cast<int>(p.signals.size());
    const int h = edfopen_file_writeonly(tmp.c_str(), EDFLIB_FILETYPE_EDFPLUS, n);
    if (h < 0) {
        *error = h == EDFLIB_NO_SUCH_FILE_OR_DIRECTORY ? "cannot create the file (no such folder, or no permission)"
                                                       : "EDFlib cannot open it for writing (" + std::to_string(h) + ")";
        std::remove(tmp.c_str());
        return false;
    }
    bool ok = edf_set_datarecord_duration(h, 100000) == 0;  // 1 s, in 10 us units
    for (int i = 0; i < n && ok; ++i) {
        const Signal& s = p.signals[static_cast<size_t>(i)];
        const Scale& sc = p.scales[static_cast<size_t>(i)];
        ok = edf_set_samplefrequency(h, i, s.perSecond) == 0 && edf_set_digital_minimum(h, i, 0) == 0 &&
             edf_set_digital_maximum(h, i, 255) == 0 && edf_set_physical_minimum(h, i, sc.lo) == 0 &&
             edf_set_physical_maximum(h, i, sc.hi) == 0 &&
             edf_set_physical_dimension(h, i, Ascii(sc.unit, 8).c_str()) == 0 &&
             edf_set_label(h, i, s.label.c_str()) == 0 &&
             edf_set_transducer(h, i, Ascii(s.source, 80).c_str()) == 0;
    }
    const DateTime& d = p.start;
    if (ok) ok = edf_set_startdatetime(h, d.year, d.month, d.day, d.hour, d.minute, d.second) == 0;
    if (ok && !o.patientName.empty()) ok = edf_set_patientname(h, Ascii(o.patientName, 80).c_str()) == 0;
    if (ok && !o.patientCode.empty()) ok = edf_set_patientcode(h, Ascii(o.patientCode, 80).c_str()) == 0;
    if (ok && !o.recording.empty()) ok = edf_set_recording_additional(h, Ascii(o.recording, 80).c_str()) == 0;
    if (ok && !o.technician.empty()) ok = edf_set_technician(h, Ascii(o.technician, 80).c_str()) == 0;
    if (ok && !o.equipment.empty()) ok = edf_set_equipment(h, Ascii(o.equipment, 80).c_str()) == 0;
    if (!ok) {
        *error = "EDFlib refused the header";
        edfclose_file(h);
        std::remove(tmp.c_str());
        return false;
    }

    const size_t frames = p.capture.frames;
    const size_t records = (frames + kFramesPerSecond - 1) / kFramesPerSecond;
    std::vector<int> buf(kFramesPerSecond);
    for (size_t r = 0; r < records && ok; ++r) {
        for (const Signal& s : p.signals) {
            const size_t per = static_cast<size_t>(s.perSecond);
            for (size_t j = 0; j < per; ++j) {
                const size_t at = r * per + j;
                buf[j] = at < s.samples.size() ? s.samples[at] : (s.samples.empty() ? 0 : s.samples.back());
            }
            if (edfwrite_digital_samples(h, buf.data()) != 0) {
                ok = false;
                break;
            }
        }
    }
    if (ok && frames % kFramesPerSecond != 0) {
        // onset in units of 100 us: frame count / 128 s.
        const long long onset = static_cast<long long>(frames) * 10000 / kFramesPerSecond;
        ok = edfwrite_annotation_latin1(h, onset, -1, "recording ends") == 0;
    }
    if (edfclose_file(h) != 0) ok = false;
    if (!ok) {
        *error = "write error";
        std::remove(tmp.c_str());
    }
    return ok;
}

}  // namespace nyxexport
