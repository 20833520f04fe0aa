// bench_capture: what the capture file costs over a long measurement.
//
// A session of N one-block recordings (896 values each) into a capture file
// in a scratch folder, with a load after every recording, as a script that
// plots the whole measurement once a second does. Measured in one run:
//   format  FormatCaptureText (ready-made 4-character fields) against the
//           same text made with snprintf("%3u ") per value;
//   load    ReadCaptureFile going on where the last load stopped, against
//           the same load forced to read the counted stretch from its start
//           every time (what a load did before it could resume).
// Both sides must give the same bytes and values; the bench says so and
// exits 1 otherwise. Usage: bench_capture [recordings] (default 600)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/capture_file.h"
#include "device/device_state.h"

namespace {

constexpr uint32_t kBlock = 896;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string SnprintfText(const uint8_t* values, uint32_t count) {
    std::string text;
    char field[8];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(field, sizeof field, "%3u ", static_cast<unsigned>(values[i]));
        text += field;
        if ((i + 1) % 28 == 0) text += "\r\n";
    }
    return text;
}

struct Session {
    device::DeviceState d{};
    std::vector<uint8_t> capture;
    std::vector<uint8_t> load;
    explicit Session(const std::string& path, uint32_t recordings)
        : capture(kBlock + 16), load(static_cast<size_t>(recordings) * kBlock + 10) {
        d.capture.captureBuffer = capture.data();
        d.capture.captureBufferSize = static_cast<uint32_t>(capture.size());
        d.capture.captureDecoded = 1;
        d.captureFile.loadBuffer = load.data();
        d.captureFile.loadBufferSize = static_cast<uint32_t>(load.size());
        std::snprintf(d.captureFile.tmpFileName, sizeof d.captureFile.tmpFileName, "%s", path.c_str());
    }
};

// N recordings with a load after each; `resume` false forgets where the
// last load stopped before every load. Returns the seconds spent loading.
double RunSession(const std::string& path, uint32_t recordings, bool resume, std::vector<uint8_t>* last) {
    Session s(path, recordings);
    double spent = 0;
    for (uint32_t r = 0; r < recordings; ++r) {
        for (uint32_t i = 0; i < kBlock; ++i) s.capture[i] = static_cast<uint8_t>((r * 131 + i * 7) % 251);
        s.d.capture.capturedBytes = kBlock;
        if (acquisition::AppendCaptureFile(&s.d.captureFile, s.d.capture, r == 0) != acquisition::AppendOutcome::kAppended) {
            std::fprintf(stderr, "bench_capture: cannot append to %s\n", path.c_str());
            std::exit(1);
        }
        if (!resume) acquisition::ForgetLoadResume(&s.d.captureFile);
        const double t0 = Now();
        const uint32_t n = acquisition::ReadCaptureFile(&s.d.captureFile);
        spent += Now() - t0;
        if (n != (r + 1) * kBlock) {
            std::fprintf(stderr, "bench_capture: load %u gave %u values\n", r, n);
            std::exit(1);
        }
    }
    last->assign(s.load.begin(), s.load.begin() + static_cast<long>(recordings) * kBlock);
    return spent;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t recordings = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 600;
    if (recordings == 0) return 2;
    char folder[] = "/tmp/nyx-bench-capture-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/capture.txt";

    // Formatting: one block of every value, many times over.
    std::vector<uint8_t> block(kBlock);
    for (uint32_t i = 0; i < kBlock; ++i) block[i] = static_cast<uint8_t>(i * 37);
    const int rounds = 20000;
    size_t sink = 0;
    double t0 = Now();
    for (int i = 0; i < rounds; ++i) sink += acquisition::FormatCaptureText(block.data(), kBlock).size();
    const double table = (Now() - t0) / rounds;
    t0 = Now();
    for (int i = 0; i < rounds; ++i) sink += SnprintfText(block.data(), kBlock).size();
    const double printf = (Now() - t0) / rounds;
    const bool sameText = acquisition::FormatCaptureText(block.data(), kBlock) == SnprintfText(block.data(), kBlock);

    std::vector<uint8_t> a, b;
    const double incremental = RunSession(path, recordings, true, &a);
    const double full = RunSession(path, recordings, false, &b);
    unlink(path.c_str());
    rmdir(folder);

    std::printf("format one block:   fields %.2f us   snprintf %.2f us   ratio %.3f   same bytes: %s\n",
                table * 1e6, printf * 1e6, table / printf, sameText ? "yes" : "NO");
    std::printf("%u loads, one after each recording:   resumed %.3f s   from the start %.3f s   ratio %.4f"
                "   same values: %s\n",
                recordings, incremental, full, incremental / full, a == b ? "yes" : "NO");
    if (sink == 0) std::printf("\n");
    return sameText && a == b ? 0 : 1;
}
