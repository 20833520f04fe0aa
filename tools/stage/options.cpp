#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace stage {

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
    *o = Options();
    bool onlyFiles = false;
    for (int k = 1; k < argc; ++k) {
        std::string arg = argv[k];
        std::string value;
        bool inlineValue = false;
        if (!onlyFiles && arg.compare(0, 2, "--") == 0 && arg.find('=') != std::string::npos) {
            size_t eq = arg.find('=');
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        auto take = [&](std::string* out) {
            if (inlineValue) {
                *out = value;
                return true;
            }
            if (k + 1 >= argc) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            *out = argv[++k];
            return true;
        };
        std::string v;
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!o->script.empty()) {
                *error = "more than one script given (" + o->script + ", " + arg + ")";
                return false;
            }
            o->script = arg;
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--help" || arg == "-h") {
            o->help = true;
        } else if (arg == "--json") {
            o->json = true;
        } else if (arg == "--no-xtras-folder") {
            o->noFolder = true;
        } else if (arg == "--xtra") {
            if (!take(&v)) return false;
            o->xtras.push_back(v);
        } else if (arg == "-e") {
            if (!take(&v)) return false;
            o->statements.push_back(v);
        } else if (arg == "--fail-alloc") {
            if (!take(&v)) return false;
            errno = 0;
            char* end = nullptr;
            unsigned long long n = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || v[0] == '-' || *end != '\0' || errno != 0 || n == 0) {
                *error = "--fail-alloc needs a positive number, not \"" + v + "\"";
                return false;
            }
            o->failAlloc = n;
        } else if (arg == "--sim") {
            if (!take(&v)) return false;
            char* end = nullptr;
            long n = (v.size() > 3 && (v.compare(0, 3, "COM") == 0 || v.compare(0, 3, "com") == 0))
                         ? std::strtol(v.c_str() + 3, &end, 10)
                         : 0;
            if (n < 1 || n > 256 || !end || *end != '\0') {
                *error = "--sim needs a port name COM1 .. COM256, not \"" + v + "\"";
                return false;
            }
            o->sims.push_back("COM" + std::to_string(n));
        } else if (arg == "--sim-opt") {
            if (!take(&v)) return false;
            o->simOptions.push_back(v);
        } else if (arg == "--method-table") {
            if (!take(&o->methodTable)) return false;
        } else if (arg == "--class-info") {
            if (!take(&o->classInfo)) return false;
        } else {
            *error = "unknown option " + arg;
            return false;
        }
        if (inlineValue && (arg == "--json" || arg == "--help" || arg == "--no-xtras-folder")) {
            *error = "option " + arg + " takes no value";
            return false;
        }
    }
    return true;
}

const char* UsageText() {
    return R"(usage: nyx-stage [OPTION]... [-e STATEMENT]... [SCRIPT]

A stand-in for Director: loads scripting Xtras through their five exports and
runs Lingo. With neither SCRIPT nor -e it opens the message window (one
statement per line; repeat and if blocks may span lines; end with EOF).

  --xtra FILE          load this plug-in too (the Xtras folder beside the
                       program is always loaded first)
  --no-xtras-folder    do not load the Xtras folder
  -e STATEMENT         run a statement; several -e form one script, run
                       before SCRIPT, and are named "-e" in messages (the
                       line is the -e's position)
  --json               put prints one JSON value per line; the plug-ins'
                       messages go to standard error
  --fail-alloc N       host memory allocation N (counted from 1 over the
                       whole run: class tables, instances, the plug-in's own
                       Alloc, host file objects) fails
  --sim COMn           attach a simulated device to COMn (native build): a
                       pseudo-terminal whose path is put in NYX_COMn
  --sim-opt KEY=VALUE  a simulator option for every --sim (as nyx-sim takes
                       it without "--", e.g. speed=60, eeg=10:60, seed=7)
  --method-table NAME  write the text Xtra NAME registered as "msgTable",
                       byte for byte, and exit
  --class-info NAME    print Xtra NAME's class information records, one per
                       line, then "end": class id, class version (0x%08X),
                       interface id, interface version (decimal below
                       0x10000, else 0x%08X)
  --help               this text

Lingo: x = new(xtra "NyxScript2"); DoAM(x, [1, 2]) or x.DoAM([1, 2]);
integers, floats, "strings", #symbols, [lists], VOID, TRUE, FALSE; variables;
put EXPR; the floatPrecision (set the floatPrecision = 2); repeat with i = a
[down] to b / repeat while c ... end repeat; exit repeat; if c then ... else
... end if; + - * / mod & && = <> < <= > >= and or not; -- comments. Missing
method arguments are passed as VOID.

Stage handlers: count(list), getAt(list, i), list[i], list.count,
append(list, v), string(v), integer(v), float(v), abs(n), sqrt(n), voidP(v),
listP(v), integerP(v), floatP(v), stringP(v), objectP(v), milliseconds(),
the milliseconds, sleep(ms), fileExists(path), readFile(path),
deleteFile(path);
  plot(data, "file.png", "title", "x label", "y label", names, marks,
       yMin, yMax)
      data: a list of numbers (x = 1, 2, ...) or a list of such lists (one
      line each); names: a string or a list of strings for the legend;
      marks: a number or list of numbers drawn as vertical lines; yMin,
      yMax: the y range (VOID or left out: automatic)
  plotXY(xs, data, "file.png", "title", "x label", "y label", names, marks,
         yMin, yMax)
      the same with the x values given
  histogram(values, "file.png", "title", "x label", "y label", binWidth)
      counts the values in bins of binWidth (default 1)
  bars(counts, "file.png", "title", "x label", "y label", firstX)
      ready-made counts as bars at x = firstX, firstX + 1, ... (default 1),
      whole-number x tics, y from 0, each nonzero count written above
  plotPanels(xs, data, "file.png", "title", "x label", names, yLabels, yRanges)
      each list of data (at most 12) in a panel of its own, one above the
      other over the shared x values xs (VOID: 1, 2, ...); names and
      yLabels: a string or a list of strings; yRanges: [lo, hi] for all, a
      list of [lo, hi] or VOID per panel, or VOID (the values' range with
      5 % margin)
  Pictures are PNG files drawn by gnuplot; the result is 1, or 0 with one
  "nyx-stage: plot: ..." line when an argument is wrong, the file cannot
  be made, or gnuplot is missing or fails. Under Wine, without a Windows
  gnuplot, the Linux /usr/bin/gnuplot draws them.

Output: put prints as the message window does: -- 2.5000, -- "text",
-- [1, 2.5000], -- <Void>, floats with the floatPrecision (default 4).
Float to integer conversions round half away from zero.

Exit status: 0 success; 1 script error (syntax, unknown handler, runtime
error, a nonzero code from an Xtra call); 2 bad command line; 3 a plug-in
that cannot be loaded; 4 the exit checks found leaked host memory, values,
objects or references, a misuse of a host service, or DllCanUnloadNow not 0.
)";
}

}  // namespace stage
