// The capture file: every aligned recording appends its decoded bytes to
// it as text, and the load mode and the evaluation read it back.
//
// Format (one decimal field per captured byte, in capture order):
//
//   bytes  content
//   4      the value 0..255 right-aligned in 3 characters, then one space
//          ("  7 ", " 42 ", "255 ")
//   2      CR LF after every 28th value of one append (four 7-byte frames);
//          a full line is 112 characters plus CR LF
//
// An append ends without a line break unless its count is a multiple of 28;
// the next append goes on on the same line. No header, count or trailer.
// The bytes are the same on every platform: the file is written in binary
// mode with an explicit CR LF. Readers skip any whitespace (space, tab, CR,
// LF, VT, FF), so LF-only files read the same.
//
// The counted stretch: tmpFileValues counts the values appended since the
// count was last reset (a restart, a failed recording's reset, a new
// connection), and tmpFileStart is the byte offset where the first of them
// begins. A load reads that stretch only, so values from before a reset or
// from an earlier connection are never returned as the newest recordings;
// nothing before the stretch is deleted. A load that stopped at its limit
// (loadResumeOffset, loadResumeValues) goes on from there the next time
// instead of reading the stretch again from its start.
//
// Only regular files are used: a folder, a FIFO or a device of that name is
// refused at once (platform/files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "device/capture_file_state.h"
#include "acquisition/message_sink.h"
#include "device/capture_state.h"
#include "nyx/host.h"

namespace acquisition {

// Values per line of one append (four 7-byte frames).
constexpr uint32_t kValuesPerLine = 28;
// Bytes of one value's field: "  0 " .. "255 ".
constexpr uint32_t kFieldChars = 4;

// The size of the text of `count` values of one append.
constexpr size_t CaptureTextSize(uint32_t count) {
    return static_cast<size_t>(count) * kFieldChars + static_cast<size_t>(count / kValuesPerLine) * 2;
}

// Writes the text of `count` values, the first of them at a line start,
// into out (CaptureTextSize(count) bytes); returns the bytes written.
// (capture_text.cpp)
size_t FormatCaptureChunk(const uint8_t* values, uint32_t count, char* out);

// The text of `count` values in the capture file format.
std::string FormatCaptureText(const uint8_t* values, uint32_t count);

// Reads whitespace-separated unsigned decimal numbers, each modulo 256,
// from text fed in pieces. Stops at the limit or at a token that does not
// start with a digit (a sign is no digit); a token such as "12ab" gives 12
// and then stops at "ab". Offsets count the bytes fed since `offset` was
// set, so a read can be resumed where it stopped (resumeOffset,
// resumeValues) with the same result as reading everything again.
//
// Usage:
//   CaptureParser p(out, limit, startOffset, storedBefore);
//   while (!p.Done() && (n = read(buf)) > 0) p.Feed(buf, n);
//   p.Finish();   // then p.Stored(), p.ResumeOffset(), p.ResumeValues()
class CaptureParser {
public:
    CaptureParser(uint8_t* out, uint32_t limit, uint64_t offset = 0, uint32_t stored = 0);
    void Feed(const char* text, size_t length);
    void Finish();  // the end of the input: a number in progress is complete
    bool Done() const { return stopped_; }
    uint32_t Stored() const { return stored_; }
    uint64_t ResumeOffset() const { return resumeOffset_; }
    uint32_t ResumeValues() const { return resumeValues_; }

private:
    void Stop(uint64_t at);
    uint8_t* out_;
    uint32_t limit_;
    uint32_t stored_;
    uint64_t offset_;  // offset of the next byte fed
    bool stopped_ = false;
    bool inNumber_ = false;
    uint32_t value_ = 0;
    uint64_t tokenStart_ = 0;
    uint64_t resumeOffset_ = 0;
    uint32_t resumeValues_ = 0;
};

// ParseCaptureText over one piece of text: the count stored in out[0..limit).
uint32_t ParseCaptureText(const char* text, size_t length, uint8_t* out, uint32_t limit);

enum class AppendOutcome {
    kAppended,   // the whole recording is in the file
    kNotOpened,  // empty name, not a regular file, or it cannot be opened: the file is untouched
    kFailed,     // a write failed part-way (a full disk, an I/O error): the file was cut back
                 // to its length before this append
};

// Appends the capturedBytes decoded bytes of the capture's captureBuffer to
// tmpFileName (the capture is only read).
// restart replaces the file's contents (creating it when missing) and
// resets the count (tmpFileValues, loadedValues, the load's resume point)
// first. The earlier contents stay byte for byte until the new text is
// known to fit: it is appended after them, and only then written over them
// in place and the file cut to it; a full disk therefore fails the restart
// (kFailed) with the earlier file as it was, the count reset all the same.
// On success tmpFileValues grows by capturedBytes; the first append after a
// reset sets tmpFileStart to the file's length before it (0 for a
// restart). An append that finds the file not as this instance left it
// (another file under the name, another length) marks it changedOutside.
AppendOutcome AppendCaptureFile(device::CaptureFileState* f, const device::CaptureState& capture, bool restart);

// Reads the counted stretch into loadBuffer: at most tmpFileValues values
// and never more than loadBufferSize, from where the last read stopped
// when loadBuffer still holds the values before that point and the file is
// still the one that read saw: the same file (identity), the length this
// instance left it at (its last load or append) and the same bytes just
// before the resume point. A file changed by other means in between (saved
// again by an editor, cut back) is read again from the start of the count
// when the count starts at the file's start; otherwise the count is
// dropped (ResetCaptureCount), "Capture file was changed, load refused:
// <name>" goes to `sink` and the result is 0. Returns loadedValues.
// Returns 0 without changing anything when the name is empty or the file
// is missing or not a regular file; an I/O error while reading gives 0
// values (loadedValues = 0); with no loadBuffer it sets loadedValues = 0
// and returns 0. Never throws. The file is read through readPiece, taken
// from `allocator` at the first read and kept (a fresh 128 KiB block per
// read costs its pages every time); without an allocator, or when it has
// no block, through a temporary piece.
uint32_t ReadCaptureFile(device::CaptureFileState* f, const MessageSink& sink = MessageSink{},
                         nyx::HostAllocator* allocator = nullptr);

// Claims tmpFileName for this instance's recordings, or confirms the claim
// it holds: the claim is platform ClaimFile on the companion file
// "<tmpFileName>.lock" (created beside it, kept open, never deleted), so
// the capture file itself is opened only within a call. False
// when another instance, in this process or another, holds the claim; true
// otherwise, also when the file cannot be claimed at all (the capture file
// cannot be opened for writing, which creates it when missing, or the
// companion cannot be made or locked), so that the append decides as
// before.
bool ClaimCaptureFile(device::CaptureFileState* f);

// Forgets the counted stretch: tmpFileValues = loadedValues = 0 and no
// resume point (the next append starts a new stretch at the file's end).
void ResetCaptureCount(device::CaptureFileState* f);

// Forgets only where the last load stopped: the next load reads the counted
// stretch from its start.
void ForgetLoadResume(device::CaptureFileState* f);

// The capture file was written over by other means (SaveNyxComm under its
// name): the counted values are read from the file's start, and no load
// resumes inside the old contents.
void CaptureFileReplaced(device::CaptureFileState* f);

// tmpFileName now names another file: what that file already holds is not
// part of the count, so the counted stretch in it starts at its length
// before the next append (until then a load reads it from its start). The
// claim on the earlier file is given up.
void CaptureFileRenamed(device::CaptureFileState* f);

}  // namespace acquisition
