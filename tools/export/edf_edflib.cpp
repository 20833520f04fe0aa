// The EDF+ writer, through EDFlib (the library owns the format).
//
// EDF+C with one data record a second. Digital range 0..255 (the device's
// bytes as they are); physical range and unit from the scale (default
// 0..255 "counts", so physical equals digital). The device's own scale in
// microvolts or ohms is not known, so while any channel is left in counts
// the recording field says so (kUnscaledNote) and --scale gives a real one.
// Signals, labels and rates as in channels.h. A last record that the
// recording does not fill is completed with each signal's last value, and
// an annotation "recording ends" marks the true end, so a reader can cut
// the padding off.
//
// Annotations "status N" (N = bits 0..6 of the status byte, decimal) mark
// the first frame and every frame where those bits change, so readers that
// take events from annotations (MNE's events_from_annotations, EDFbrowser's
// annotation list) see them as events. EDFlib stores one annotation per
// annotation signal and data record, so there are as many annotation
// signals as the count needs (at most 64); a recording whose status changes
// more often than 64 times a second gets one annotation saying so instead,
// and its STATUS signal still holds every change.
#include <edflib.h>

#include <algorithm>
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

// Onset of frame k in EDFlib's units of 100 us, to the nearest.
long long FrameOnset(size_t k) {
    return (static_cast<long long>(k) * 10000 + kFramesPerSecond / 2) / kFramesPerSecond;
}

struct Annotation {
    long long onset;
    std::string text;
};

constexpr int kMaxAnnotationSignals = 64;  // EDFlib's limit

std::vector<Annotation> Annotations(const Prepared& p, size_t records) {
    std::vector<Annotation> a;
    const CaptureData& c = p.capture;
    int last = -1;
    for (size_t k = 0; k < c.frames; ++k) {
        const int bits = c.values[k * kFrameBytes + 5] & 0x7F;
        if (bits != last) a.push_back({FrameOnset(k), "status " + std::to_string(bits)});
        last = bits;
    }
    const bool partial = c.frames % kFramesPerSecond != 0;
    if (a.size() + (partial ? 1 : 0) > records * kMaxAnnotationSignals) {
        a.clear();
        a.push_back({0, "status: too many changes, see STATUS"});
    }
    if (partial) a.push_back({FrameOnset(c.frames), "recording ends"});
    return a;
}

// The recording field's note while a channel is left in counts.
constexpr char kUnscaledNote[] = "counts: scale unknown";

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
    const size_t frames = p.capture.frames;
    const size_t records = (frames + kFramesPerSecond - 1) / kFramesPerSecond;
    const std::vector<Annotation> annotations = Annotations(p, records);
    const size_t signalsNeeded = (annotations.size() + records - 1) / records;
    bool ok = edf_set_datarecord_duration(h, 100000) == 0 &&  // 1 s, in 10 us units
              edf_set_number_of_annotation_signals(
                  h, static_cast<int>(std::min<size_t>(std::max<size_t>(signalsNeeded, 1), kMaxAnnotationSignals))) == 0;
    bool unscaled = false;
    for (int i = 0; i < n && ok; ++i) {
        const Signal& s = p.signals[static_cast<size_t>(i)];
        const Scale& sc = p.scales[static_cast<size_t>(i)];
        ok = edf_set_samplefrequency(h, i, s.perSecond) == 0 && edf_set_digital_minimum(h, i, 0) == 0 &&
             edf_set_digital_maximum(h, i, 255) == 0 && edf_set_physical_minimum(h, i, sc.lo) == 0 &&
             edf_set_physical_maximum(h, i, sc.hi) == 0 &&
             edf_set_physical_dimension(h, i, Ascii(sc.unit, 8).c_str()) == 0 &&
             edf_set_label(h, i, s.edfLabel.c_str()) == 0 &&
             edf_set_transducer(h, i, Ascii(s.source, 80).c_str()) == 0;
        unscaled = unscaled || sc.unit == "counts";
    }
    std::string recording = o.recording;
    if (unscaled) recording = recording.empty() ? kUnscaledNote : std::string(kUnscaledNote) + "; " + recording;
    const DateTime& d = p.start;
    if (ok) ok = edf_set_startdatetime(h, d.year, d.month, d.day, d.hour, d.minute, d.second) == 0;
    if (ok && !o.patientName.empty()) ok = edf_set_patientname(h, Ascii(o.patientName, 80).c_str()) == 0;
    if (ok && !o.patientCode.empty()) ok = edf_set_patientcode(h, Ascii(o.patientCode, 80).c_str()) == 0;
    if (ok && !recording.empty()) ok = edf_set_recording_additional(h, Ascii(recording, 80).c_str()) == 0;
    if (ok && !o.technician.empty()) ok = edf_set_technician(h, Ascii(o.technician, 80).c_str()) == 0;
    if (ok && !o.equipment.empty()) ok = edf_set_equipment(h, Ascii(o.equipment, 80).c_str()) == 0;
    if (!ok) {
        *error = "EDFlib refused the header";
        edfclose_file(h);
        std::remove(tmp.c_str());
        return false;
    }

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
    for (size_t i = 0; i < annotations.size() && ok; ++i)
        ok = edfwrite_annotation_latin1(h, annotations[i].onset, -1, annotations[i].text.c_str()) == 0;
    if (edfclose_file(h) != 0) ok = false;
    if (!ok) {
        *error = "write error";
        std::remove(tmp.c_str());
    }
    return ok;
}

}  // namespace nyxexport
