// Strict reading of capture files (format in capture_data.h).
#include "capture_data.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "measures/measures.h"

namespace nyxexport {

CaptureStatus ParseCapture(const std::string& text, CaptureData* out, std::string* error) {
    *out = CaptureData();
    std::vector<uint8_t>& v = out->values;
    measures::ValueScanner scanner;
    scanner.Feed(text.data(), text.size(), &v);
    scanner.Finish(&v);
    if (scanner.Bad()) {
        *error = "not a capture file: \"" + scanner.BadToken() + "\" on line " + std::to_string(scanner.BadLine()) +
                 " is not a value 0..255";
        *out = CaptureData();
        return CaptureStatus::kNotCapture;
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

CaptureStatus ReadCaptureText(const std::string& path, std::string* text, std::string* error) {
    text->clear();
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
    std::ostringstream all;
    all << f.rdbuf();
    if (f.bad()) {
        *error = "cannot read " + path + ": read error";
        return CaptureStatus::kUnreadable;
    }
    *text = all.str();
    return CaptureStatus::kOk;
}

CaptureStatus ReadCapture(const std::string& path, CaptureData* out, std::string* error) {
    *out = CaptureData();
    std::string text;
    if (ReadCaptureText(path, &text, error) != CaptureStatus::kOk) return CaptureStatus::kUnreadable;
    std::string why;
    CaptureStatus s = ParseCapture(text, out, &why);
    if (s != CaptureStatus::kOk) *error = path + ": " + why;
    return s;
}

}  // namespace nyxexport
