#include "stage/lingo/lingo_plots.h"

#include <cmath>
#include <cstdio>

#include "stage/host/diagnostics.h"
#include "stage/lingo/lingo_builtins.h"
#include "stage/plot/plot.h"

namespace stage {
namespace {

using Args = std::vector<LValue>;

bool Present(const Args& a, size_t k) { return k < a.size() && a[k].kind != Kind::Void; }

bool NumberList(const LValue& v, std::vector<double>* out, const std::string& what, std::string* error) {
    out->clear();
    if (v.kind != Kind::List) {
        *error = what + " must be a list of numbers";
        return false;
    }
    for (size_t k = 0; k < v.list->items.size(); ++k) {
        double d;
        if (!AsNumber(v.list->items[k], &d)) {
            *error = what + " holds a non-number at position " + std::to_string(k + 1);
            return false;
        }
        out->push_back(d);
    }
    return true;
}

bool OptionalText(const Args& a, size_t k, std::string* out) {
    out->clear();
    if (!Present(a, k)) return true;
    if (a[k].kind != Kind::String) return false;
    *out = a[k].s();
    return true;
}

// The parts of `data`: a list of numbers is one part, a list of lists one
// part per list.
bool Parts(const LValue& data, std::vector<std::vector<double>>* out, std::string* error) {
    out->clear();
    if (data.kind != Kind::List) {
        *error = "the data must be a list of numbers or a list of lists";
        return false;
    }
    bool nested = !data.list->items.empty() && data.list->items[0].kind == Kind::List;
    if (!nested) {
        out->emplace_back();
        return NumberList(data, &out->back(), "the data", error);
    }
    for (size_t k = 0; k < data.list->items.size(); ++k) {
        out->emplace_back();
        if (!NumberList(data.list->items[k], &out->back(), "series " + std::to_string(k + 1), error)) return false;
    }
    return true;
}

// Series over xs (null: x = 1, 2, 3, ...); values beyond the x values are dropped.
std::vector<PlotSeries> SeriesOver(const std::vector<std::vector<double>>& parts, const std::vector<double>* xs) {
    std::vector<PlotSeries> out;
    for (const std::vector<double>& ys : parts) {
        PlotSeries s;
        s.ys = ys;
        if (xs && s.ys.size() > xs->size()) s.ys.resize(xs->size());
        for (size_t i = 0; i < s.ys.size(); ++i) s.xs.push_back(xs ? (*xs)[i] : i + 1.0);
        out.push_back(std::move(s));
    }
    return out;
}

bool FileAndTitle(const Args& a, size_t k, std::string* file, std::string* title, std::string* error) {
    if (k >= a.size() || a[k].kind != Kind::String) {
        *error = "needs the picture's file name (a string)";
        return false;
    }
    *file = a[k].s();
    if (!OptionalText(a, k + 1, title)) {
        *error = "the title must be a string";
        return false;
    }
    return true;
}

bool Labels(const Args& a, size_t k, PlotRequest* r, std::string* error) {
    if (!FileAndTitle(a, k, &r->file, &r->title, error)) return false;
    if (!OptionalText(a, k + 2, &r->xLabel) || !OptionalText(a, k + 3, &r->yLabel)) {
        *error = "the axis labels must be strings";
        return false;
    }
    return true;
}

// A string for every item, or one string for all; VOID leaves them empty.
bool Texts(const Args& a, size_t k, size_t count, std::vector<std::string>* out, const std::string& what,
           std::string* error) {
    out->assign(count, "");
    if (!Present(a, k)) return true;
    if (a[k].kind == Kind::String) {
        out->assign(count, a[k].s());
        return true;
    }
    if (a[k].kind == Kind::List) {
        const LItems& items = a[k].list->items;
        for (size_t i = 0; i < items.size() && i < count; ++i) {
            if (items[i].kind == Kind::String) (*out)[i] = items[i].s();
            else if (items[i].kind != Kind::Void) {
                *error = what + " must be strings (item " + std::to_string(i + 1) + " is not)";
                return false;
            }
        }
        return true;
    }
    *error = what + " must be a string or a list of strings";
    return false;
}

bool Marks(const Args& a, size_t k, std::vector<double>* marks, std::string* error) {
    if (!Present(a, k)) return true;
    double d;
    if (AsNumber(a[k], &d)) {
        marks->push_back(d);
        return true;
    }
    if (a[k].kind == Kind::List) return NumberList(a[k], marks, "the marks", error);
    *error = "the marks must be a number or a list of numbers";
    return false;
}

bool RangeEnd(const Args& a, size_t k, double* end, const char* what, std::string* error) {
    if (!Present(a, k)) return true;
    if (!AsNumber(a[k], end) || !std::isfinite(*end)) {
        *error = std::string(what) + " must be a number (or VOID for automatic)";
        return false;
    }
    return true;
}

bool YRange(const Args& a, size_t k, AxisRange* r, std::string* error) {
    if (!RangeEnd(a, k, &r->lo, "the lowest y value", error) ||
        !RangeEnd(a, k + 1, &r->hi, "the highest y value", error))
        return false;
    if (std::isfinite(r->lo) && std::isfinite(r->hi) && !(r->lo < r->hi)) {
        *error = "the y range must go from a lower to a higher value";
        return false;
    }
    return true;
}

// [lo, hi] for all panels, or a list with [lo, hi] or VOID per panel.
bool PanelRanges(const Args& a, size_t k, std::vector<PlotPanel>* panels, std::string* error) {
    if (!Present(a, k)) return true;
    auto pair = [&](const LValue& v, AxisRange* r, const std::string& what) {
        double lo, hi;
        if (v.kind != Kind::List || v.list->items.size() != 2 || !AsNumber(v.list->items[0], &lo) ||
            !AsNumber(v.list->items[1], &hi) || !std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi)) {
            *error = what + " must be [lowest, highest] with lowest < highest";
            return false;
        }
        *r = {lo, hi};
        return true;
    };
    const LValue& v = a[k];
    if (v.kind == Kind::List && !v.list->items.empty() && v.list->items[0].kind != Kind::List &&
        v.list->items[0].kind != Kind::Void) {
        AxisRange r;
        if (!pair(v, &r, "the y range")) return false;
        for (PlotPanel& p : *panels) p.yRange = r;
        return true;
    }
    if (v.kind != Kind::List) {
        *error = "the y ranges must be [lowest, highest] or a list of them";
        return false;
    }
    for (size_t i = 0; i < v.list->items.size() && i < panels->size(); ++i) {
        if (v.list->items[i].kind == Kind::Void) continue;
        if (!pair(v.list->items[i], &(*panels)[i].yRange, "the y range of panel " + std::to_string(i + 1)))
            return false;
    }
    return true;
}

// plot(data, file, title, xLabel, yLabel, names, marks, yMin, yMax)
// plotXY(xs, data, file, title, xLabel, yLabel, names, marks, yMin, yMax)
bool Lines(const Args& a, bool xy, PlotRequest* r, std::string* error) {
    size_t at = xy ? 1 : 0;
    std::vector<double> xs;
    std::vector<std::vector<double>> parts;
    if (xy && (a.empty() || !NumberList(a[0], &xs, "the x values", error))) {
        if (a.empty()) *error = "needs the x values, the data and a file name";
        return false;
    }
    if (at >= a.size()) {
        *error = "needs the data and a file name";
        return false;
    }
    if (!Parts(a[at], &parts, error)) return false;
    r->series = SeriesOver(parts, xy ? &xs : nullptr);
    if (!Labels(a, at + 1, r, error)) return false;
    std::vector<std::string> names;
    if (!Texts(a, at + 5, r->series.size(), &names, "the series names", error)) return false;
    if (Present(a, at + 5) && a[at + 5].kind == Kind::String)  // one name: the first series
        for (size_t i = 1; i < names.size(); ++i) names[i].clear();
    for (size_t i = 0; i < names.size(); ++i) r->series[i].name = names[i];
    return Marks(a, at + 6, &r->marks, error) && YRange(a, at + 7, &r->yRange, error);
}

// histogram(values, file, title, xLabel, yLabel, binWidth)
bool Histogram(const Args& a, PlotRequest* r, std::string* error) {
    std::vector<double> values;
    if (a.empty() || !NumberList(a[0], &values, "the values", error)) {
        if (a.empty()) *error = "needs the values and a file name";
        return false;
    }
    if (!Labels(a, 1, r, error)) return false;
    double width = 1.0;
    if (Present(a, 5) && (!AsNumber(a[5], &width) || !(width > 0) || !std::isfinite(width))) {
        *error = "the bin width must be a positive number";
        return false;
    }
    r->boxes = true;
    r->boxWidth = width;
    r->series.push_back(HistogramBins(values, width));
    return true;
}

// bars(counts, file, title, xLabel, yLabel, firstX)
bool Bars(const Args& a, PlotRequest* r, std::string* error) {
    std::vector<double> counts;
    if (a.empty() || !NumberList(a[0], &counts, "the counts", error)) {
        if (a.empty()) *error = "needs the counts and a file name";
        return false;
    }
    if (counts.empty()) {
        *error = "nothing to draw (no counts)";
        return false;
    }
    double firstX = 1;
    if (Present(a, 5) && (!AsNumber(a[5], &firstX) || !std::isfinite(firstX) || std::fabs(firstX) > 1e9)) {
        *error = "the first x value must be a number";
        return false;
    }
    *r = BarsRequest(counts, firstX);
    return Labels(a, 1, r, error);
}

// plotPanels(xs, data, file, title, xLabel, names, yLabels, yRanges)
bool Panels(const Args& a, PanelRequest* r, std::string* error) {
    if (a.size() < 3) {
        *error = "needs the x values (or VOID), the data and a file name";
        return false;
    }
    std::vector<double> xs;
    if (Present(a, 0) && !NumberList(a[0], &xs, "the x values", error)) return false;
    std::vector<std::vector<double>> parts;
    if (!Parts(a[1], &parts, error)) return false;
    if (parts.size() > kMaxPanels) {
        *error = "at most " + std::to_string(kMaxPanels) + " panels (" + std::to_string(parts.size()) + " given)";
        return false;
    }
    std::vector<PlotSeries> series = SeriesOver(parts, Present(a, 0) ? &xs : nullptr);
    for (size_t k = 0; k < series.size(); ++k) {
        if (series[k].ys.empty()) {
            *error = "panel " + std::to_string(k + 1) + " has no values";
            return false;
        }
    }
    if (!FileAndTitle(a, 2, &r->file, &r->title, error)) return false;
    if (!OptionalText(a, 4, &r->xLabel)) {
        *error = "the x label must be a string";
        return false;
    }
    std::vector<std::string> names, units;
    if (!Texts(a, 5, series.size(), &names, "the panel names", error) ||
        !Texts(a, 6, series.size(), &units, "the y labels", error))
        return false;
    for (size_t i = 0; i < series.size(); ++i) {
        PlotPanel p;
        p.series = std::move(series[i]);
        p.series.name = names[i];
        p.yLabel = units[i];
        r->panels.push_back(std::move(p));
    }
    return PanelRanges(a, 7, &r->panels, error);
}

// plotSpectrum(freqs, data, file, title, yLabel, names, reference)
bool Spectrum(const Args& a, SpectrumRequest* r, std::string* error) {
    std::vector<double> xs;
    if (a.empty() || !NumberList(a[0], &xs, "the frequencies", error)) {
        if (a.empty()) *error = "needs the frequencies, the magnitudes and a file name";
        return false;
    }
    std::vector<std::vector<double>> parts;
    if (a.size() < 2 || !Parts(a[1], &parts, error)) {
        if (a.size() < 2) *error = "needs the frequencies, the magnitudes and a file name";
        return false;
    }
    r->series = SeriesOver(parts, &xs);
    if (!FileAndTitle(a, 2, &r->file, &r->title, error)) return false;
    if (!OptionalText(a, 4, &r->yLabel)) {
        *error = "the y label must be a string";
        return false;
    }
    if (r->yLabel.empty()) r->yLabel = "magnitude (dB)";
    std::vector<std::string> names;
    if (!Texts(a, 5, r->series.size(), &names, "the series names", error)) return false;
    for (size_t i = 0; i < names.size(); ++i) r->series[i].name = names[i];
    if (Present(a, 6) && (!AsNumber(a[6], &r->reference) || !(r->reference > 0) || !std::isfinite(r->reference))) {
        *error = "the reference (0 dB) must be a positive number";
        return false;
    }
    return true;
}

LValue Failure(const std::string& why) {
    SayLine("plot: " + why);
    return LValue::Int(0);
}

// The answer to a picture whose arguments were read (ok) into r, or refused
// for `why`.
LValue Draw(const char* name, bool ok, const PlotRequest& r, std::string& why) {
    if (!ok) return Failure(std::string(name) + ": " + why);
    return RenderPlot(r, &why) ? LValue::Int(1) : Failure(why);
}

}  // namespace

LValue PlotHandler(const Args& a) {
    PlotRequest r;
    std::string why;
    bool ok = Lines(a, false, &r, &why);
    return Draw("plot", ok, r, why);
}

LValue PlotXYHandler(const Args& a) {
    PlotRequest r;
    std::string why;
    bool ok = Lines(a, true, &r, &why);
    return Draw("plotXY", ok, r, why);
}

LValue HistogramHandler(const Args& a) {
    PlotRequest r;
    std::string why;
    bool ok = Histogram(a, &r, &why);
    return Draw("histogram", ok, r, why);
}

LValue BarsHandler(const Args& a) {
    PlotRequest r;
    std::string why;
    bool ok = Bars(a, &r, &why);
    return Draw("bars", ok, r, why);
}

LValue PlotPanelsHandler(const Args& a) {
    PanelRequest r;
    std::string why;
    if (!Panels(a, &r, &why)) return Failure("plotPanels: " + why);
    return RenderPanels(r, &why) ? LValue::Int(1) : Failure(why);
}

LValue PlotSpectrumHandler(const Args& a) {
    SpectrumRequest r;
    std::string why;
    if (!Spectrum(a, &r, &why)) return Failure("plotSpectrum: " + why);
    return RenderSpectrum(r, &why) ? LValue::Int(1) : Failure(why);
}

}  // namespace stage
