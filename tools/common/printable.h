// Outside text (a file's bytes, a script's string, a file name) made safe
// for a message line on a terminal, shared by the command-line tools.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace nyxtools {

// `text` with every byte that a terminal could take as a control written
// as \xNN: the C0 controls (line ends and tabs too: a message is one
// line), DEL, bytes that are not part of well-formed UTF-8, and the C1
// controls U+0080..U+009F. Printable ASCII and UTF-8 characters from
// U+00A0 on stay as they are, so file names in any language still read.
//   Printable("a\x1b[2Jb") == "a\\x1b[2Jb"
inline std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](size_t i) { return i < n && (byte(i) & 0xC0) == 0x80; };
    for (size_t i = 0; i < n;) {
        const unsigned char c = byte(i);
        size_t len = 0;      // length of a well-formed UTF-8 character at i
        unsigned long cp = 0;
        if (c >= 0x20 && c < 0x7F) {
            len = 1;
            cp = c;
        } else if (c >= 0xC2 && c <= 0xDF && continuation(i + 1)) {
            len = 2;
            cp = (c & 0x1Fu) << 6 | (byte(i + 1) & 0x3Fu);
        } else if (c >= 0xE0 && c <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            cp = (c & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
            if (cp >= 0x800 && !(cp >= 0xD800 && cp <= 0xDFFF)) len = 3;  // no overlong forms, no surrogates
        } else if (c >= 0xF0 && c <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            cp = (c & 0x07u) << 18 | (byte(i + 1) & 0x3Fu) << 12 | (byte(i + 2) & 0x3Fu) << 6 | (byte(i + 3) & 0x3Fu);
            if (cp >= 0x10000 && cp <= 0x10FFFF) len = 4;
        }
        if (len > 0 && !(cp >= 0x80 && cp < 0xA0)) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
        out += hex;
        ++i;
    }
    return out;
}

}  // namespace nyxtools
