// Writing and reading the capture file (format in capture_file.h).
#include "acquisition/capture_file.h"

#include <cstdio>
#include <fstream>

namespace acq {
namespace {

constexpr uint32_t kValuesPerLine = 28;

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string FormatCaptureText(const uint8_t* values, uint32_t count) {
    std::string text;
    text.reserve(static_cast<size_t>(count) * 4 + (count / kValuesPerLine) * 2);
    char field[8];
    for (uint32_t i = 0; i < count; ++i) {
        std::snprintf(field, sizeof field, "%3u ", static_cast<unsigned>(values[i]));
        text += field;
        if ((i + 1) % kValuesPerLine == 0) text += "\r\n";
    }
    return text;
}

uint32_t ParseCaptureText(std::istream& in, uint8_t* out, uint32_t limit) {
    std::streambuf* buf = in.rdbuf();
    if (!buf) return 0;
    constexpr int kEnd = std::char_traits<char>::eof();
    uint32_t stored = 0;
    int c = buf->sgetc();
    while (stored < limit) {
        while (c != kEnd && IsSpace(c)) c = buf->snextc();
        if (c == kEnd || !IsDigit(c)) break;
        // The value modulo 256 of the whole number, however long it is.
        uint32_t value = 0;
        while (c != kEnd && IsDigit(c)) {
            value = (value * 10 + static_cast<uint32_t>(c - '0')) & 0xFFu;
            c = buf->snextc();
        }
        out[stored++] = static_cast<uint8_t>(value);
    }
    return stored;
}

bool AppendCaptureFile(DeviceState* d, bool restart) {
    if (d->tmpFileName[0] == '\0') return false;
    std::ios::openmode mode = std::ios::out | std::ios::binary;
    if (restart) {
        mode |= std::ios::trunc;
        d->tmpFileValues = 0;
        d->loadedValues = 0;
    } else {
        mode |= std::ios::app;
    }
    std::ofstream file(d->tmpFileName, mode);
    if (!file.is_open()) return false;

    uint32_t count = d->capturedBytes;
    if (!d->captureBuffer) count = 0;
    if (count > d->captureBufferSize) count = d->captureBufferSize;
    const std::string text = FormatCaptureText(d->captureBuffer, count);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    const bool written = static_cast<bool>(file);
    file.close();
    if (!written || file.fail()) return false;
    d->tmpFileValues += count;
    return true;
}

uint32_t ReadCaptureFile(DeviceState* d) {
    if (d->tmpFileName[0] == '\0') return 0;
    std::ifstream file(d->tmpFileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) return 0;
    d->loadedValues = 0;
    if (!d->loadBuffer) return 0;
    const uint32_t limit = d->tmpFileValues < d->loadBufferSize ? d->tmpFileValues : d->loadBufferSize;
    d->loadedValues = ParseCaptureText(file, d->loadBuffer, limit);
    return d->loadedValues;
}

}  // namespace acq
