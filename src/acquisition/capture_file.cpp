// Writing and reading the capture file (format in capture_file.h).
#include "acquisition/capture_file.h"

#include <emmintrin.h>  // SSE2, on both targets

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/files.h"

namespace acquisition {
namespace {

constexpr uint32_t kLineChars = kValuesPerLine * kFieldChars + 2;  // a full line and its CR LF
constexpr uint32_t kReadChunk = 128 * 1024;  // bytes read from the file per call
constexpr uint64_t kStartAtNextAppend = ~0ull;  // tmpFileStart of a file named since the last append
constexpr uint32_t kPieceValues = 144 * kValuesPerLine;  // values formatted per write (16416 bytes)
constexpr char kLockSuffix[] = ".lock";                  // the claim's companion file

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// For the parser's fast path over whole fields: the kind of a byte (0 the
// space, 1 a digit, 2 anything else), its digit value, and which kinds of
// the first three bytes make a field ("  d", " dd", "ddd"; the fourth byte
// must be a space).
struct ByteTables {
    uint8_t kind[256];
    uint8_t digit[256];
    bool field[64];
    ByteTables() {
        for (int c = 0; c < 256; ++c) {
            kind[c] = c == ' ' ? 0 : (IsDigit(static_cast<unsigned char>(c)) ? 1 : 2);
            digit[c] = IsDigit(static_cast<unsigned char>(c)) ? static_cast<uint8_t>(c - '0') : 0;
        }
        for (bool& f : field) f = false;
        field[0 * 16 + 0 * 4 + 1] = true;
        field[0 * 16 + 1 * 4 + 1] = true;
        field[1 * 16 + 1 * 4 + 1] = true;
    }
};
const ByteTables kBytes;

// Whole fields sixteen bytes (four fields) at a time, with SSE2 (both
// targets build with it): the fields the one-by-one path above takes,
// "  d ", " dd " or "ddd " (byte 3 a space, byte 2 a digit, bytes 0 and 1
// digits or spaces, no space after a digit).
struct FieldCheck {
    __m128i fits = _mm_set1_epi8(-1);     // 0 in a byte that is neither digit nor space where the field allows it
    __m128i split = _mm_setzero_si128();  // not 0 in byte 1 of a field that has a space there after a digit
    bool AllFields() const { return _mm_movemask_epi8(fits) == 0xFFFF && _mm_movemask_epi8(split) == 0; }
};

// The values (0..999, one 32-bit lane per field) of the sixteen bytes at s;
// `check` collects whether they are four fields.
inline __m128i FieldValues(const unsigned char* s, FieldCheck* check) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // '0'..'9' by signed compares: bytes from 0x80 up are negative.
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    const __m128i digitAt = _mm_set1_epi32(0x00FFFFFF);                   // bytes 0..2 of a field
    const __m128i spaceAt = _mm_set1_epi32(static_cast<int>(0xFF00FFFFu));  // bytes 0, 1 and 3
    const __m128i second = _mm_set1_epi32(0x0000FF00);                    // byte 1
    const __m128i allowed = _mm_or_si128(_mm_and_si128(digit, digitAt), _mm_and_si128(space, spaceAt));
    check->fits = _mm_and_si128(check->fits, allowed);
    check->split = _mm_or_si128(check->split, _mm_and_si128(_mm_and_si128(_mm_slli_si128(digit, 1), space), second));
    // The digits' values (0 for the spaces) as 16-bit pairs per field,
    // (byte 0, byte 1) and (byte 2, byte 3): 100 * byte 0 + byte 2 and
    // 10 * byte 1 from two multiply-adds.
    const __m128i d = _mm_and_si128(_mm_sub_epi8(v, _mm_set1_epi8('0')), digit);
    return _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(d, _mm_set1_epi16(0xFF)), _mm_set1_epi32(0x00010064)),  // 100, 1
                         _mm_madd_epi16(_mm_srli_epi16(d, 8), _mm_set1_epi32(0x0000000A)));                // 10, 0
}

// Two pieces' values as eight 16-bit values modulo 256.
inline __m128i LowBytes(__m128i a, __m128i b) { return _mm_and_si128(_mm_packs_epi32(a, b), _mm_set1_epi16(0xFF)); }

// Four whole fields at s: their values modulo 256 go to out[0..4) and the
// result is true; false (nothing stored) when any of the four is not a field.
inline bool FourFields(const unsigned char* s, uint8_t* out) {
    FieldCheck check;
    const __m128i values = FieldValues(s, &check);
    if (!check.AllFields()) return false;
    const __m128i zero = _mm_setzero_si128();
    const uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(LowBytes(values, zero), zero)));
    std::memcpy(out, &four, sizeof four);
    return true;
}

// A whole line of the file at s: 28 fields and CR LF (114 bytes). Their
// values go to out[0..28) and the result is true; false (nothing stored)
// when the bytes are not such a line. The seven pieces are checked
// together and their values packed into three stores.
inline bool LineOfFields(const unsigned char* s, uint8_t* out) {
    static_assert(kValuesPerLine == 28, "seven pieces of four fields");
    FieldCheck check;
    const __m128i p0 = LowBytes(FieldValues(s, &check), FieldValues(s + 16, &check));
    const __m128i first = _mm_packus_epi16(p0, LowBytes(FieldValues(s + 32, &check), FieldValues(s + 48, &check)));
    const __m128i p2 = LowBytes(FieldValues(s + 64, &check), FieldValues(s + 80, &check));
    const __m128i rest = _mm_packus_epi16(p2, LowBytes(FieldValues(s + 96, &check), _mm_setzero_si128()));
    if (!check.AllFields() || s[kLineChars - 2] != '\r' || s[kLineChars - 1] != '\n') return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);                // fields 0..15
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), rest);            // 16..23
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(rest, 8)));  // 24..27
    std::memcpy(out + 24, &last, sizeof last);
    return true;
}

}  // namespace

CaptureParser::CaptureParser(uint8_t* out, uint32_t limit, uint64_t offset, uint32_t stored)
    : out_(out), limit_(limit), stored_(stored), offset_(offset) {
    if (stored_ >= limit_) Stop(offset_);
}

void CaptureParser::Stop(uint64_t at) {
    stopped_ = true;
    resumeOffset_ = at;
    resumeValues_ = stored_;
}

void CaptureParser::Feed(const char* text, size_t length) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length && !stopped_) {
        if (!inNumber_) {
            // Whole fields as the capture file writes them, four bytes at a
            // time. The count lives in a local here: a store through out
            // (bytes) could alias the members, which would make the compiler
            // write the count back and read it again for every field.
            uint8_t* const out = out_;
            const uint32_t limit = limit_;
            uint32_t stored = stored_;
            // Four fields at a time while they are whole (a line's 28
            // fields are seven steps) and the line breaks between them,
            // then one by one.
            for (;;) {
                while (i + kLineChars <= length && limit - stored >= kValuesPerLine &&
                       LineOfFields(s + i, out + stored)) {
                    stored += kValuesPerLine;
                    i += kLineChars;
                }
                while (i + 4 * kFieldChars <= length && limit - stored >= 4 && FourFields(s + i, out + stored)) {
                    stored += 4;
                    i += 4 * kFieldChars;
                }
                if (i + 2 > length || s[i] != '\r' || s[i + 1] != '\n') break;
                i += 2;
            }
            while (i + kFieldChars <= length && stored < limit) {
                const unsigned char* f = s + i;
                const unsigned key = kBytes.kind[f[0]] * 16u + kBytes.kind[f[1]] * 4u + kBytes.kind[f[2]];
                if (f[3] != ' ' || !kBytes.field[key]) break;
                out[stored++] = static_cast<uint8_t>(kBytes.digit[f[0]] * 100u + kBytes.digit[f[1]] * 10u +
                                                     kBytes.digit[f[2]]);
                i += kFieldChars;
            }
            stored_ = stored;
            if (stored_ >= limit_) {
                Stop(offset_ + i);
                break;
            }
            if (i >= length) break;
            const unsigned char c = s[i];
            if (IsSpace(c)) {
                ++i;
                continue;
            }
            if (!IsDigit(c)) {
                Stop(offset_ + i);
                break;
            }
            inNumber_ = true;
            value_ = 0;
            tokenStart_ = offset_ + i;
        }
        // In a number: its value modulo 256, however long it is.
        while (i < length && IsDigit(s[i])) {
            value_ = (value_ * 10u + static_cast<uint32_t>(s[i] - '0')) & 0xFFu;
            ++i;
        }
        if (i >= length) break;  // the number may go on in the next piece
        out_[stored_++] = static_cast<uint8_t>(value_);
        inNumber_ = false;
        if (stored_ >= limit_) Stop(offset_ + i);
    }
    offset_ += length;
}

void CaptureParser::Finish() {
    if (stopped_) return;
    if (inNumber_) {
        // A number at the very end: a later read must see it again, in case
        // the file grows with more digits.
        out_[stored_++] = static_cast<uint8_t>(value_);
        inNumber_ = false;
        stopped_ = true;
        resumeOffset_ = tokenStart_;
        resumeValues_ = stored_ - 1;
        return;
    }
    Stop(offset_);
}

uint32_t ParseCaptureText(const char* text, size_t length, uint8_t* out, uint32_t limit) {
    CaptureParser p(out, limit);
    p.Feed(text, length);
    p.Finish();
    return p.Stored();
}

void ResetCaptureCount(device::CaptureFileState* f) {
    f->tmpFileValues = 0;
    f->loadedValues = 0;
    ForgetLoadResume(f);
}

void ForgetLoadResume(device::CaptureFileState* f) {
    f->loadResumeOffset = 0;
    f->loadResumeValues = 0;
    f->loadResumeTailLength = 0;
}

void CaptureFileReplaced(device::CaptureFileState* f) {
    f->tmpFileStart = 0;
    ForgetLoadResume(f);
    // This instance wrote it: not a change by other means.
    f->knownValid = 0;
    f->changedOutside = 0;
}

void CaptureFileRenamed(device::CaptureFileState* f) {
    f->tmpFileStart = kStartAtNextAppend;
    ForgetLoadResume(f);
    f->knownValid = 0;
    f->changedOutside = 0;
    device::ReleaseCaptureClaim(f);
}

bool ClaimCaptureFile(device::CaptureFileState* f) {
    if (f->tmpFileName[0] == '\0') return true;
    // The claim is held on a companion file, "<name>.lock", never on the
    // capture file itself: an open handle would keep Windows from deleting
    // or replacing the capture file (SaveNyxComm under its name, an editor),
    // and the capture file stays closed between calls. The companion is
    // never deleted: deleting a lock file lets two claimants lock two
    // different files of one name.
    char lockName[sizeof f->tmpFileName + sizeof kLockSuffix];
    std::snprintf(lockName, sizeof lockName, "%s%s", f->tmpFileName, kLockSuffix);
    // Still the file this instance claimed (not deleted and made again by
    // someone else under the same name): the claim stands.
    if (f->claim && platform::files::IsFileAt(f->claim, lockName)) return true;
    device::ReleaseCaptureClaim(f);
    // Only a capture file that can be written is claimed: a name that is no
    // regular file (a device, a FIFO), a missing folder or a read-only file
    // is refused by the append anyway, and gets no companion (no
    // "/dev/full.lock").
    platform::files::File* capture = platform::files::OpenRegularFile(f->tmpFileName, platform::files::FileMode::kAppend);
    if (!capture) return true;
    platform::files::CloseFile(capture);
    return platform::files::ClaimFile(lockName, &f->claim) != platform::files::ClaimOutcome::kHeld;
}

namespace {

// Writes the text of the capture's first `count` values at the file's
// current offset: whole lines at a time from a fixed buffer (nothing
// allocated, nothing thrown); every piece starts at a line start, so the
// pieces join into the text of the whole append.
bool WriteCaptureText(platform::files::File* file, const device::CaptureState& capture, uint32_t count) {
    char piece[kPieceValues / kValuesPerLine * (kValuesPerLine * kFieldChars + 2)];
    for (uint32_t i = 0; i < count; i += kPieceValues) {
        const uint32_t n = count - i < kPieceValues ? count - i : kPieceValues;
        const size_t bytes = FormatCaptureChunk(capture.captureBuffer + i, n, piece);
        if (!platform::files::WriteFileBytes(file, piece, static_cast<uint32_t>(bytes))) return false;
    }
    return true;
}

// True when the open `file` of `length` bytes is not the file as this
// instance last left or saw it (another file under the name, or another
// length: an editor saved it again, someone cut it back).
bool ChangedSince(const device::CaptureFileState& f, platform::files::File* file, uint64_t length) {
    if (!f.knownValid) return false;
    platform::files::FileIdentity id{};
    return !platform::files::GetFileIdentity(file, &id) || !platform::files::SameFileIdentity(id, f.knownId) ||
           length != f.knownLength;
}

// The bytes just before the resume point are still the ones the last load
// read there.
bool ResumeTailStillThere(const device::CaptureFileState& f, platform::files::File* file) {
    const uint32_t n = f.loadResumeTailLength;
    if (n == 0) return true;
    char now[sizeof f.loadResumeTail];
    return platform::files::SeekFile(file, f.loadResumeOffset - n) &&
           platform::files::ReadFileBytes(file, now, n) == static_cast<int32_t>(n) && std::memcmp(now, f.loadResumeTail, n) == 0;
}

}  // namespace

AppendOutcome AppendCaptureFile(device::CaptureFileState* f, const device::CaptureState& capture, bool restart) {
    if (f->tmpFileName[0] == '\0') return AppendOutcome::kNotOpened;
    if (restart) ResetCaptureCount(f);
    const char* name = f->tmpFileName;
    // Never truncated on opening: a restart keeps the earlier contents until
    // the new text is known to fit (the file is not renamed over either: a
    // viewer may hold it open, and Windows refuses to rename over an open
    // file).
    platform::files::File* file = platform::files::OpenRegularFile(name, platform::files::FileMode::kAppend);
    if (!file) return AppendOutcome::kNotOpened;
    uint64_t before = 0;
    if (!platform::files::FileLength(file, &before)) {
        platform::files::CloseFile(file);
        return AppendOutcome::kNotOpened;
    }
    const bool changed = !restart && ChangedSince(*f, file, before);

    const uint32_t count = device::CapturedInBuffer(&capture);
    const uint64_t size = CaptureTextSize(count);
    // The text goes after the file's contents first; a restart's too, so
    // that a full disk stops it while the earlier file is still whole.
    if (!WriteCaptureText(file, capture, count)) {
        // Take back what reached the file: a partial field would fuse
        // with the next append's first one and shift every later value.
        platform::files::TruncateFile(file, before);
        platform::files::CloseFile(file);
        return AppendOutcome::kFailed;
    }
    if (restart && before > 0) {
        // The new text fits: it is written again over the earlier contents,
        // bytes the file already has (no new space needed), and the file is
        // cut to it. Only an I/O error can stop this; the earlier contents
        // are then partly overwritten, and the file is emptied rather than
        // left with torn fields.
        if (!platform::files::SeekFile(file, 0) || !WriteCaptureText(file, capture, count) ||
            !platform::files::TruncateFile(file, size)) {
            platform::files::TruncateFile(file, 0);
            platform::files::CloseFile(file);
            return AppendOutcome::kFailed;
        }
    }
    const uint64_t start = restart ? 0 : before;
    platform::files::FileIdentity id{};
    const bool known = platform::files::GetFileIdentity(file, &id);
    if (!platform::files::CloseFile(file)) {
        // The bytes may not all have reached the file (a deferred write error).
        platform::files::File* again = platform::files::OpenRegularFile(name, platform::files::FileMode::kAppend);
        if (again) platform::files::TruncateFile(again, start);
        platform::files::CloseFile(again);
        return AppendOutcome::kFailed;
    }
    if (f->tmpFileValues == 0 || f->tmpFileStart == kStartAtNextAppend) {
        f->tmpFileStart = start;
        ForgetLoadResume(f);
    }
    f->tmpFileValues += count;
    if (restart) f->changedOutside = 0;
    if (changed) f->changedOutside = 1;
    f->knownValid = known ? 1 : 0;
    f->knownId = id;
    f->knownLength = start + size;
    return AppendOutcome::kAppended;
}

uint32_t ReadCaptureFile(device::CaptureFileState* f, const MessageSink& sink, nyx::HostAllocator* allocator) {
    if (f->tmpFileName[0] == '\0') return 0;
    platform::files::File* file = platform::files::OpenRegularFile(f->tmpFileName, platform::files::FileMode::kRead);
    if (!file) return 0;
    f->loadedValues = 0;
    if (!f->loadBuffer) {
        ForgetLoadResume(f);
        platform::files::CloseFile(file);
        return 0;
    }
    const uint32_t limit = f->tmpFileValues < f->loadBufferSize ? f->tmpFileValues : f->loadBufferSize;
    uint64_t length = 0;
    if (!platform::files::FileLength(file, &length)) length = 0;
    // A file cut shorter than where the counted stretch starts was rewritten
    // by other means, and a file named since the last append has no stretch
    // yet: its values are read from the start, as they come.
    uint64_t offset = f->tmpFileStart <= length ? f->tmpFileStart : 0;
    uint32_t stored = 0;
    bool resumed = false;
    // Go on where the last read stopped when its values are still there:
    // the file is the one this instance last appended to or read, with the
    // length it left, and the bytes before the resume point are unchanged.
    bool changed = f->changedOutside || ChangedSince(*f, file, length);
    if (!changed && f->loadResumeValues > 0 && f->loadResumeValues <= limit && f->loadResumeOffset >= offset &&
        f->loadResumeOffset <= length) {
        if (ResumeTailStillThere(*f, file)) {
            offset = f->loadResumeOffset;
            stored = f->loadResumeValues;
            resumed = true;
        } else {
            changed = true;
        }
    }
    if (changed) {
        // Nothing read before counts. A count that starts at the file's
        // start is read again from there; one that starts after earlier
        // contents cannot be found in the changed file: it is dropped, and
        // the script hears of it.
        ForgetLoadResume(f);
        f->changedOutside = 0;
        if (f->tmpFileStart != 0) {
            platform::files::CloseFile(file);
            ResetCaptureCount(f);
            f->knownValid = 0;
            char text[device::edition::kTmpFileNameSize + 48];
            std::snprintf(text, sizeof text, "Capture file was changed, load refused: %s\n", f->tmpFileName);
            Say(sink, text);
            return 0;
        }
        offset = 0;
        stored = 0;
    }
    std::unique_ptr<char[]> temporary;
    if (!f->readPiece && allocator) f->readPiece = static_cast<char*>(allocator->Alloc(kReadChunk));
    if (!f->readPiece) temporary.reset(new (std::nothrow) char[kReadChunk]);
    char* const chunk = f->readPiece ? f->readPiece : temporary.get();
    bool failed = !chunk || !platform::files::SeekFile(file, offset);
    CaptureParser parser(f->loadBuffer, limit, offset, stored);
    uint64_t chunkStart = offset;  // where the last chunk read begins, and its length
    uint32_t chunkLength = 0;
    while (!failed && !parser.Done()) {
        const uint64_t at = chunkStart + chunkLength;
        const int32_t n = platform::files::ReadFileBytes(file, chunk, kReadChunk);
        if (n < 0) failed = true;
        if (n <= 0) break;
        chunkStart = at;
        chunkLength = static_cast<uint32_t>(n);
        parser.Feed(chunk, static_cast<size_t>(n));
    }
    platform::files::FileIdentity id{};
    const bool identified = platform::files::GetFileIdentity(file, &id);
    platform::files::CloseFile(file);
    if (failed) {
        ForgetLoadResume(f);
        return 0;
    }
    parser.Finish();
    f->loadedValues = parser.Stored();
    f->loadResumeOffset = parser.ResumeOffset();
    f->loadResumeValues = parser.ResumeValues();
    // The bytes before the resume point, for the next load's check: those
    // of the last chunk read (the resume point lies inside it or at its
    // end), or, when nothing was read, the ones this load checked there.
    if (!resumed || chunkLength > 0 || f->loadResumeOffset != offset) {
        uint32_t tail = 0;
        if (f->loadResumeOffset >= chunkStart && f->loadResumeOffset <= chunkStart + chunkLength) {
            const uint32_t inChunk = static_cast<uint32_t>(f->loadResumeOffset - chunkStart);
            tail = inChunk < sizeof f->loadResumeTail ? inChunk : static_cast<uint32_t>(sizeof f->loadResumeTail);
            std::memcpy(f->loadResumeTail, chunk + inChunk - tail, tail);
        }
        f->loadResumeTailLength = tail;
    }
    f->knownValid = identified ? 1 : 0;
    f->knownId = id;
    f->knownLength = length;
    return f->loadedValues;
}

}  // namespace acquisition
