// view_capture_writer: a recording host stand-in for the view's tests and
// benchmarks. Writes the simulated device's frames (the simulator's model,
// decoded) into a capture file in the plug-in's own layout, one block of
// 128 frames per append, as RecordNyxSample does.
//
//   view_capture_writer FILE [--seconds N] [--from S] [--restart]
//                            [--interval-ms MS] [--heart-rate BPM] [--seed N]
//                            [--heart-variability V] [--breathing-rate N]
//                            [--garbage TEXT] [--cut N] [--go-file PATH]
//
//   --seconds N       blocks to write (default 10)
//   --from S          the first block is second S of the model's signal
//   --restart         the first block truncates the file (flag 1)
//   --interval-ms MS  wait MS between blocks (default 0: as fast as possible)
//   --go-file PATH    before each block after the first, wait until PATH
//                     exists and then remove it (a test paces the writer
//                     block by block without any timing)
//   --garbage TEXT    append TEXT after the last block
//   --cut N           then drop the file's last N bytes (a file cut short)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/capture_file.h"
#include "sim/device_model.h"

namespace {

bool Exists(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: view_capture_writer FILE [options]\n");
        return 2;
    }
    const std::string file = argv[1];
    long seconds = 10, from = 0, intervalMs = 0, cut = 0;
    bool restart = false;
    std::string garbage, goFile;
    sim::SimOptions opt;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--restart") { restart = true; continue; }
        if (i + 1 >= argc) { std::fprintf(stderr, "view_capture_writer: %s needs a value\n", a.c_str()); return 2; }
        ++i;
        if (a == "--seconds") seconds = std::atol(v);
        else if (a == "--from") from = std::atol(v);
        else if (a == "--interval-ms") intervalMs = std::atol(v);
        else if (a == "--heart-rate") opt.heartRate = std::atof(v);
        else if (a == "--seed") opt.seed = static_cast<uint32_t>(std::atol(v));
        else if (a == "--heart-variability") opt.heartVariability = std::atof(v);
        else if (a == "--breathing-rate") opt.respFreq = std::atof(v) / 60.0;
        else if (a == "--garbage") garbage = v;
        else if (a == "--cut") cut = std::atol(v);
        else if (a == "--go-file") goFile = v;
        else { std::fprintf(stderr, "view_capture_writer: unknown option %s\n", a.c_str()); return 2; }
    }
    sim::DeviceModel model(opt);
    std::vector<uint8_t> block;
    for (long s = 0; s < seconds; ++s) {
        if (s > 0 && !goFile.empty()) {
            while (!Exists(goFile)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::remove(goFile.c_str());
        }
        if (s > 0 && intervalMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        block.clear();
        for (int64_t k = (from + s) * 128; k < (from + s + 1) * 128; ++k) {
            const std::vector<uint8_t> f = model.DecodedFrame(k);
            block.insert(block.end(), f.begin(), f.end());
        }
        const std::string text = acquisition::FormatCaptureText(block.data(), static_cast<uint32_t>(block.size()));
        FILE* f = std::fopen(file.c_str(), restart && s == 0 ? "wb" : "ab");
        if (!f) { std::perror(file.c_str()); return 1; }
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::printf("block %ld\n", s + 1);
        std::fflush(stdout);
    }
    if (!garbage.empty()) {
        FILE* f = std::fopen(file.c_str(), "ab");
        if (!f) return 1;
        std::fputs(garbage.c_str(), f);
        std::fclose(f);
    }
    if (cut > 0) {
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) return 1;
        std::string all;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
        std::fclose(f);
        all.resize(all.size() > static_cast<size_t>(cut) ? all.size() - static_cast<size_t>(cut) : 0);
        f = std::fopen(file.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(all.data(), 1, all.size(), f);
        std::fclose(f);
    }
    return 0;
}
