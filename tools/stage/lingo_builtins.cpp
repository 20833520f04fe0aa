#include "lingo_builtins.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "format.h"
#include "method_table.h"
#include "platform.h"
#include "plot.h"

namespace stage {
namespace {

using Args = std::vector<LValue>;

bool Need(const Args& a, size_t n, const std::string& name, std::string* error) {
    if (a.size() >= n) return true;
    *error = name + " needs " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
    return false;
}

bool AsNumber(const LValue& v, double* out) {
    if (v.kind == Kind::Integer) return *out = v.i, true;
    if (v.kind == Kind::Float) return *out = v.d, true;
    return false;
}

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
    if (k >= a.size() || a[k].kind == Kind::Void) return true;
    if (a[k].kind != Kind::String) return false;
    *out = a[k].s;
    return true;
}

// Series of plot()/plotXY(): a list of numbers is one series; a list of
// lists is one series per list. xs null: x = 1, 2, 3, ...
bool SeriesFrom(const LValue& data, const std::vector<double>* xs, std::vector<PlotSeries>* out, std::string* error) {
    if (data.kind != Kind::List) {
        *error = "plot data must be a list of numbers or a list of lists";
        return false;
    }
    bool nested = !data.list->items.empty() && data.list->items[0].kind == Kind::List;
    std::vector<const LValue*> parts;
    if (nested) {
        for (const LValue& item : data.list->items) parts.push_back(&item);
    } else {
        parts.push_back(&data);
    }
    for (size_t k = 0; k < parts.size(); ++k) {
        PlotSeries s;
        if (!NumberList(*parts[k], &s.ys, nested ? "series " + std::to_string(k + 1) : "the plot data", error))
            return false;
        for (size_t i = 0; i < s.ys.size(); ++i) s.xs.push_back(xs ? (i < xs->size() ? (*xs)[i] : NAN) : i + 1.0);
        if (xs && s.ys.size() > xs->size()) s.ys.resize(xs->size());
        out->push_back(std::move(s));
    }
    return true;
}

bool Labels(const Args& a, size_t first, PlotRequest* r, const std::string& name, std::string* error) {
    if (first >= a.size() || a[first].kind != Kind::String) {
        *error = name + " needs the picture's file name (a string)";
        return false;
    }
    r->file = a[first].s;
    if (!OptionalText(a, first + 1, &r->title) || !OptionalText(a, first + 2, &r->xLabel) ||
        !OptionalText(a, first + 3, &r->yLabel)) {
        *error = name + ": title and axis labels must be strings";
        return false;
    }
    return true;
}

bool NamesAndMarks(const Args& a, size_t k, PlotRequest* r, const std::string& name, std::string* error) {
    if (k < a.size()) {
        const LValue& n = a[k];
        if (n.kind == Kind::String) {
            if (!r->series.empty()) r->series[0].name = n.s;
        } else if (n.kind == Kind::List) {
            for (size_t i = 0; i < n.list->items.size() && i < r->series.size(); ++i)
                if (n.list->items[i].kind == Kind::String) r->series[i].name = n.list->items[i].s;
        } else if (n.kind != Kind::Void) {
            *error = name + ": series names must be a string or a list of strings";
            return false;
        }
    }
    if (k + 1 < a.size()) {
        const LValue& m = a[k + 1];
        double d;
        if (AsNumber(m, &d)) {
            r->marks.push_back(d);
        } else if (m.kind == Kind::List) {
            if (!NumberList(m, &r->marks, name + ": the marks", error)) return false;
        } else if (m.kind != Kind::Void) {
            *error = name + ": marks must be a number or a list of numbers";
            return false;
        }
    }
    return true;
}

LValue Render(const PlotRequest& r) {
    std::string why;
    if (!RenderPlot(r, &why)) {
        std::fflush(stdout);
        std::fprintf(stderr, "nyx-stage: plot: %s\n", why.c_str());
        return LValue::Int(0);
    }
    return LValue::Int(1);
}

bool ReadWholeFile(const std::string& path, std::string* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    *out = s.str();
    return true;
}

}  // namespace

bool CallBuiltin(Stage* stage, const std::string& name, Args& a, LValue* out, std::string* error, bool* found) {
    *found = true;
    *out = LValue();
    auto is = [&](const char* n) { return SameName(name, n); };
    int precision = stage->host.floatPrecision;

    if (is("count")) {
        if (!Need(a, 1, "count", error)) return false;
        *out = LValue::Int(a[0].kind == Kind::List ? static_cast<int32_t>(a[0].list->items.size()) : 0);
        return true;
    }
    if (is("getAt")) {
        if (!Need(a, 2, "getAt", error)) return false;
        double d;
        if (a[0].kind != Kind::List || !AsNumber(a[1], &d)) {
            *error = "getAt needs a list and a position";
            return false;
        }
        double n = static_cast<double>(a[0].list->items.size());
        if (!(d >= 1 && d <= n)) {
            *error = "Index out of range: " + FormatFloat(d, 0) + " (the list has " + FormatFloat(n, 0) + " items)";
            return false;
        }
        *out = a[0].list->items[static_cast<size_t>(d) - 1];
        return true;
    }
    if (is("append") || is("add")) {
        if (!Need(a, 2, name, error)) return false;
        if (a[0].kind != Kind::List) {
            *error = name + " needs a list";
            return false;
        }
        a[0].list->items.push_back(a[1]);
        return true;
    }
    if (is("string")) {
        if (!Need(a, 1, "string", error)) return false;
        *out = LValue::Str(StringOf(a[0], precision));
        return true;
    }
    if (is("integer") || is("float")) {
        if (!Need(a, 1, name, error)) return false;
        double d = 0;
        const LValue& v = a[0];
        bool ok = AsNumber(v, &d);
        if (!ok && v.kind == Kind::String) {
            char* end = nullptr;
            d = std::strtod(v.s.c_str(), &end);
            ok = end != v.s.c_str() && *end == '\0';
        }
        if (!ok) return true;  // VOID, as Lingo gives for text that is no number
        if (is("float")) {
            *out = LValue::Flt(d);
        } else if (std::isfinite(d) && std::fabs(d) < 2147483647.5) {
            *out = LValue::Int(static_cast<int32_t>(std::lround(d)));
        }
        return true;
    }
    if (is("abs") || is("sqrt")) {
        double d;
        if (!Need(a, 1, name, error)) return false;
        if (!AsNumber(a[0], &d)) {
            *error = name + " needs a number";
            return false;
        }
        if (is("abs") && a[0].kind == Kind::Integer && a[0].i != INT32_MIN)
            *out = LValue::Int(a[0].i < 0 ? -a[0].i : a[0].i);
        else
            *out = LValue::Flt(is("abs") ? std::fabs(d) : std::sqrt(d));
        return true;
    }
    if (is("voidP") || is("listP") || is("integerP") || is("floatP") || is("stringP") || is("objectP")) {
        if (!Need(a, 1, name, error)) return false;
        Kind k = a[0].kind;
        bool r = is("voidP")     ? k == Kind::Void
                 : is("listP")   ? k == Kind::List
                 : is("integerP") ? k == Kind::Integer
                 : is("floatP")  ? k == Kind::Float
                 : is("stringP") ? k == Kind::String
                                 : k == Kind::Instance || k == Kind::XtraRef;
        *out = LValue::Int(r ? 1 : 0);
        return true;
    }
    if (is("milliseconds")) {
        using namespace std::chrono;
        static const steady_clock::time_point start = steady_clock::now();
        *out = LValue::Int(static_cast<int32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count()));
        return true;
    }
    if (is("sleep")) {
        double ms = 0;
        if (!Need(a, 1, "sleep", error)) return false;
        if (!AsNumber(a[0], &ms) || !(ms >= 0) || ms > 86400000.0) {
            *error = "sleep needs a number of milliseconds";
            return false;
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(ms)));
        return true;
    }
    if (is("fileExists") || is("readFile") || is("deleteFile")) {
        if (!Need(a, 1, name, error)) return false;
        if (a[0].kind != Kind::String) {
            *error = name + " needs a file name";
            return false;
        }
        if (is("fileExists")) {
            *out = LValue::Int(IsRegularFile(a[0].s) ? 1 : 0);
        } else if (is("deleteFile")) {
            *out = LValue::Int(std::remove(a[0].s.c_str()) == 0 ? 1 : 0);
        } else {
            std::string text;
            if (ReadWholeFile(a[0].s, &text)) *out = LValue::Str(text);
        }
        return true;
    }
    if (is("plot") || is("plotXY")) {
        bool xy = is("plotXY");
        size_t dataAt = xy ? 1 : 0;
        if (!Need(a, dataAt + 2, name, error)) return false;
        PlotRequest r;
        std::vector<double> xs;
        if (xy && !NumberList(a[0], &xs, "plotXY: the x values", error)) return false;
        if (!SeriesFrom(a[dataAt], xy ? &xs : nullptr, &r.series, error)) return false;
        if (!Labels(a, dataAt + 1, &r, name, error)) return false;
        if (!NamesAndMarks(a, dataAt + 5, &r, name, error)) return false;
        *out = Render(r);
        return true;
    }
    if (is("histogram")) {
        if (!Need(a, 2, "histogram", error)) return false;
        PlotRequest r;
        std::vector<double> values;
        if (!NumberList(a[0], &values, "histogram: the values", error)) return false;
        if (!Labels(a, 1, &r, name, error)) return false;
        double width = 1.0;
        if (a.size() > 5 && a[5].kind != Kind::Void && (!AsNumber(a[5], &width) || !(width > 0))) {
            *error = "histogram: the bin width must be a positive number";
            return false;
        }
        r.boxes = true;
        r.boxWidth = width;
        r.series.push_back(HistogramBins(values, width));
        *out = Render(r);
        return true;
    }
    *found = false;
    return false;
}

}  // namespace stage
