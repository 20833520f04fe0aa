// Strict reading of capture files (format in capture_data.h).
#include "capture_data.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/printable.h"

namespace nyxexport {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Shown(const std::string& token) {
    const std::string s = nyxtools::Printable(token.substr(0, 12));
    return token.size() > 12 ? s + "..." : s;
}

}  // namespace

CaptureStatus ParseCapture(const std::string& text, CaptureData* out, std::string* error) {
    *out = CaptureData();
    std::vector<uint8_t>& v = out->values;
    size_t line = 1;
    size_t i = 0;
    while (i < text.size()) {
        if (IsSpace(text[i])) {
            if (text[i] == '\n') ++line;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !IsSpace(text[end])) ++end;
        const std::string token = text.substr(i, end - i);
        unsigned value = 0;
        bool ok = token.size() <= 3;
        for (char c : token) {
            if (c < '0' || c > '9') ok = false;
            else value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (!ok || value > 255) {
            *error = "not a capture file: \"" + Shown(token) + "\" on line " + std::to_string(line) +
                     " is not a value 0..255";
            *out = CaptureData();
            return CaptureStatus::kNotCapture;
        }
        v.push_back(static_cast<uint8_t>(value));
        i = end;
    }
    if (v.empty()) {
        *error = "not a capture file: it holds no values";
        return CaptureStatus::kNotCapture;
    }
    out->frames = v.size() / kFrameBytes;
    out->trailing = v.size() % kFrameBytes;
    for (size_t f = 0; f < out->frames; ++f) {
        const uint8_t t = v[f * kFrameBytes + kFrameBytes - 1];
        if (t != 0) {
            *error = "not a capture file of 7-byte frames: frame " + std::to_string(f + 1) + " ends in " +
                     std::to_string(t) + ", not in the terminator 0";
            out->values.clear();
            out->frames = 0;
            out->trailing = 0;
            return CaptureStatus::kNotCapture;
        }
    }
    v.resize(out->frames * kFrameBytes);
    if (out->trailing != 0) {
        *error = "ends in a partial frame (" + std::to_string(out->trailing) + " of 7 values after frame " +
                 std::to_string(out->frames) + ")";
        return CaptureStatus::kPartialFrame;
    }
    return CaptureStatus::kOk;
}

CaptureStatus ReadCapture(const std::string& path, CaptureData* out, std::string* error) {
    *out = CaptureData();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return CaptureStatus::kUnreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = "cannot read " + path + ": not a regular file";
        return CaptureStatus::kUnreadable;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return CaptureStatus::kUnreadable;
    }
    std::ostringstream text;
    text << f.rdbuf();
    if (f.bad()) {
        *error = "cannot read " + path + ": read error";
        return CaptureStatus::kUnreadable;
    }
    std::string why;
    CaptureStatus s = ParseCapture(text.str(), out, &why);
    if (s != CaptureStatus::kOk) *error = path + ": " + why;
    return s;
}

}  // namespace nyxexport
