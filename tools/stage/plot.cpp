#include "plot.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "format.h"
#include "platform.h"

namespace stage {
namespace {

std::string Number(double x) {
    if (!std::isfinite(x)) return "NaN";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

}  // namespace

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

bool GnuplotScript(const PlotRequest& r, std::string* script, std::string* error) {
    if (r.file.find_first_of("\r\n") != std::string::npos || r.file.empty()) {
        *error = "the picture's file name is empty or holds a line break";
        return false;
    }
    bool any = false;
    for (const PlotSeries& s : r.series) any = any || !s.ys.empty();
    if (!any) {
        *error = "nothing to plot (no values)";
        return false;
    }
    std::string g;
    g += "if (strstrt(GPVAL_TERMINALS, 'pngcairo') > 0) { set terminal pngcairo size 1000,600 } "
         "else { set terminal png size 1000,600 }\n";
    g += "set termoption noenhanced\n";
    g += "set output " + GnuplotQuote(r.file, false) + "\n";
    g += "set title " + GnuplotQuote(r.title, true) + "\n";
    g += "set xlabel " + GnuplotQuote(r.xLabel, true) + "\n";
    g += "set ylabel " + GnuplotQuote(r.yLabel, true) + "\n";
    g += "set grid\nset key outside right top\n";
    if (r.boxes) {
        g += "set style fill solid 0.6 border -1\nset boxwidth " + Number(r.boxWidth * 0.9) + " absolute\n";
        g += "set yrange [0:*]\n";
    }
    for (double m : r.marks) {
        if (!std::isfinite(m)) continue;
        g += "set arrow from " + Number(m) + ", graph 0 to " + Number(m) +
             ", graph 1 nohead dashtype 2 linewidth 2 linecolor rgb 'red'\n";
        g += "set label " + GnuplotQuote(FormatFloat(m, 2), false) + " at " + Number(m) +
             ", graph 0.97 offset 0.5,0 textcolor rgb 'red'\n";
    }
    for (size_t k = 0; k < r.series.size(); ++k) {
        const PlotSeries& s = r.series[k];
        g += "$d" + std::to_string(k) + " << EOD\n";
        for (size_t i = 0; i < s.ys.size() && i < s.xs.size(); ++i) g += Number(s.xs[i]) + " " + Number(s.ys[i]) + "\n";
        g += "EOD\n";
    }
    g += "plot ";
    bool first = true;
    for (size_t k = 0; k < r.series.size(); ++k) {
        if (r.series[k].ys.empty()) continue;
        if (!first) g += ", ";
        first = false;
        g += "$d" + std::to_string(k) + " using 1:2 with " + (r.boxes ? "boxes" : "lines linewidth 1.5");
        g += r.series[k].name.empty() ? " notitle" : " title " + GnuplotQuote(r.series[k].name, true);
    }
    g += "\nset output\n";
    *script = g;
    return true;
}

PlotSeries HistogramBins(const std::vector<double>& values, double width) {
    PlotSeries s;
    if (!(width > 0) || !std::isfinite(width)) width = 1.0;
    std::map<long long, long long> counts;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        double b = std::floor(v / width);
        if (std::fabs(b) > 1e15) continue;
        counts[static_cast<long long>(b)] += 1;
    }
    for (const auto& c : counts) {
        s.xs.push_back((static_cast<double>(c.first) + 0.5) * width);
        s.ys.push_back(static_cast<double>(c.second));
    }
    return s;
}

bool RenderPlot(const PlotRequest& r, std::string* error) {
    std::string script;
    if (!GnuplotScript(r, &script, error)) return false;
    std::fflush(stdout);
    bool missing = false;
    std::string why;
    if (!RunWithInput("gnuplot", script, &missing, &why)) {
        *error = missing ? "gnuplot is not installed; no picture written to " + r.file
                         : "gnuplot could not write " + r.file + " (" + why + ")";
        return false;
    }
    if (!IsRegularFile(r.file)) {
        *error = "gnuplot did not write " + r.file;
        return false;
    }
    return true;
}

}  // namespace stage
