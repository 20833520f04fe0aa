// Text forms of stage values.
//
// DisplayValue: the message window's form, as `put` shows it after "-- ":
// integers plain, floats with `precision` decimals (the floatPrecision;
// 0..15, a negative precision rounds to -precision decimals and drops
// trailing zeros but keeps one), NAN/INF/-INF, strings in double quotes,
// lists as "[1, 2.5000, "a"]", VOID as "<Void>", symbols as "#name".
// StringOf: the text string() gives (strings unquoted, floats as above).
// With a limit it may stop early: its first `limit` bytes (or all of it,
// when shorter) are those of the whole text, and a list's items past the
// limit are not formatted (ToString of a long list into a small buffer).
// JsonValue: one JSON value, floats with the shortest text that reads back
// to the same double and always a '.' or an exponent, NaN/Infinity/-Infinity
// as bare words, VOID as null, strings decoded from Windows-1252.
// Lists nested deeper than kMaxDepth (a list may contain itself) print as
// "[...]".
#pragma once

#include <string>

#include "stage/host/value.h"

namespace stage {

constexpr int kMaxDepth = 64;

std::string FormatFloat(double x, int precision);
std::string DisplayValue(const LValue& v, int precision);
std::string StringOf(const LValue& v, int precision, size_t limit = std::string::npos);
std::string JsonFloat(double x);
std::string JsonValue(const LValue& v);
// Windows-1252 bytes to UTF-8 (the five unassigned bytes map to U+0081 etc.).
std::string Cp1252ToUtf8(const std::string& bytes);
std::string JsonString(const std::string& cp1252);

}  // namespace stage
