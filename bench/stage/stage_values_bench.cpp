// bench_stage_values [seconds per case]: nanoseconds per list item of the
// host-service sequences the plug-in's handlers run, through the service
// interfaces as the plug-in calls them:
//   build  FromInteger, Append, ReleaseValue per item into a new list (the
//          result of a load or an evaluation; 460,800 items is one hour of
//          one channel, 3,225,600 a whole capture file);
//   read   Count, then GetAt, ToFloat, ReleaseValue per item (DoFFT and the
//          statistics reading a 128-item Lingo list);
// with numbers checked (in the value table) and immediate (the stage's
// normal run), beside, in the same run, std::vector<double>: push_back per
// item / a sum over it (the floor: no value handles and no calls at all).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "stage/host/stage_host.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile double g_sink;

// Runs f (which handles `items` items per call) until `seconds` have passed;
// nanoseconds per item of the fastest timed sample. A sample is as many calls
// as make a million items, so the clock (a system call on some virtual
// machines) adds nothing visible.
template <class F>
double PerItem(double seconds, size_t items, F f) {
    const size_t reps = items >= 1000000 ? 1 : (1000000 + items - 1) / items;
    double best = 1e300;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int runs = 0;
    do {
        const auto t0 = Clock::now();
        for (size_t r = 0; r < reps; ++r) f();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / (items * reps);
        if (ns < best) best = ns;
        ++runs;
    } while (Clock::now() < end || runs < 3);
    return best;
}

const nyx::Value kVoid = {0, {0, 0, 0}};

void Build(nyx::HostValues* v, nyx::HostLists* l, size_t n) {
    nyx::Value list = kVoid;
    l->NewList(&list);
    for (size_t k = 0; k < n; ++k) {
        nyx::Value item = kVoid;
        v->FromInteger(static_cast<int32_t>(k & 255), &item);
        l->Append(&list, &item);
        v->ReleaseValue(&item);
    }
    v->ReleaseValue(&list);
}

double Read(nyx::HostValues* v, nyx::HostLists* l, const nyx::Value* list) {
    double sum = 0;
    const int32_t n = l->Count(list);
    for (int32_t k = 1; k <= n; ++k) {
        nyx::Value item = kVoid;
        double d = 0;
        l->GetAt(list, k, &item);
        v->ToFloat(&item, &d);
        v->ReleaseValue(&item);
        sum += d;
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    // Numbers in the value table (checked: the test host, --check-values)
    // and as immediate handles (the stage's normal run), side by side.
    stage::StageHost checked, immediate;
    immediate.values.SetImmediateNumbers(true);
    stage::StageHost* hosts[] = {&checked, &immediate};

    std::printf("%-28s %10s %10s %10s %12s %12s\n", "ns per item", "checked", "immediate", "vector", "checked/vec",
                "immed./vec");
    for (size_t n : {size_t(128), size_t(460800), size_t(3225600)}) {
        double ns[2];
        for (int h = 0; h < 2; ++h)
            ns[h] = PerItem(seconds, n, [&] { Build(&hosts[h]->valuesService, &hosts[h]->listsService, n); });
        const double vec = PerItem(seconds, n, [&] {
            std::vector<double> a;
            for (size_t k = 0; k < n; ++k) a.push_back(static_cast<double>(k & 255));
            g_sink = a.back();
        });
        std::printf("build %-22zu %10.2f %10.2f %10.2f %11.1fx %11.1fx\n", n, ns[0], ns[1], vec, ns[0] / vec,
                    ns[1] / vec);
    }
    for (size_t n : {size_t(128), size_t(460800)}) {
        std::vector<double> plain;
        for (size_t k = 0; k < n; ++k) plain.push_back(k * 0.5);
        double ns[2];
        for (int h = 0; h < 2; ++h) {
            nyx::HostValues* v = &hosts[h]->valuesService;
            nyx::HostLists* l = &hosts[h]->listsService;
            nyx::Value list = kVoid;
            l->NewList(&list);
            for (size_t k = 0; k < n; ++k) {
                nyx::Value item = kVoid;
                v->FromFloat(k * 0.5, &item);
                l->Append(&list, &item);
                v->ReleaseValue(&item);
            }
            ns[h] = PerItem(seconds, n, [&] { g_sink = Read(v, l, &list); });
            v->ReleaseValue(&list);
        }
        const double vec = PerItem(seconds, n, [&] {
            double s = 0;
            for (double d : plain) s += d;
            g_sink = s;
        });
        std::printf("read  %-22zu %10.2f %10.2f %10.2f %11.1fx %11.1fx\n", n, ns[0], ns[1], vec, ns[0] / vec,
                    ns[1] / vec);
    }
    for (stage::StageHost* host : hosts)
        if (host->values.Live() != 0 || host->diag.Count() != 0) {
            std::fprintf(stderr, "bench_stage_values: %zu values left, %d diagnostics\n", host->values.Live(),
                         host->diag.Count());
            return 1;
        }
    return 0;
}
