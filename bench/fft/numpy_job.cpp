#include "numpy_job.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fftbench {
namespace {

// argv: numbers file, seconds. Prints array ns, list ns, sum of the list
// job's result, one per line.
const char kScript[] =
    "import sys, timeit\n"
    "import numpy as np\n"
    "x = [float(v) for v in open(sys.argv[1]).read().split()]\n"
    "seconds = float(sys.argv[2])\n"
    "n = len(x)\n"
    "a = np.array(x)\n"
    "def job():\n"
    "    return np.abs(np.fft.fft(np.array(x)))[1:n//2+1].tolist()\n"
    "def best(f):\n"
    "    t = timeit.Timer(f)\n"
    "    k, took = t.autorange()\n"
    "    batch = max(1, int(round(seconds / 5 / (took / k))))\n"
    "    return min(t.repeat(5, batch)) / batch * 1e9\n"
    "print(best(lambda: np.fft.fft(a)))\n"
    "print(best(job))\n"
    "print(repr(sum(job())))\n";

bool WriteFile(char* path, const std::string& text) {
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    FILE* f = fdopen(fd, "w");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

NumpyFigures MeasureNumpy(const std::string& python, const std::vector<double>& x, double seconds) {
    NumpyFigures r;
    std::string numbers;
    char buf[40];
    for (double v : x) {
        std::snprintf(buf, sizeof buf, "%.17g\n", v);
        numbers += buf;
    }
    char dataPath[] = "/tmp/nyx-bench-fft-XXXXXX";
    char scriptPath[] = "/tmp/nyx-bench-fft-py-XXXXXX";
    if (WriteFile(dataPath, numbers) && WriteFile(scriptPath, kScript)) {
        // OpenBLAS tuning variables of the environment slow numpy down; its
        // FFT does not use them.
        std::snprintf(buf, sizeof buf, "%.3f", seconds);
        const std::string command = "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE '" + python + "' " + scriptPath +
                                    " " + dataPath + " " + buf + " 2>/dev/null";
        if (FILE* p = popen(command.c_str(), "r")) {
            r.ok = std::fscanf(p, "%lf %lf %lf", &r.arrayNs, &r.listNs, &r.listSum) == 3;
            r.ok = pclose(p) == 0 && r.ok;
        }
    }
    std::remove(dataPath);
    std::remove(scriptPath);
    return r;
}

void KeepBest(NumpyFigures* best, const NumpyFigures& next) {
    if (!best->ok) return;
    if (!next.ok) {
        *best = next;
        return;
    }
    best->arrayNs = std::min(best->arrayNs, next.arrayNs);
    best->listNs = std::min(best->listNs, next.listNs);
}

}  // namespace fftbench
