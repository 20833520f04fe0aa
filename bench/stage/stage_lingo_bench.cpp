// bench_stage_lingo [seconds per case]: nanoseconds per loop round of the
// stage's Lingo interpreter (parsed once, run in process on a Stage with no
// plug-ins) for small scripts that exercise one part each: integer and float
// arithmetic, comparisons with and/or/not, string concatenation and string
// comparison, and the stage's handlers (count, abs, integer, list[i]).
// Beside each, in the same run, the same loop in CPython (/usr/bin/python3,
// when present), and the ratio stage / python.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "stage/lingo/lingo_interp.h"
#include "stage/lingo/lingo_parser.h"
#include "stage/loader/stage.h"

#ifndef NYX_BENCH_PYTHON
#define NYX_BENCH_PYTHON "/usr/bin/python3"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kRounds = 200000;

struct Case {
    const char* name;
    const char* lingo;   // the loop body, one or more lines
    const char* setup;   // Lingo lines before the loop
    const char* python;  // the same body (indented by the harness)
    const char* pySetup;
};

const Case kCases[] = {
    {"integer arithmetic", "s = s + i * 3 mod 7 - i / 2", "s = 0", "s = s + i * 3 % 7 - i // 2", "s = 0"},
    {"float arithmetic", "f = f + i * 0.5 / 3.0 - 1.25", "f = 0.0", "f = f + i * 0.5 / 3.0 - 1.25", "f = 0.0"},
    {"compare, and/or/not", "if i < 500 and not (i >= 700) or i = 3 then c = c + 1", "c = 0",
     "if i < 500 and not (i >= 700) or i == 3: c = c + 1", "c = 0"},
    {"strings & && <", "t = \"a\" & i && \"b\"\nif t < \"b\" then c = c + 1", "c = 0",
     "t = 'a' + str(i) + ' ' + 'b'\nif t.lower() < 'b': c = c + 1", "c = 0"},
    {"handlers, list[i]", "n = n + l[2] + count(l) + abs(0 - i) + integer(2.5)", "n = 0\nl = [1, 2, 3]",
     "n = n + l[1] + len(l) + abs(0 - i) + round(2.5)", "n = 0\nl = [1, 2, 3]"},
};

std::string Indent(const char* body, const char* pad) {
    std::string out = pad;
    for (const char* p = body; *p; ++p) {
        out += *p;
        if (*p == '\n') out += pad;
    }
    return out;
}

// Nanoseconds per round, fastest of the runs made in `seconds`; 0 on an error.
double StageCase(const Case& c, double seconds) {
    const std::string text = std::string(c.setup) + "\nrepeat with i = 1 to " + std::to_string(kRounds) + "\n" +
                             c.lingo + "\nend repeat\n";
    stage::Program program;
    std::string error;
    bool incomplete = false;
    if (!stage::ParseProgram(text, c.name, &program, &error, &incomplete)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    stage::Stage st;
    stage::Interpreter interp(&st);
    double best = 1e300;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int runs = 0;
    do {
        const auto t0 = Clock::now();
        if (!interp.Run(program, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 0;
        }
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kRounds;
        if (ns < best) best = ns;
        ++runs;
    } while (Clock::now() < end || runs < 3);
    return best;
}

double PythonCase(const Case& c, double seconds) {
    char path[] = "/tmp/bench_stage_lingo_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    FILE* f = fdopen(fd, "w");
    std::string script = "import time\ndef run():\n" + Indent(c.pySetup, "    ") + "\n    for i in range(1, " +
                         std::to_string(kRounds + 1) + "):\n" + Indent(c.python, "        ") +
                         "\nbest = 1e300\nend = time.perf_counter() + " + std::to_string(seconds) +
                         "\nruns = 0\nwhile time.perf_counter() < end or runs < 3:\n"
                         "    t0 = time.perf_counter()\n    run()\n"
                         "    best = min(best, (time.perf_counter() - t0) * 1e9 / " +
                         std::to_string(kRounds) + ")\n    runs += 1\nprint(best)\n";
    std::fputs(script.c_str(), f);
    std::fclose(f);
    double ns = 0;
    const std::string command = std::string(NYX_BENCH_PYTHON) + " " + path + " 2>/dev/null";
    if (FILE* p = popen(command.c_str(), "r")) {
        if (std::fscanf(p, "%lf", &ns) != 1) ns = 0;
        pclose(p);
    }
    std::remove(path);
    return ns;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    std::printf("%-22s %12s %12s %8s\n", "ns per round", "nyx-stage", "python3", "ratio");
    int failed = 0;
    for (const Case& c : kCases) {
        const double stageNs = StageCase(c, seconds);
        const double pyNs = PythonCase(c, seconds);
        if (stageNs == 0) ++failed;
        if (pyNs > 0)
            std::printf("%-22s %12.1f %12.1f %7.2fx\n", c.name, stageNs, pyNs, stageNs / pyNs);
        else
            std::printf("%-22s %12.1f %12s %8s\n", c.name, stageNs, "-", "-");
    }
    return failed ? 1 : 0;
}
