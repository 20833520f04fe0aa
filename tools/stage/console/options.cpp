#include "stage/console/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace stage {

namespace {

bool FailAllocCount(const std::string& v, uint64_t* out, std::string* error) {
    errno = 0;
    char* end = nullptr;
    unsigned long long n = std::strtoull(v.c_str(), &end, 10);
    if (v.empty() || v[0] == '-' || *end != '\0' || errno != 0 || n == 0) {
        *error = "--fail-alloc needs a positive number, not \"" + v + "\"";
        return false;
    }
    *out = n;
    return true;
}

// The ports the Xtras address: OpenNyxConnection takes "COM1" .. "COM20"
// (edition::kPortCount; the first edition "COM1" .. "COM10"), so a device
// attached above COM20 could never be reached.
const long kLastPort = 20;

bool SimPort(const std::string& v, std::string* out, std::string* error) {
    char* end = nullptr;
    long n = (v.size() > 3 && (v.compare(0, 3, "COM") == 0 || v.compare(0, 3, "com") == 0) &&
              std::isdigit(static_cast<unsigned char>(v[3])))
                 ? std::strtol(v.c_str() + 3, &end, 10)
                 : 0;
    if (!end || *end != '\0' || n < 1) {
        *error = "--sim needs a port name COM1 .. COM20, not \"" + v + "\"";
        return false;
    }
    if (n > kLastPort) {
        *error = "--sim " + v + ": the Xtras open only COM1 .. COM20 (NyxScript, the first edition, COM1 .. COM10)";
        return false;
    }
    *out = "COM" + std::to_string(n);
    return true;
}

// --view takes its file only as --view=FILE: "--view FILE" could not be
// told from "--view SCRIPT". Both forms are taken out here, before CLI11
// sees the rest.
std::vector<std::string> TakeView(int argc, char** argv, Options* o) {
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--view") {
            o->view = true;
        } else if (a.compare(0, 7, "--view=") == 0) {
            o->view = true;
            o->viewFile = a.substr(7);
        } else {
            rest.push_back(a);
        }
    }
    std::reverse(rest.begin(), rest.end());  // CLI11's parse(vector) takes them last first
    return rest;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
    *o = Options();
    std::vector<std::string> args = TakeView(argc, argv, o);
    CLI::App app{"nyx-stage"};
    app.set_help_flag();  // --help prints UsageText (main)
    // The Windows build would otherwise take "/help" or "/home/me/x.ls" for
    // options ("/help" as --help): a leading "/" starts a path, as natively.
    app.allow_windows_style_options(false);
    std::string failAlloc;
    std::vector<std::string> sims;
    std::vector<std::string> scripts;
    app.add_flag("-h,--help", o->help);
    app.add_flag("--json", o->json);
    app.add_flag("--no-xtras-folder", o->noFolder);
    app.add_flag("--check-values", o->checkValues);
    app.add_option("--xtra", o->xtras)->allow_extra_args(false);
    app.add_option("-e", o->statements)->allow_extra_args(false);
    app.add_option("--fail-alloc", failAlloc)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--sim", sims)->allow_extra_args(false);
    app.add_option("--sim-opt", o->simOptions)->allow_extra_args(false);
    app.add_option("--method-table", o->methodTable)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--class-info", o->classInfo)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--view-port", o->viewPort)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("SCRIPT", scripts);
    for (CLI::Option* flag : {app.get_option("--json"), app.get_option("--no-xtras-folder"), app.get_option("--check-values"),
                              app.get_option("--help")})
        flag->disable_flag_override();
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        *error = e.what();
        return false;
    }
    if (scripts.size() > 1) {
        *error = "more than one script given (" + scripts[0] + ", " + scripts[1] + ")";
        return false;
    }
    if (!scripts.empty()) o->script = scripts[0];
    if (app.count("--fail-alloc") && !FailAllocCount(failAlloc, &o->failAlloc, error)) return false;
    for (const std::string& v : sims) {
        std::string port;
        if (!SimPort(v, &port, error)) return false;
        o->sims.push_back(port);
    }
    return true;
}

const char* UsageText() {
    return R"(usage: nyx-stage [OPTION]... [-e STATEMENT]... [SCRIPT]

A stand-in for Director: loads scripting Xtras through their five exports and
runs Lingo. With neither SCRIPT nor -e it opens the message window (one
statement per line; repeat and if blocks may span lines; end with EOF).
SCRIPT and FILE are paths of the system; nyx-stage.exe under Wine also
takes absolute Unix paths (/home/me/x.ls), from any current folder.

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
  --check-values       keep every number the plug-ins make in the host's
                       value table, so that a stale or twice-released
                       number is reported like any other value (by
                       default numbers are immediate, as in Director, and
                       only their leaks and surplus releases are reported)
  --sim COMn           attach a simulated device to COMn, COM1 .. COM20
                       (native build): a pseudo-terminal whose path is put
                       in NYX_COMn
  --sim-opt KEY=VALUE  a simulator option for every --sim (as nyx-sim takes
                       it without "--", e.g. speed=60, eeg=10:60, seed=7)
  --method-table NAME  write the text Xtra NAME registered as "msgTable",
                       byte for byte, and exit
  --class-info NAME    print Xtra NAME's class information records, one per
                       line, then "end": class id, class version (0x%08X),
                       interface id, interface version (decimal below
                       0x10000, else 0x%08X)
  --view[=FILE]        show the capture file FILE (default: NyxData.txt in
                       the current folder, where the script records) live
                       in the browser: starts nyx-view beside the stage,
                       which prints the address to open (on standard
                       error); it stops with the stage, after Enter when
                       standard input is a terminal
  --view-port N        the view's TCP port (default 8128; 0: any free one)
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
  plotSpectrum(freqs, data, "file.png", "title", "y label", names, reference)
      spectra in dB, 20 log10(magnitude / reference) (default 1), over
      1..64 Hz with the EEG bands shaded and the first series' peak marked
  Pictures are PNG files drawn by gnuplot; the result is 1, or 0 with one
  "nyx-stage: plot: ..." line when an argument is wrong, the file cannot
  be made, or gnuplot is missing or fails. Under Wine, without a Windows
  gnuplot, the Linux /usr/bin/gnuplot draws them.
  exportEDF("capture file", "file.edf"), exportCSV("capture file", "file.csv")
      a capture file (NyxData.txt) as EDF+ or CSV, as nyx-export writes
      them; the result is the number of frames written, or 0 with one
      "nyx-stage: exportEDF: ..." line (the Windows build writes CSV only)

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
