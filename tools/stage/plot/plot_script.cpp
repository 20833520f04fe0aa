#include "stage/plot/plot_script.h"

#include <cmath>
#include <cstdio>

#include "stage/host/format.h"
#include "stage/platform/platform.h"

namespace stage {

std::string GnuplotNumber(double x) {
    if (!std::isfinite(x)) return "NaN";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

std::string GnuplotQuote(const std::string& text, bool decode) {
    std::string t = decode ? Cp1252ToUtf8(text) : text;
    std::string out = "'";
    for (char c : t) {
        if (c == '\'') out += "''";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) out += ' ';
        else out += c;
    }
    out += '\'';
    return out;
}

std::string GnuplotHeader(const std::string& file, int width, int height) {
    std::string size = std::to_string(width) + "," + std::to_string(height);
    return "if (strstrt(GPVAL_TERMINALS, 'pngcairo') > 0) { set terminal pngcairo size " + size +
           " } else { set terminal png size " + size + " }\n"
           "set termoption noenhanced\n"
           "set output " + GnuplotQuote(file, false) + "\n";
}

std::string GnuplotRange(const char* axis, const AxisRange& r) {
    if (!std::isfinite(r.lo) && !std::isfinite(r.hi)) return "";
    auto end = [](double v) { return std::isfinite(v) ? GnuplotNumber(v) : std::string("*"); };
    return std::string("set ") + axis + "range [" + end(r.lo) + ":" + end(r.hi) + "]\n";
}

std::string GnuplotDataBlock(const std::string& name, const PlotSeries& s) {
    std::string g = "$" + name + " << EOD\n";
    for (size_t i = 0; i < s.ys.size() && i < s.xs.size(); ++i)
        g += GnuplotNumber(s.xs[i]) + " " + GnuplotNumber(s.ys[i]) + "\n";
    return g + "EOD\n";
}

bool CheckPictureFile(const std::string& file, std::string* error) {
    if (file.empty() || file.find_first_of("\r\n") != std::string::npos) {
        *error = "the picture's file name is empty or holds a line break";
        return false;
    }
    return true;
}

std::string GnuplotFileName(const std::string& file) { return HelperFilePath("gnuplot", file); }

namespace {

// Ends the script by writing "done" into `path` (after the picture is closed).
std::string GnuplotDone(const std::string& path) {
    return "set print " + GnuplotQuote(path, false) + "\nprint 'done'\nunset print\n";
}

}  // namespace

bool RunGnuplot(const std::string& script, const std::string& file, std::string* error) {
    // A file that cannot be made is told at once (and not left to gnuplot,
    // which under Wine can only be waited for).
    bool existed = IsRegularFile(file);
    FILE* probe = std::fopen(file.c_str(), "ab");
    if (!probe) {
        *error = "cannot write " + file + " (no such folder, or not allowed)";
        return false;
    }
    std::fclose(probe);
    std::fflush(stdout);
    bool missing = false;
    std::string why;
    if (!RunWithInput("gnuplot", script, &missing, &why, GnuplotDone)) {
        if (!existed) std::remove(file.c_str());
        *error = missing ? "gnuplot is not installed; no picture written to " + file
                         : "gnuplot could not write " + file + " (" + why + ")";
        return false;
    }
    if (!IsRegularFile(file)) {
        *error = "gnuplot did not write " + file;
        return false;
    }
    return true;
}

}  // namespace stage
