#include "dsp/bio_data.h"

#include <cstdint>

#include "acquisition/capture_ops.h"
#include "dsp/fft_analysis.h"
#include "platform/files.h"

namespace dsp {
namespace {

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
enum class LineEnd { kBreak, kEof, kError, kTooLong };

// A buffered reader over a regular file that counts the bytes consumed.
class FileReader {
public:
    explicit FileReader(platform::files::File* file) : file_(file) {}
    // The next byte, -1 at the end of the file, -2 on a read error.
    int Get() {
        if (pos_ == end_) {
            const int32_t n = platform::files::ReadFileBytes(file_, buffer_, sizeof buffer_);
            if (n < 0) return -2;
            if (n == 0) return -1;
            pos_ = 0;
            end_ = static_cast<uint32_t>(n);
        }
        return buffer_[pos_++];
    }

private:
    platform::files::File* file_;
    unsigned char buffer_[16 * 1024];
    uint32_t pos_ = 0;
    uint32_t end_ = 0;
};

// Reads one line, feeding its bytes to `parser` with a CR that precedes the
// LF dropped. Advances *offset by the bytes consumed. A line longer than
// kMaxBioLine bytes is no frame line (a binary file, a device that never
// ends a line) and ends the read.
LineEnd ReadLine(FileReader* in, int64_t* offset, FieldParser* parser) {
    bool pendingCr = false;
    uint32_t length = 0;
    for (;;) {
        const int c = in->Get();
        if (c == -2) return LineEnd::kError;
        if (c == -1) {
            if (pendingCr) parser->Put('\r');
            return LineEnd::kEof;
        }
        ++*offset;
        if (c == '\n') return LineEnd::kBreak;  // a pending CR is the CR of CR LF: dropped
        // The limit counts the line's own bytes, not the CR of its CR LF.
        if (pendingCr) {
            if (++length > kMaxBioLine) return LineEnd::kTooLong;
            parser->Put('\r');
        }
        pendingCr = (c == '\r');
        if (!pendingCr) {
            if (++length > kMaxBioLine) return LineEnd::kTooLong;
            parser->Put(c);
        }
    }
}

// Closes the file on every way out of a load.
struct FileCloser {
    platform::files::File* file;
    ~FileCloser() { platform::files::CloseFile(file); }
};

}  // namespace

int32_t ParseBioLine(const char* text, uint32_t length, uint8_t values[kBioFields]) {
    FieldParser parser(values);
    for (uint32_t i = 0; i < length; ++i) parser.Put(static_cast<unsigned char>(text[i]));
    return parser.Finish();
}

uint32_t BioChunkFrames(const device::PlaybackState& playback, const device::CaptureState& capture) {
    uint32_t limit = playback.bioMaxFrame;
    if (limit > device::CapacityFrames(&capture)) limit = device::CapacityFrames(&capture);
    const uint32_t room = acquisition::ChannelRoom(capture);
    if (room > 0 && limit > room - 1) limit = room - 1;  // the given-back line is stored too
    return limit;
}

bool ReadBioData(device::PlaybackState* playback, device::CaptureState* capture, device::DomFreqState* dominant) {
    const uint32_t limit = BioChunkFrames(*playback, *capture);
    const uint32_t room = acquisition::ChannelRoom(*capture);

    playback->bioFileName[sizeof(playback->bioFileName) - 1] = '\0';
    if (playback->bioFileName[0] == '\0' || room == 0) {
        playback->bioEnd = 1;
        return false;
    }
    // A regular file only: a FIFO would block in open, a device such as
    // /dev/zero never ends a line.
    platform::files::File* file = platform::files::OpenRegularFile(playback->bioFileName, platform::files::FileMode::kRead);
    if (!file) {
        playback->bioEnd = 1;
        return false;
    }
    FileCloser closer{file};
    int64_t offset = 0;
    if (playback->bioRestart) {
        playback->bioRestart = 0;
        ClearDomFreqStats(dominant);
    } else {
        offset = playback->bioFilePos < 0 ? 0 : playback->bioFilePos;
        if (!platform::files::SeekFile(file, static_cast<uint64_t>(offset))) {
            playback->bioEnd = 1;
            return false;
        }
    }
    FileReader reader(file);
    acquisition::SetChannelFrames(capture, 0);
    playback->bioEnd = 0;

    uint32_t loaded = 0;
    int64_t lineStart = offset;
    bool atEnd = false;
    while (!atEnd) {
        lineStart = offset;
        if (lineStart > INT32_MAX) {  // bioFilePos could not hold this line's offset
            playback->bioEnd = 1;
            return false;
        }
        uint8_t values[kBioFields];
        FieldParser parser(values);
        const LineEnd end = ReadLine(&reader, &offset, &parser);
        if (end == LineEnd::kError || end == LineEnd::kTooLong) {
            playback->bioEnd = 1;
            return false;
        }
        atEnd = (end == LineEnd::kEof);
        const int32_t fields = parser.Finish();
        acquisition::StoreChannelValues(capture, loaded, values, fields);
        ++loaded;
        if (loaded > limit) break;
    }
    // Give the last line back: the next load starts with it.
    acquisition::SetChannelFrames(capture, loaded - 1);
    playback->bioFilePos = static_cast<int32_t>(lineStart);
    playback->bioDataLoaded = 1;
    return true;
}

}  // namespace dsp
