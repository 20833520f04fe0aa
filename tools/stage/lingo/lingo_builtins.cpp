#include "stage/lingo/lingo_builtins.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "stage/host/format.h"
#include "stage/lingo/lingo_export.h"
#include "stage/lingo/lingo_plots.h"
#include "stage/loader/method_table.h"
#include "stage/platform/platform.h"

namespace stage {
namespace {

using Args = std::vector<LValue>;

bool ReadWholeFile(const std::string& path, std::string* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    *out = s.str();
    return true;
}

bool Count(const BuiltinCall& c) {
    const LValue& v = c.args[0];
    *c.out = LValue::Int(v.kind == Kind::List ? static_cast<int32_t>(v.list->items.size()) : 0);
    return true;
}

bool GetAt(const BuiltinCall& c) { return ItemAt(c.args[0], c.args[1], c.out, c.error); }

// append / add: lists are shared, so the caller's list grows.
bool Append(const BuiltinCall& c) {
    if (c.args[0].kind != Kind::List) {
        *c.error = c.name + " needs a list";
        return false;
    }
    c.args[0].list->items.push_back(c.args[1]);
    return true;
}

bool String(const BuiltinCall& c) {
    *c.out = LValue::Str(StringOf(c.args[0], c.stage->host.floatPrecision));
    return true;
}

// integer() / float(): a number, or the text of one; VOID otherwise (as
// Lingo gives for text that is no number) and for integers out of range.
bool ToNumber(const BuiltinCall& c, bool asFloat) {
    double d = 0;
    const LValue& v = c.args[0];
    bool ok = AsNumber(v, &d);
    if (!ok && v.kind == Kind::String) {
        char* end = nullptr;
        d = std::strtod(v.s().c_str(), &end);
        ok = end != v.s().c_str() && *end == '\0';
    }
    if (!ok) return true;
    if (asFloat) {
        *c.out = LValue::Flt(d);
    } else if (std::isfinite(d) && std::fabs(d) < 2147483647.5) {
        *c.out = LValue::Int(static_cast<int32_t>(std::lround(d)));
    }
    return true;
}

bool NumberArgument(const BuiltinCall& c, double* d) {
    if (AsNumber(c.args[0], d)) return true;
    *c.error = c.name + " needs a number";
    return false;
}

bool Abs(const BuiltinCall& c) {
    double d;
    if (!NumberArgument(c, &d)) return false;
    const LValue& v = c.args[0];
    if (v.kind == Kind::Integer && v.i != INT32_MIN) *c.out = LValue::Int(v.i < 0 ? -v.i : v.i);
    else *c.out = LValue::Flt(std::fabs(d));
    return true;
}

bool Sqrt(const BuiltinCall& c) {
    double d;
    if (!NumberArgument(c, &d)) return false;
    *c.out = LValue::Flt(std::sqrt(d));
    return true;
}

// voidP, listP, ...: 1 when the argument is of the kind.
template <bool (*Test)(Kind)>
bool KindP(const BuiltinCall& c) {
    *c.out = LValue::Int(Test(c.args[0].kind) ? 1 : 0);
    return true;
}
bool IsVoid(Kind k) { return k == Kind::Void; }
bool IsList(Kind k) { return k == Kind::List; }
bool IsInteger(Kind k) { return k == Kind::Integer; }
bool IsFloat(Kind k) { return k == Kind::Float; }
bool IsString(Kind k) { return k == Kind::String; }
bool IsObject(Kind k) { return k == Kind::Instance || k == Kind::XtraRef; }

bool Milliseconds(const BuiltinCall& c) {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    *c.out = LValue::Int(static_cast<int32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count()));
    return true;
}

bool SleepFor(const BuiltinCall& c) {
    double ms = 0;
    if (!AsNumber(c.args[0], &ms) || !(ms >= 0) || ms > 86400000.0) {
        *c.error = "sleep needs a number of milliseconds";
        return false;
    }
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(ms)));
    return true;
}

bool FileArgument(const BuiltinCall& c) {
    if (c.args[0].kind == Kind::String) return true;
    *c.error = c.name + " needs a file name";
    return false;
}

bool FileExists(const BuiltinCall& c) {
    if (!FileArgument(c)) return false;
    *c.out = LValue::Int(IsRegularFile(c.args[0].s()) ? 1 : 0);
    return true;
}

bool RemoveFile(const BuiltinCall& c) {
    if (!FileArgument(c)) return false;
    *c.out = LValue::Int(std::remove(c.args[0].s().c_str()) == 0 ? 1 : 0);
    return true;
}

bool ReadFileText(const BuiltinCall& c) {
    if (!FileArgument(c)) return false;
    std::string text;
    if (ReadWholeFile(c.args[0].s(), &text)) *c.out = LValue::Str(text);
    return true;
}

// The picture and export handlers check their own arguments and never stop
// the script.
template <LValue (*Handler)(const Args&)>
bool Answer(const BuiltinCall& c) {
    *c.out = Handler(c.args);
    return true;
}

const Builtin kBuiltins[] = {
    {"count", 1, false, Count},
    {"getAt", 2, false, GetAt},
    {"append", 2, true, Append},
    {"add", 2, true, Append},
    {"string", 1, false, String},
    {"integer", 1, true, [](const BuiltinCall& c) { return ToNumber(c, false); }},
    {"float", 1, true, [](const BuiltinCall& c) { return ToNumber(c, true); }},
    {"abs", 1, true, Abs},
    {"sqrt", 1, true, Sqrt},
    {"voidP", 1, true, KindP<IsVoid>},
    {"listP", 1, true, KindP<IsList>},
    {"integerP", 1, true, KindP<IsInteger>},
    {"floatP", 1, true, KindP<IsFloat>},
    {"stringP", 1, true, KindP<IsString>},
    {"objectP", 1, true, KindP<IsObject>},
    {"milliseconds", 0, false, Milliseconds},
    {"sleep", 1, false, SleepFor},
    {"fileExists", 1, true, FileExists},
    {"readFile", 1, true, ReadFileText},
    {"deleteFile", 1, true, RemoveFile},
    {"exportEDF", 0, false, Answer<ExportEDFHandler>},
    {"exportCSV", 0, false, Answer<ExportCSVHandler>},
    {"plot", 0, false, Answer<PlotHandler>},
    {"plotXY", 0, false, Answer<PlotXYHandler>},
    {"histogram", 0, false, Answer<HistogramHandler>},
    {"bars", 0, false, Answer<BarsHandler>},
    {"plotPanels", 0, false, Answer<PlotPanelsHandler>},
    {"plotSpectrum", 0, false, Answer<PlotSpectrumHandler>},
};

}  // namespace

bool AsNumber(const LValue& v, double* out) {
    if (v.kind == Kind::Integer) return *out = v.i, true;
    if (v.kind == Kind::Float) return *out = v.d, true;
    return false;
}

const Builtin* FindBuiltin(const std::string& name) {
    for (const Builtin& b : kBuiltins)
        if (SameName(name, b.name)) return &b;
    return nullptr;
}

bool CallBuiltin(const Builtin& handler, Stage* stage, const std::string& name, Args& args, LValue* out,
                 std::string* error) {
    *out = LValue();
    const size_t n = handler.minArgs;
    if (args.size() < n) {
        *error = (handler.namedAsCalled ? name : std::string(handler.name)) + " needs " + std::to_string(n) +
                 " argument" + (n == 1 ? "" : "s");
        return false;
    }
    return handler.call(BuiltinCall{stage, name, args, out, error});
}

bool ItemAt(const LValue& list, const LValue& index, LValue* out, std::string* error) {
    double d;
    if (list.kind != Kind::List || !AsNumber(index, &d)) {
        *error = "getAt needs a list and a position";
        return false;
    }
    double n = static_cast<double>(list.list->items.size());
    if (!(d >= 1 && d <= n)) {
        *error = "Index out of range: " + FormatFloat(d, 0) + " (the list has " + FormatFloat(n, 0) + " items)";
        return false;
    }
    *out = list.list->items[static_cast<size_t>(d) - 1];
    return true;
}

}  // namespace stage
