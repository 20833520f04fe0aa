// The first edition's method table text, built at compile time: the fixed
// header lines, then for each method of first/methods.h its line from
// second/methods.h, each line ended by a line feed, zero-terminated.
// Nothing is formatted at run time.
#pragma once

#include <array>
#include <cstdint>

#include "editions/first/methods.h"
#include "editions/second/methods.h"

namespace editions {
namespace text1 {

struct NamedLine {
    const char* name;
    const char* line;
};

#define NYX_NAMED_LINE_(selector, name, line, subsystem) {#name, line},
constexpr NamedLine kLines2[] = {NYX_METHODS_2(NYX_NAMED_LINE_)};
#undef NYX_NAMED_LINE_

#define NYX_NAME_(selector, name, subsystem) #name,
constexpr const char* kNames1[] = {NYX_METHODS_1(NYX_NAME_)};
#undef NYX_NAME_

constexpr const char* kHeader1 = "xtra NyxScript\nnew object me\n-- Template handlers --\n";

constexpr bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

constexpr uint32_t Length(const char* s) {
    uint32_t n = 0;
    while (s[n]) ++n;
    return n;
}

// The second edition's line of a method (null when it has none).
constexpr const char* LineOf(const char* name) {
    for (const NamedLine& l : kLines2)
        if (SameText(l.name, name)) return l.line;
    return nullptr;
}

constexpr bool EveryMethodHasALine() {
    for (const char* name : kNames1)
        if (!LineOf(name)) return false;
    return true;
}
static_assert(EveryMethodHasALine(), "each first-edition method exists in the second edition");

constexpr uint32_t TextLength() {
    uint32_t n = Length(kHeader1);
    for (const char* name : kNames1) n += Length(LineOf(name)) + 1;
    return n;
}

constexpr std::array<char, TextLength() + 1> BuildText() {
    std::array<char, TextLength() + 1> out{};
    uint32_t at = 0;
    for (const char* p = kHeader1; *p; ++p) out[at++] = *p;
    for (const char* name : kNames1) {
        for (const char* p = LineOf(name); *p; ++p) out[at++] = *p;
        out[at++] = '\n';
    }
    out[at] = '\0';
    return out;
}

}  // namespace text1

// The whole table text of the first edition.
constexpr std::array<char, text1::TextLength() + 1> kMethodText1 = text1::BuildText();

}  // namespace editions
