#include "stage/host/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace stage {
namespace {

std::string Printf(const char* fmt, int prec, double x) {
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, fmt, prec, x);
    if (n < 0) return "";
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, n);
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&big[0], big.size(), fmt, prec, x);
    big.resize(static_cast<size_t>(n));
    return big;
}

// The text stops growing once it holds `limit` bytes: a list adds no item
// after that (its text so far is that of the whole value), so a caller
// that keeps only a prefix formats no more than it keeps.
void Display(const LValue& v, int precision, int depth, bool quoted, size_t limit, std::string* out) {
    switch (v.kind) {
        case Kind::Void: *out += "<Void>"; return;
        case Kind::Integer: *out += std::to_string(v.i); return;
        case Kind::Float: *out += FormatFloat(v.d, precision); return;
        case Kind::String:
            if (quoted) {
                *out += '"';
                *out += v.s();
                *out += '"';
            } else {
                *out += v.s();
            }
            return;
        case Kind::Symbol: *out += "#" + v.s(); return;
        case Kind::Instance: *out += "<Xtra child \"" + v.s() + "\">"; return;
        case Kind::XtraRef: *out += "<Xtra \"" + v.s() + "\">"; return;
        case Kind::List:
            if (!v.list || depth >= kMaxDepth) {
                *out += "[...]";
                return;
            }
            *out += '[';
            for (size_t k = 0; k < v.list->items.size(); ++k) {
                if (k) *out += ", ";
                Display(v.list->items[k], precision, depth + 1, true, limit, out);
                // The item may have stopped short: nothing after it then.
                if (out->size() >= limit) return;
            }
            *out += ']';
            return;
    }
}

void Json(const LValue& v, int depth, std::string* out) {
    switch (v.kind) {
        case Kind::Void: *out += "null"; return;
        case Kind::Integer: *out += std::to_string(v.i); return;
        case Kind::Float: *out += JsonFloat(v.d); return;
        case Kind::String: *out += JsonString(v.s()); return;
        case Kind::Symbol: *out += JsonString("#" + v.s()); return;
        case Kind::Instance:
        case Kind::XtraRef: {
            std::string label;
            Display(v, 4, 0, true, std::string::npos, &label);
            *out += JsonString(label);
            return;
        }
        case Kind::List:
            if (!v.list || depth >= kMaxDepth) {
                *out += "\"[...]\"";
                return;
            }
            *out += '[';
            for (size_t k = 0; k < v.list->items.size(); ++k) {
                if (k) *out += ", ";
                Json(v.list->items[k], depth + 1, out);
            }
            *out += ']';
            return;
    }
}

}  // namespace

std::string FormatFloat(double x, int precision) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    bool trim = precision < 0;
    int p = precision < 0 ? -precision : precision;
    if (p > 15) p = 15;
    std::string s = Printf("%.*f", p, x);
    if (trim && p > 1) {
        size_t dot = s.find('.');
        if (dot != std::string::npos) {
            size_t end = s.size();
            while (end > dot + 2 && s[end - 1] == '0') --end;
            s.resize(end);
        }
    }
    return s;
}

std::string DisplayValue(const LValue& v, int precision) {
    std::string out;
    Display(v, precision, 0, true, std::string::npos, &out);
    return out;
}

std::string StringOf(const LValue& v, int precision, size_t limit) {
    if (v.kind == Kind::Void) return "";
    std::string out;
    Display(v, precision, 0, false, limit, &out);
    return out;
}

std::string JsonFloat(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    std::string s;
    for (int p = 1; p <= 17; ++p) {
        s = Printf("%.*g", p, x);
        if (std::strtod(s.c_str(), nullptr) == x) break;
    }
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

std::string JsonValue(const LValue& v) {
    std::string out;
    Json(v, 0, &out);
    return out;
}

std::string Cp1252ToUtf8(const std::string& bytes) {
    // 0x80..0x9F; 0 marks the unassigned bytes (kept as the C1 code point).
    static const uint16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        uint32_t cp = c;
        if (c >= 0x80 && c <= 0x9F && kHigh[c - 0x80]) cp = kHigh[c - 0x80];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string JsonString(const std::string& cp1252) {
    std::string u = Cp1252ToUtf8(cp1252);
    std::string out = "\"";
    for (unsigned char c : u) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace stage
