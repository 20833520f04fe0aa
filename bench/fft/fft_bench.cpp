// bench_fft: the plug-in's transform and DoFFT beside FFTW and numpy, on the
// same random numbers, in one run.
//
// For n = 128, 1024, 4096 and 65536 random real samples in [-1, 1) it
// prints nanoseconds per call of
//   Transform     FftEngine::Transform on one engine (its tables kept across
//                 calls, as the record's engine keeps them), input copied in
//                 each time;
//   fftw est/meas FFTW complex out-of-place plans made with FFTW_ESTIMATE and
//                 FFTW_MEASURE (the same complex input);
//   np array      numpy.fft.fft of a float64 array;
//   np list       numpy's list-in/list-out job (numpy_job.h), the
//                 counterpart of DoFFT(list, 1);
//   DoFFT lean    the Lingo method on a list of n numbers through a lean
//                 in-process host whose values cost next to nothing
//                 (lean_host.h): the plug-in's own share of a call;
//   DoFFT host    the same through the in-process test host, whose services
//                 are the stage's own (no interpreter in between);
//   DoFFT stage   the same call from a Lingo script in nyx-stage, through the
//                 stage's value model (stage_job.h);
//   DoFFT Wine    the same script in nyx-stage.exe with NyxScript2.x32 under
//                 Wine (when the win32 build is there);
// and the ratios Transform / fftw meas and DoFFT / np list. The last column
// checks that the lean host, test host, stage and Wine runs gave the same
// magnitudes, bit for bit, as the engine itself, and numpy the same to 1e-6
// (it uses the full 2*pi). The exit status is 1 when a native check fails.
//
// Every figure is a best batch: the in-process ones of five batches; numpy,
// the stage and Wine (separate processes) of several rounds taken in turn
// (numpy, stage, Wine, numpy, ...), each round five batches, so that the
// ratios compare the sides' best under the same spells of machine load.
//
// Usage: bench_fft [SECONDS] [--stage FILE] [--xtra FILE] [--win32 DIR]
//                  [--no-wine] [--sizes N,N,...] [--rounds N]
//   SECONDS      time per figure, and per round of numpy, stage and Wine
//                (default 0.3)
//   --rounds     rounds of numpy, stage and Wine taken in turn (default 10)
//   --stage      nyx-stage to run (default: this build's)
//   --xtra       NyxScript2 plug-in it loads (default: this build's)
//   --win32      the win32 build directory (default: build/win32 of the
//                source tree); its bin/nyx-stage.exe and
//                bin/Xtras/NyxScript2.x32 run under cmake/wine-run.sh, and
//                that prefix's wineserver is stopped at the end
#include <fftw3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "device/device_state.h"
#include "dsp/fft_engine.h"
#include "dsp/handlers.h"
#include "lean_host.h"
#include "numpy_job.h"
#include "stage_job.h"
#include "test_host.h"

#ifndef NYX_BENCH_PYTHON
#define NYX_BENCH_PYTHON "/usr/bin/python3"
#endif

namespace {

using fftbench::NanosPerCall;

struct Options {
    double seconds = 0.3;
    std::string stage = NYX_BENCH_STAGE;
    std::string xtra = NYX_BENCH_XTRA;
    std::string win32 = NYX_BENCH_WIN32;
    bool wine = true;
    int rounds = 10;
    std::vector<int> sizes = {128, 1024, 4096, 65536};
    bool transformOnly = false;
};

bool IsFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The magnitudes DoFFT(list, 1) must give: the engine's bins 1 .. n/2.
std::vector<double> EngineMagnitudes(const std::vector<double>& x, int m) {
    const int n = static_cast<int>(x.size());
    std::vector<double> re = x, im(x.size(), 0.0), mag;
    dsp::FftEngine engine;
    engine.Transform(n, m, re.data(), im.data());
    for (int k = 1; k <= n / 2; ++k) mag.push_back(std::sqrt(re[k] * re[k] + im[k] * im[k]));
    return mag;
}

bool Same(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// " (k of n bins, up to r relative)" for two results that are not the same.
std::string Difference(const std::vector<double>& got, const std::vector<double>& want) {
    char buf[96];
    if (got.size() != want.size()) {
        std::snprintf(buf, sizeof buf, " (%zu values, not %zu)", got.size(), want.size());
        return buf;
    }
    size_t count = 0;
    double worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::memcmp(&got[i], &want[i], sizeof(double)) == 0) continue;
        ++count;
        worst = std::max(worst, std::fabs(got[i] - want[i]) / std::max(std::fabs(want[i]), 1e-300));
    }
    std::snprintf(buf, sizeof buf, " (%zu of %zu bins, up to %.1e relative)", count, got.size(), worst);
    return buf;
}

struct Row {
    int n = 0;
    double transform = 0, fftwEstimate = 0, fftwMeasure = 0, lean = 0, host = 0;
    fftbench::NumpyFigures numpy;
    fftbench::StageFigures stage, wine;
    bool wineTried = false;
    bool leanSame = false, hostSame = false, stageSame = false, wineSame = false, numpyClose = false;
    std::string leanDiff, hostDiff, stageDiff, wineDiff;
};

Row Measure(const Options& o, int n, testhost::Host& host, host::XtraInstance* x) {
    std::mt19937 gen(static_cast<uint32_t>(n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> input(n);
    for (double& v : input) v = u(gen);
    int m = 0;
    while ((1 << m) < n) ++m;
    const std::vector<double> want = EngineMagnitudes(input, m);

    Row row;
    row.n = n;
    std::vector<double> re(n), im(n);
    dsp::FftEngine engine;
    row.transform = NanosPerCall(o.seconds, [&] {
        std::memcpy(re.data(), input.data(), n * sizeof(double));
        std::memset(im.data(), 0, n * sizeof(double));
        engine.Transform(n, m, re.data(), im.data());
    });

    fftw_complex* in = fftw_alloc_complex(n);
    fftw_complex* out = fftw_alloc_complex(n);
    for (unsigned flags : {FFTW_ESTIMATE, FFTW_MEASURE}) {
        fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, flags);
        for (int i = 0; i < n; ++i) {  // after planning: MEASURE overwrites the arrays
            in[i][0] = input[i];
            in[i][1] = 0.0;
        }
        const double t = NanosPerCall(o.seconds, [&] { fftw_execute(plan); });
        (flags == FFTW_ESTIMATE ? row.fftwEstimate : row.fftwMeasure) = t;
        fftw_destroy_plan(plan);
    }
    fftw_free(in);
    fftw_free(out);

    {
        fftbench::LeanHost lean;
        lean.Attach(x);
        nyx::Value args[3] = {nyx::Value{0, {0, 0, 0}}, lean.MakeList(input), lean.MakeInt(1)};
        auto call = [&](std::vector<double>* result) {
            nyx::CallRecord rec{};
            rec.argCount = 3;
            rec.args = args;
            dsp::DoFFT(x, &rec);
            if (result) *result = lean.Floats(rec.result);
            lean.Release(&rec.result);
        };
        std::vector<double> got;
        call(&got);
        row.leanSame = Same(got, want);
        if (!row.leanSame) row.leanDiff = Difference(got, want);
        row.lean = NanosPerCall(o.seconds, [&] { call(nullptr); });
        lean.Release(&args[1]);
        lean.Detach(x);
    }

    // The handler gets a call record of our own, so that one list serves
    // every call (the host's Call releases its arguments).
    std::vector<testhost::Item> items(input.begin(), input.end());
    nyx::Value args[3] = {host.Void(), host.List(items), host.Int(1)};
    auto call = [&](std::vector<double>* result) {
        nyx::CallRecord rec{};
        rec.result = host.Void();
        rec.argCount = 3;
        rec.args = args;
        dsp::DoFFT(x, &rec);
        if (result) *result = host.AsFloatList(rec.result);
        host.Release(rec.result);
    };
    std::vector<double> got;
    call(&got);
    row.hostSame = Same(got, want);
    if (!row.hostSame) row.hostDiff = Difference(got, want);
    row.host = NanosPerCall(o.seconds, [&] { call(nullptr); });
    for (nyx::Value& v : args) host.Release(v);

    // numpy, the stage and Wine take turns, a round each in that order, so
    // that a spell of load on the machine falls on all of them; each
    // figure is its best batch over all rounds (the same statistic for
    // every side). The first round gives the results that are checked.
    const std::string exe = o.win32 + "/bin/nyx-stage.exe", x32 = o.win32 + "/bin/Xtras/NyxScript2.x32";
    row.wineTried = o.wine && IsFile(exe) && IsFile(x32);
    for (int round = 0; round < o.rounds; ++round) {
        const auto keep = [round](auto* best, const auto& figures) {
            if (round == 0) *best = figures;
            else fftbench::KeepBest(best, figures);
        };
        keep(&row.numpy, fftbench::MeasureNumpy(NYX_BENCH_PYTHON, input, o.seconds));
        keep(&row.stage, fftbench::MeasureStage(Quoted(o.stage), o.xtra, input, o.seconds));
        if (row.wineTried)
            keep(&row.wine,
                 fftbench::MeasureStage(Quoted(NYX_BENCH_WINE_RUN) + " " + Quoted(exe), x32, input, o.seconds));
    }
    if (row.numpy.ok) {
        double sum = 0;
        for (double v : want) sum += v;
        row.numpyClose = std::fabs(sum - row.numpy.listSum) <= 1e-6 * std::fabs(sum);
    }
    row.stageSame = row.stage.ok && Same(row.stage.result, want);
    if (row.stage.ok && !row.stageSame) row.stageDiff = Difference(row.stage.result, want);
    row.wineSame = row.wine.ok && Same(row.wine.result, want);
    if (row.wine.ok && !row.wineSame) row.wineDiff = Difference(row.wine.result, want);
    return row;
}

// Transform beside FFTW_MEASURE at every power of two from 2^7 to 2^20, on
// the same random complex input (in [-1, 1) both parts): one engine, its
// tables kept, the input copied in before each call (FFTW's out-of-place
// plan needs no copy). Returns the worst ratio.
double TransformTable(const Options& o) {
    std::printf("%8s %12s %12s %12s | %8s %8s\n", "n", "Transform", "fftw est", "fftw meas", "Tr/fftwE", "Tr/fftwM");
    double worst = 0;
    dsp::FftEngine engine;
    for (int m = 7; m <= 20; ++m) {
        const int n = 1 << m;
        std::mt19937 gen(static_cast<uint32_t>(n));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        std::vector<double> xr(n), xi(n), re(n), im(n);
        for (int i = 0; i < n; ++i) {
            xr[i] = u(gen);
            xi[i] = u(gen);
        }
        const double transform = NanosPerCall(o.seconds, [&] {
            std::memcpy(re.data(), xr.data(), n * sizeof(double));
            std::memcpy(im.data(), xi.data(), n * sizeof(double));
            engine.Transform(n, m, re.data(), im.data());
        });
        double fftw[2] = {0, 0};
        fftw_complex* in = fftw_alloc_complex(n);
        fftw_complex* out = fftw_alloc_complex(n);
        for (int f = 0; f < 2; ++f) {
            fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, f == 0 ? FFTW_ESTIMATE : FFTW_MEASURE);
            for (int i = 0; i < n; ++i) {  // after planning: MEASURE overwrites the arrays
                in[i][0] = xr[i];
                in[i][1] = xi[i];
            }
            fftw[f] = NanosPerCall(o.seconds, [&] { fftw_execute(plan); });
            fftw_destroy_plan(plan);
        }
        fftw_free(in);
        fftw_free(out);
        worst = std::max(worst, transform / fftw[1]);
        std::printf("%8d %12.0f %12.0f %12.0f | %8.2f %8.2f\n", n, transform, fftw[0], fftw[1], transform / fftw[0],
                    transform / fftw[1]);
        std::fflush(stdout);
    }
    std::printf("worst Transform / fftw meas: %.2f\n\n", worst);
    return worst;
}

std::string Figure(bool ok, double ns) {
    char buf[32];
    if (!ok) return "n/a";
    std::snprintf(buf, sizeof buf, "%.0f", ns);
    return buf;
}

std::string Ratio(bool ok, double a, double b) {
    char buf[32];
    if (!ok || b <= 0) return "n/a";
    std::snprintf(buf, sizeof buf, "%.2f", a / b);
    return buf;
}

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--stage") {
            if (!value(&o->stage)) return false;
        } else if (a == "--xtra") {
            if (!value(&o->xtra)) return false;
        } else if (a == "--win32") {
            if (!value(&o->win32)) return false;
        } else if (a == "--rounds") {
            if (!value(&v)) return false;
            o->rounds = std::atoi(v.c_str());
            if (o->rounds < 1 || o->rounds > 100) return false;
        } else if (a == "--transform-only") {
            o->transformOnly = true;
        } else if (a == "--no-wine") {
            o->wine = false;
        } else if (a == "--sizes") {
            if (!value(&v)) return false;
            o->sizes.clear();
            for (const char* p = v.c_str(); *p;) {
                char* end = nullptr;
                const long n = std::strtol(p, &end, 10);
                if (end == p || n < 1 || n > (1 << 20) || (n & (n - 1)) != 0) return false;
                o->sizes.push_back(static_cast<int>(n));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (!a.empty() && a[0] != '-') {
            o->seconds = std::max(0.01, std::atof(a.c_str()));
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: bench_fft [SECONDS] [--stage FILE] [--xtra FILE] [--win32 DIR] [--no-wine] "
                     "[--sizes N,N,...] [--rounds N] [--transform-only]\n");
        return 2;
    }
    testhost::Host host;
    host::XtraInstance* x = host.NewInstance();
    if (!x || !x->device) {
        std::fprintf(stderr, "bench_fft: cannot make an instance\n");
        return 1;
    }
    device::InitDeviceState(x, x->device);
    const dsp::FftPath path = dsp::FftEngine::BestPath();
    std::printf("nanoseconds per call, best batch: in process 5 batches, %.2f s per figure; numpy, stage and Wine "
                "%d alternating rounds of 5 batches, %.2f s per round; butterflies: %s\n",
                o.seconds, o.rounds, o.seconds, path == dsp::FftPath::kAvx ? "AVX" : path == dsp::FftPath::kSse2 ? "SSE2" : "scalar");
    TransformTable(o);
    if (o.transformOnly) {
        host.DestroyInstance(x);
        return 0;
    }
    std::printf("stage: %s\nWine:  %s\n", o.stage.c_str(), o.wine ? (o.win32 + "/bin/nyx-stage.exe").c_str() : "off");
    std::printf("%6s %10s %10s %10s %10s %10s %10s %10s %10s %10s | %8s %8s %8s %8s %8s | %s\n", "n", "Transform",
                "fftw est", "fftw meas", "np array", "np list", "DoFFT lean", "DoFFT host", "DoFFTstage", "DoFFT Wine",
                "Tr/fftwM", "lean/npL", "host/npL", "stag/npL", "Wine/npL", "same");
    bool allSame = true;
    bool wineUsed = false;
    for (int n : o.sizes) {
        const Row r = Measure(o, n, host, x);
        wineUsed = wineUsed || r.wineTried;
        std::string same = r.leanSame ? "lean" : "LEAN DIFFERS" + r.leanDiff;
        same += r.hostSame ? " host" : " HOST DIFFERS" + r.hostDiff;
        same += r.stage.ok ? (r.stageSame ? " stage" : " STAGE DIFFERS" + r.stageDiff) : "";
        same += r.wine.ok ? (r.wineSame ? " Wine" : " WINE DIFFERS" + r.wineDiff) : "";
        same += r.numpy.ok ? (r.numpyClose ? " numpy~" : " NUMPY DIFFERS") : "";
        // The Wine result is shown, not counted: the Windows C library's
        // cos and sin round a few twiddle angles differently from glibc's,
        // so from n = 8192 on some bins differ in the last bit.
        allSame = allSame && r.leanSame && r.hostSame && (!r.stage.ok || r.stageSame) &&
                  (!r.numpy.ok || r.numpyClose);
        const double npl = r.numpy.listNs;
        std::printf("%6d %10.0f %10.0f %10.0f %10s %10s %10.0f %10.0f %10s %10s | %8.2f %8s %8s %8s %8s | %s\n",
                    r.n, r.transform, r.fftwEstimate, r.fftwMeasure, Figure(r.numpy.ok, r.numpy.arrayNs).c_str(),
                    Figure(r.numpy.ok, npl).c_str(), r.lean, r.host, Figure(r.stage.ok, r.stage.nsPerCall).c_str(),
                    Figure(r.wine.ok, r.wine.nsPerCall).c_str(), r.transform / r.fftwMeasure,
                    Ratio(r.numpy.ok, r.lean, npl).c_str(), Ratio(r.numpy.ok, r.host, npl).c_str(), Ratio(r.numpy.ok && r.stage.ok, r.stage.nsPerCall, npl).c_str(),
                    Ratio(r.numpy.ok && r.wine.ok, r.wine.nsPerCall, npl).c_str(), same.c_str());
        if (!r.stage.ok) std::printf("       stage: %s\n", r.stage.why.c_str());
        if (r.wineTried && !r.wine.ok) std::printf("       Wine: %s\n", r.wine.why.c_str());
        std::fflush(stdout);
    }
    host.DestroyInstance(x);
    if (wineUsed) {
        // The wrapper leaves a persistent wineserver for its prefix.
        const std::string kill = "WINEPREFIX=" + Quoted(o.win32 + "/wineprefix") + " wineserver -k 2>/dev/null";
        if (std::system(kill.c_str()) != 0) { /* none was left */ }
    }
    return allSame ? 0 : 1;
}
