#include "stage_job.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fftbench {
namespace {

std::string Script(const std::vector<double>& x, int batchMs) {
    std::string s = "x = new(xtra \"NyxScript2\")\nl = [";
    char buf[40];
    for (size_t i = 0; i < x.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%s%.17g", i ? ", " : "", x[i]);
        s += buf;
    }
    s += "]\nr = x.DoFFT(l, 1)\nput r\n";
    std::snprintf(buf, sizeof buf, "%d", batchMs);
    s += "repeat with b = 1 to 5\n"
         "  k = 0\n"
         "  t = the milliseconds\n"
         "  repeat while the milliseconds - t < " + std::string(buf) + "\n"
         "    r = x.DoFFT(l, 1)\n"
         "    k = k + 1\n"
         "  end repeat\n"
         "  put [k, the milliseconds - t]\n"
         "end repeat\n";
    return s;
}

// The numbers of one JSON array line "[a, b, ...]".
bool ParseNumbers(const std::string& line, std::vector<double>* out) {
    out->clear();
    const char* p = line.c_str();
    while (*p == ' ') ++p;
    if (*p++ != '[') return false;
    while (*p == ' ') ++p;
    if (*p == ']') return true;
    for (;;) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) return false;
        out->push_back(v);
        p = end;
        while (*p == ' ') ++p;
        if (*p == ']') return true;
        if (*p++ != ',') return false;
    }
}

}  // namespace

StageFigures MeasureStage(const std::string& stage, const std::string& xtra, const std::vector<double>& x,
                          double seconds) {
    StageFigures r;
    char path[] = "/tmp/nyx-bench-fft-ls-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        r.why = "no temporary file";
        return r;
    }
    const int batchMs = std::max(10, static_cast<int>(seconds * 1000 / 5));
    const std::string script = Script(x, batchMs);
    const bool written = write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
    close(fd);
    // The script is named relative to the directory the stage starts in:
    // under Wine an argument starting with '/' reads as a Windows-style
    // option.
    const std::string full = path;
    const size_t slash = full.rfind('/');
    const std::string command = "cd '" + full.substr(0, slash) + "' && " + stage +
                                " --json --no-xtras-folder --xtra '" + xtra + "' " + full.substr(slash + 1) +
                                " 2>/dev/null";
    FILE* p = written ? popen(command.c_str(), "r") : nullptr;
    if (!p) {
        std::remove(path);
        r.why = "cannot start the stage";
        return r;
    }
    std::vector<std::string> lines;
    std::string line;
    char chunk[65536];
    while (std::fgets(chunk, sizeof chunk, p)) {
        line += chunk;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    const int status = pclose(p);
    std::remove(path);
    if (status != 0 || lines.size() != 6 || !ParseNumbers(lines[0], &r.result)) {
        r.why = "the stage failed (exit status " + std::to_string(status) + ")";
        return r;
    }
    double best = 1e300;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<double> batch;
        if (!ParseNumbers(lines[i], &batch) || batch.size() != 2 || batch[0] < 1) {
            r.why = "unexpected stage output";
            return r;
        }
        best = std::min(best, batch[1] * 1e6 / batch[0]);
    }
    r.nsPerCall = best;
    r.ok = true;
    return r;
}

void KeepBest(StageFigures* best, const StageFigures& next) {
    if (!best->ok) return;
    if (!next.ok) {
        *best = next;
        return;
    }
    if (next.result.size() != best->result.size() ||
        std::memcmp(next.result.data(), best->result.data(), next.result.size() * sizeof(double)) != 0) {
        best->ok = false;
        best->why = "the result differs between runs";
        return;
    }
    best->nsPerCall = std::min(best->nsPerCall, next.nsPerCall);
}

}  // namespace fftbench
