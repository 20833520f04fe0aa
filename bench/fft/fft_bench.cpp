// bench_fft: the plug-in's transform beside FFTW and numpy, same inputs,
// same run.
//
// For n = 128, 1024 and 4096 random real samples (imaginary parts 0) it
// times, per transform:
//   engine        FftEngine::Transform on one engine (tables kept between
//                 calls of the same length), input copied in each time;
//   engine/new    a new engine per transform, as DoFFT uses it;
//   DoFFT         the Lingo method on a list of n numbers through the
//                 in-process test host (list reading and result list included);
//   fftw est/meas FFTW complex out-of-place plans made with FFTW_ESTIMATE and
//                 FFTW_MEASURE;
//   numpy         numpy.fft.fft in a python3 subprocess on the same numbers.
// Prints nanoseconds per transform and the ratios to FFTW (measure) and
// numpy. Usage: bench_fft [seconds-per-case]   (default 0.3)
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "device/device_state.h"
#include "dsp/fft_engine.h"
#include "dsp/handlers.h"
#include "test_host.h"

#ifndef NYX_BENCH_PYTHON
#define NYX_BENCH_PYTHON "/usr/bin/python3"
#endif

namespace {

double g_seconds = 0.3;

// Best of five batches, each repeated until it lasts g_seconds / 5.
double NanosPerCall(const std::function<void()>& call) {
    using Clock = std::chrono::steady_clock;
    call();  // warm up
    double best = 1e300;
    for (int batch = 0; batch < 5; ++batch) {
        long reps = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            for (int i = 0; i < 16; ++i) call();
            reps += 16;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < g_seconds / 5);
        best = std::min(best, elapsed * 1e9 / reps);
    }
    return best;
}

// Runs numpy.fft.fft on the numbers in `path` (one per line); its answer is
// the best nanoseconds per call, or a negative value when numpy is missing.
double NumpyNanos(const std::vector<double>& x) {
    char path[] = "/tmp/nyx-bench-fft-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    FILE* f = fdopen(fd, "w");
    for (double v : x) std::fprintf(f, "%.17g\n", v);
    std::fclose(f);
    const std::string script =
        "import sys, timeit\n"
        "import numpy as np\n"
        "x = np.loadtxt(sys.argv[1]).astype(complex)\n"
        "t = timeit.Timer(lambda: np.fft.fft(x))\n"
        "n, _ = t.autorange()\n"
        "best = min(t.repeat(5, max(1, n // 5)))\n"
        "print(best / max(1, n // 5) * 1e9)\n";
    char scriptPath[] = "/tmp/nyx-bench-fft-py-XXXXXX";
    const int sfd = mkstemp(scriptPath);
    if (sfd < 0) return -1;
    FILE* s = fdopen(sfd, "w");
    std::fputs(script.c_str(), s);
    std::fclose(s);
    // OpenBLAS tuning variables slow numpy; the FFT does not need them.
    const std::string command = std::string("env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE ") + NYX_BENCH_PYTHON +
                                " " + scriptPath + " " + path + " 2>/dev/null";
    double nanos = -1;
    if (FILE* p = popen(command.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &nanos) != 1) nanos = -1;
        pclose(p);
    }
    std::remove(path);
    std::remove(scriptPath);
    return nanos;
}

struct Row {
    int n;
    double engine, fresh, dofft, fftwEstimate, fftwMeasure, numpy;
};

Row Measure(int n, testhost::Host& host, XtraInstance* x) {
    std::mt19937 gen(static_cast<uint32_t>(n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> input(n);
    for (double& v : input) v = u(gen);
    int m = 0;
    while ((1 << m) < n) ++m;

    Row row{n, 0, 0, 0, 0, 0, 0};
    std::vector<double> re(n), im(n);
    FftEngine engine;
    row.engine = NanosPerCall([&] {
        std::memcpy(re.data(), input.data(), n * sizeof(double));
        std::fill(im.begin(), im.end(), 0.0);
        engine.Transform(n, m, re.data(), im.data());
    });
    row.fresh = NanosPerCall([&] {
        std::memcpy(re.data(), input.data(), n * sizeof(double));
        std::fill(im.begin(), im.end(), 0.0);
        FftEngine local;
        local.Transform(n, m, re.data(), im.data());
    });

    std::vector<testhost::Item> items(input.begin(), input.end());
    // The handler is called with a record of our own so that the same list
    // serves every call (the host's Call releases its arguments).
    nyx::Value args[3] = {host.Void(), host.List(items), host.Int(0)};
    row.dofft = NanosPerCall([&] {
        nyx::CallRecord call{};
        call.result = host.Void();
        call.argCount = 3;
        call.args = args;
        lingo::DoFFT(x, &call);
        host.Release(call.result);
    });
    for (nyx::Value& v : args) host.Release(v);

    fftw_complex* in = fftw_alloc_complex(n);
    fftw_complex* out = fftw_alloc_complex(n);
    for (unsigned flags : {FFTW_ESTIMATE, FFTW_MEASURE}) {
        fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, flags);
        for (int i = 0; i < n; ++i) {  // after planning: MEASURE overwrites the arrays
            in[i][0] = input[i];
            in[i][1] = 0.0;
        }
        const double t = NanosPerCall([&] { fftw_execute(plan); });
        (flags == FFTW_ESTIMATE ? row.fftwEstimate : row.fftwMeasure) = t;
        fftw_destroy_plan(plan);
    }
    fftw_free(in);
    fftw_free(out);

    row.numpy = NumpyNanos(input);
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_seconds = std::max(0.01, std::atof(argv[1]));
    testhost::Host host;
    XtraInstance* x = host.NewInstance();
    if (!x || !x->device || InitDeviceState(x, x->device) != 1) {
        std::fprintf(stderr, "bench_fft: cannot make an instance\n");
        return 1;
    }
    std::printf("nanoseconds per transform (best of 5 batches, %.2f s per case)\n", g_seconds);
    std::printf("%6s %11s %11s %11s %11s %11s %11s | %9s %9s %9s %9s\n", "n", "engine", "engine/new", "DoFFT",
                "fftw est", "fftw meas", "numpy", "eng/fftwM", "eng/numpy", "new/fftwM", "DoFFT/np");
    for (int n : {128, 1024, 4096}) {
        const Row r = Measure(n, host, x);
        char numpy[32], engNumpy[32], dofftNumpy[32];
        if (r.numpy > 0) {
            std::snprintf(numpy, sizeof numpy, "%.0f", r.numpy);
            std::snprintf(engNumpy, sizeof engNumpy, "%.2f", r.engine / r.numpy);
            std::snprintf(dofftNumpy, sizeof dofftNumpy, "%.2f", r.dofft / r.numpy);
        } else {
            std::snprintf(numpy, sizeof numpy, "n/a");
            std::snprintf(engNumpy, sizeof engNumpy, "n/a");
            std::snprintf(dofftNumpy, sizeof dofftNumpy, "n/a");
        }
        std::printf("%6d %11.0f %11.0f %11.0f %11.0f %11.0f %11s | %9.2f %9s %9.2f %9s\n", r.n, r.engine, r.fresh,
                    r.dofft, r.fftwEstimate, r.fftwMeasure, numpy, r.engine / r.fftwMeasure, engNumpy,
                    r.fresh / r.fftwMeasure, dofftNumpy);
    }
    host.DestroyInstance(x);
    return 0;
}
