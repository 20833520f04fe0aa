#include "dsp/bio_data.h"

#include <cstdint>
#include <fstream>
#include <istream>
#include <string>

#include "acquisition/capture_ops.h"
#include "dsp/fft_analysis.h"

namespace dsp {
namespace {

constexpr uint32_t kBytesPerFrameSlot = 7;  // channel arrays hold captureCapacity / 7 frames

bool IsCSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Field splitter and atoi, fed one byte at a time.
class FieldParser {
public:
    explicit FieldParser(uint8_t* values) : values_(values) {}

    void Put(int c) {
        if (c == ',') {
            EndField();
            return;
        }
        if (!inField_) {
            inField_ = true;
            phase_ = kSpace;
            negative_ = false;
            value_ = 0;
        }
        switch (phase_) {
            case kSpace:
                if (IsCSpace(c)) break;
                if (c == '+' || c == '-') {
                    negative_ = (c == '-');
                    phase_ = kDigits;
                } else if (c >= '0' && c <= '9') {
                    value_ = static_cast<uint32_t>(c - '0');
                    phase_ = kDigits;
                } else {
                    phase_ = kDone;
                }
                break;
            case kDigits:
                if (c >= '0' && c <= '9') {
                    value_ = value_ * 10u + static_cast<uint32_t>(c - '0');  // wraps mod 2^32
                } else {
                    phase_ = kDone;
                }
                break;
            case kDone:
                break;
        }
    }

    // Ends the line; returns the number of fields stored.
    int32_t Finish() {
        EndField();
        return count_;
    }

private:
    enum Phase { kSpace, kDigits, kDone };

    void EndField() {
        if (!inField_) return;
        inField_ = false;
        if (count_ < kBioFields) {
            const uint32_t v = negative_ ? 0u - value_ : value_;
            values_[count_++] = static_cast<uint8_t>(v & 0xFFu);
        }
    }

    uint8_t* values_;
    int32_t count_ = 0;
    bool inField_ = false;
    Phase phase_ = kSpace;
    bool negative_ = false;
    uint32_t value_ = 0;
};

// How a line read ended.
enum class LineEnd { kBreak, kEof, kError };

// Reads one line from `in`, feeding its bytes to `parser` with a CR that
// precedes the LF dropped. Advances *offset by the bytes consumed. Reads go
// through the istream so that a failing read (a folder opened as a file on
// Linux, an I/O error) comes back as badbit, not as an exception.
LineEnd ReadLine(std::istream& in, int64_t* offset, FieldParser* parser) {
    typedef std::char_traits<char> Traits;
    bool pendingCr = false;
    for (;;) {
        const Traits::int_type got = in.get();
        if (Traits::eq_int_type(got, Traits::eof())) {
            if (in.bad()) return LineEnd::kError;
            if (pendingCr) parser->Put('\r');
            return LineEnd::kEof;
        }
        ++*offset;
        const int c = static_cast<unsigned char>(Traits::to_char_type(got));
        if (c == '\n') return LineEnd::kBreak;  // a pending CR is the CR of CR LF: dropped
        if (pendingCr) parser->Put('\r');
        pendingCr = (c == '\r');
        if (!pendingCr) parser->Put(c);
    }
}

}  // namespace

int32_t ParseBioLine(const char* text, uint32_t length, uint8_t values[kBioFields]) {
    FieldParser parser(values);
    for (uint32_t i = 0; i < length; ++i) parser.Put(static_cast<unsigned char>(text[i]));
    return parser.Finish();
}

bool ReadBioData(DeviceState* d) {
    uint32_t limit = d->bioMaxFrame;
    if (limit > d->captureCapacity / kBytesPerFrameSlot) limit = d->captureCapacity / kBytesPerFrameSlot;
    const uint32_t room = acq::ChannelRoom(d);
    if (room > 0 && limit > room - 1) limit = room - 1;  // the given-back line is stored too

    d->bioFileName[sizeof(d->bioFileName) - 1] = '\0';
    if (d->bioFileName[0] == '\0' || room == 0) {
        d->bioEnd = 1;
        return false;
    }
    std::ifstream file(d->bioFileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        d->bioEnd = 1;
        return false;
    }
    int64_t offset = 0;
    if (d->bioRestart) {
        d->bioRestart = 0;
        ClearDomFreqStats(d);
    } else {
        offset = d->bioFilePos < 0 ? 0 : d->bioFilePos;
        file.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
        if (!file) {
            d->bioEnd = 1;
            return false;
        }
    }
    d->sampleCount = 0;
    d->bioEnd = 0;

    uint32_t loaded = 0;
    int64_t lineStart = offset;
    bool atEnd = false;
    while (!atEnd) {
        lineStart = offset;
        if (lineStart > INT32_MAX) {  // bioFilePos could not hold this line's offset
            d->bioEnd = 1;
            return false;
        }
        uint8_t values[kBioFields];
        FieldParser parser(values);
        const LineEnd end = ReadLine(file, &offset, &parser);
        if (end == LineEnd::kError) {
            d->bioEnd = 1;
            return false;
        }
        atEnd = (end == LineEnd::kEof);
        const int32_t fields = parser.Finish();
        for (int32_t j = 0; j < fields; ++j) d->channelData[j][loaded] = values[j];
        ++loaded;
        if (loaded > limit) break;
    }
    // Give the last line back: the next load starts with it.
    d->sampleCount = static_cast<int32_t>(loaded - 1);
    d->bioFilePos = static_cast<int32_t>(lineStart);
    d->bioDataLoaded = 1;
    return true;
}

}  // namespace dsp
