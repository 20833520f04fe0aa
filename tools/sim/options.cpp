// The simulator's options as "key=value" texts (see ParseSimOption).
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/parse_number.h"
#include "sim/sim_link.h"

namespace sim {
namespace {

using nyxtools::ToDouble;

bool ToInt(const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "A:B" into two parts.
bool SplitPair(const std::string& s, std::string* a, std::string* b) {
    size_t c = s.find(':');
    if (c == std::string::npos) return false;
    *a = s.substr(0, c);
    *b = s.substr(c + 1);
    return true;
}

bool ParseEeg(const std::string& v, SimOptions* d) {
    std::vector<double> freqs, amps;
    size_t pos = 0;
    while (pos <= v.size()) {
        size_t comma = v.find(',', pos);
        std::string item = v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::string f, a;
        double fv = 0, av = 0;
        if (!SplitPair(item, &f, &a) || !ToDouble(f, &fv) || !ToDouble(a, &av) || fv < 0) return false;
        freqs.push_back(fv);
        amps.push_back(av);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (freqs.empty()) return false;
    d->eegFreqs = freqs;
    d->eegAmps = amps;
    return true;
}

}  // namespace

const char* SimOptionHelp() {
    return "  --speed N              N times real time (default 1: 128 frames/s)\n"
           "  --seed N               seed of the noise (default 1)\n"
           "  --seconds S            stop streaming after S seconds of wall time\n"
           "  --frames N             stop streaming after N frames\n"
           "  --log FILE             log TX/RX bytes and events to FILE\n"
           "  --link PATH            symlink PATH to the device side\n"
           "  --settings-file PATH   rewrite PATH with the host's line settings on each change\n"
           "  --eeg F:A[,F:A...]     EEG sine components: frequency (Hz) and amplitude\n"
           "  --eeg-noise A          EEG noise amplitude (default 4)\n"
           "  --emg-noise A          EMG noise amplitude (default 20)\n"
           "  --heart-rate BPM       EKG pulse rate (default 72)\n"
           "  --resp-freq HZ         respiration frequency (default 0.25)\n"
           "  --resist50 V           resistance quantity 50 (1..255, default 100)\n"
           "  --resist51 V           resistance quantity 51 (1..255, default 180)\n"
           "  --status BITS          status bits 0..6 (default 1)\n"
           "  --first-edition        13-byte first-edition frames\n"
           "  --silent               send nothing\n"
           "  --garbage-at FRAME:N   N garbage bytes before frame FRAME\n"
           "  --drop-every N         drop byte 3 of every Nth frame\n"
           "  --zero-every N         send byte 0 of every Nth frame as 0x00\n"
           "  --zero-status          send the status byte of every frame as 0x00\n"
           "  --stop-after N         the stream stops after N frames (port stays open)\n"
           "  --close-after N        close the port after N frames\n"
           "  --hold-until-open      send nothing until the host purges its input on opening\n"
           "  --replay FILE          stream the frames of a capture file instead\n"
           "  --replay-edf FILE      stream an EDF/EDF+ recording (EEG..RESP from --map)\n"
           "  --map CH=LABEL[:LO:HI][,...]  EDF signal per channel EEG, EMG, EKG, RESP;\n"
           "                         LO..HI onto 1..255 (default: the signal's own range)\n"
           "  --replay-end MODE      stop (default) or loop at the end of the recording\n"
           "  --lead-in N            N copies of the first recorded frame before it\n";
}

bool ParseSimOption(const std::string& keyValue, LinkOptions* options, std::string* error) {
    size_t eq = keyValue.find('=');
    const std::string key = keyValue.substr(0, eq);
    const bool hasValue = eq != std::string::npos;
    const std::string v = hasValue ? keyValue.substr(eq + 1) : std::string();
    SimOptions& d = options->device;
    const int64_t kMax = int64_t{1} << 53;
    int64_t i = 0;
    double x = 0;
    bool ok = true;

    if (key == "first-edition" || key == "silent" || key == "hold-until-open" || key == "zero-status") {
        if (hasValue) {
            ok = false;
        } else if (key == "zero-status") {
            d.zeroStatus = true;
        } else if (key == "first-edition") {
            d.firstEdition = true;
        } else if (key == "silent") {
            d.silent = true;
        } else {
            options->holdUntilOpen = true;
        }
    } else if (!hasValue) {
        ok = false;
    } else if (key == "speed") {
        ok = ToDouble(v, &x) && x > 0 && x <= 1e6;
        if (ok) options->speed = x;
    } else if (key == "seed") {
        ok = ToInt(v, 0, 0xFFFFFFFFll, &i);
        if (ok) d.seed = static_cast<uint32_t>(i);
    } else if (key == "seconds") {
        ok = ToDouble(v, &x) && x >= 0;
        if (ok) options->seconds = x;
    } else if (key == "frames") {
        ok = ToInt(v, 0, kMax, &i);
        if (ok) options->frames = i;
    } else if (key == "log") {
        ok = !v.empty();
        options->logPath = v;
    } else if (key == "link") {
        ok = !v.empty();
        options->linkPath = v;
    } else if (key == "settings-file") {
        ok = !v.empty();
        options->settingsPath = v;
    } else if (key == "eeg") {
        ok = ParseEeg(v, &d);
    } else if (key == "eeg-noise" || key == "emg-noise" || key == "heart-rate" || key == "resp-freq") {
        ok = ToDouble(v, &x) && x >= 0;
        if (ok) {
            if (key == "eeg-noise") d.eegNoise = x;
            else if (key == "emg-noise") d.emgNoise = x;
            else if (key == "heart-rate") d.heartRate = x;
            else d.respFreq = x;
        }
    } else if (key == "resist50" || key == "resist51") {
        ok = ToInt(v, 1, 255, &i);
        if (ok) (key == "resist50" ? d.resist50 : d.resist51) = static_cast<int>(i);
    } else if (key == "status") {
        ok = ToInt(v, 0, 0x7F, &i);
        if (ok) d.statusBits = static_cast<int>(i);
    } else if (key == "garbage-at") {
        std::string f, n;
        int64_t bytes = 0;
        ok = SplitPair(v, &f, &n) && ToInt(f, 0, kMax, &i) && ToInt(n, 1, 1 << 20, &bytes);
        if (ok) {
            d.garbageAtFrame = i;
            d.garbageBytes = static_cast<int>(bytes);
        }
    } else if (key == "drop-every" || key == "zero-every") {
        ok = ToInt(v, 1, 1 << 30, &i);
        if (ok) (key == "drop-every" ? d.dropEvery : d.zeroEvery) = static_cast<int>(i);
    } else if (key == "stop-after") {
        ok = ToInt(v, 0, kMax, &i);
        if (ok) d.stopAfterFrames = i;
    } else if (key == "replay" || key == "replay-edf" || key == "map") {
        ok = !v.empty();
        if (ok) (key == "replay" ? options->replayPath : key == "map" ? options->edfMap : options->replayEdfPath) = v;
    } else if (key == "replay-end") {
        ok = v == "stop" || v == "loop";
        if (ok) d.replayLoop = v == "loop";
    } else if (key == "lead-in") {
        ok = ToInt(v, 0, 1 << 20, &i);
        if (ok) d.leadIn = i;
    } else if (key == "close-after") {
        ok = ToInt(v, 0, kMax, &i);
        if (ok) options->closeAfterFrames = i;
    } else {
        if (error) *error = "unknown simulator option \"" + key + "\"";
        return false;
    }
    if (!ok && error) {
        *error = hasValue ? "bad value for simulator option \"" + key + "\": \"" + v + "\""
                          : "simulator option \"" + key + "\" needs a value";
        if (key == "first-edition" || key == "silent" || key == "hold-until-open" || key == "zero-status")
            *error = "simulator option \"" + key + "\" takes no value";
    }
    return ok;
}

}  // namespace sim
