// The capture file's text as an append writes it (format in
// capture_file.h). Its own file so that the fuzz build can leave out the
// comparison hooks of its loops (src/acquisition/CMakeLists.txt).
#include "acquisition/capture_file.h"

#include <cstring>
#include <string>

namespace acquisition {
namespace {

// The 256 fields, "  0 " .. "255 ", made once.
struct FieldTable {
    char text[256][kFieldChars];
    FieldTable() {
        for (int v = 0; v < 256; ++v) {
            text[v][0] = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
            text[v][1] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
            text[v][2] = static_cast<char>('0' + v % 10);
            text[v][3] = ' ';
        }
    }
};
const FieldTable kFields;

}  // namespace

size_t FormatCaptureChunk(const uint8_t* values, uint32_t count, char* out) {
    char* p = out;
    uint32_t i = 0;
    // Whole lines of ready-made fields and CR LF (a fixed count per line:
    // the compiler unrolls it), then the rest of the values without one.
    for (; count - i >= kValuesPerLine; i += kValuesPerLine) {
        for (uint32_t k = 0; k < kValuesPerLine; ++k, p += kFieldChars)
            std::memcpy(p, kFields.text[values[i + k]], kFieldChars);
        *p++ = '\r';
        *p++ = '\n';
    }
    for (; i < count; ++i, p += kFieldChars) std::memcpy(p, kFields.text[values[i]], kFieldChars);
    return static_cast<size_t>(p - out);
}

std::string FormatCaptureText(const uint8_t* values, uint32_t count) {
    std::string text(CaptureTextSize(count), ' ');
    if (count > 0) FormatCaptureChunk(values, count, &text[0]);
    return text;
}

}  // namespace acquisition
