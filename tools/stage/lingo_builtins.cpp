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
#include "lingo_export.h"
#include "lingo_plots.h"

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
            d = std::strtod(v.s().c_str(), &end);
            ok = end != v.s().c_str() && *end == '\0';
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
            *out = LValue::Int(IsRegularFile(a[0].s()) ? 1 : 0);
        } else if (is("deleteFile")) {
            *out = LValue::Int(std::remove(a[0].s().c_str()) == 0 ? 1 : 0);
        } else {
            std::string text;
            if (ReadWholeFile(a[0].s(), &text)) *out = LValue::Str(text);
        }
        return true;
    }
    if (CallExportHandler(name, a, out)) return true;
    if (CallPlotHandler(name, a, out)) return true;
    *found = false;
    return false;
}

}  // namespace stage
