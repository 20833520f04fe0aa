// The measures a practitioner trains, computed second by second from a
// capture file while it grows: the six channels in one-second blocks, the
// EEG spectrum and band powers, heart rate, breathing rate, skin resistance
// and the status bits. Used by nyx-view (live) and nyx-export --measures
// (a per-second CSV). Standard C++17, no threads, no clock: the caller
// decides when to read; the follower opens files through the platform's
// regular-file calls. Not thread-safe: one thread at a time per object.
//
// Usage (following a file; CaptureFollower does the reading):
//
//   measures::CaptureFollower f("NyxData.txt", measures::Edition::kAuto);
//   for (;;) {                                  // e.g. every 200 ms
//       measures::PollResult r = f.Poll();      // reads what the file gained
//       if (r.restarted) { /* the recording started again: count from 0 */ }
//       const measures::Session& s = f.GetSession();
//       for (size_t i = r.firstNewSecond; i < s.Seconds().size(); ++i)
//           Show(s.Seconds()[i]);               // SecondMeasures of second i
//       Note(s.Status(), s.Message());          // anything but kOk/kWaiting: say so
//   }
//
// Or feeding text yourself (whole file: nyx-export):
//
//   measures::Session s(measures::Edition::kAuto);
//   s.Feed(text.data(), text.size());
//   s.Finish();                                 // the end of the file
//
// The capture file (written by the plug-in's recording): one decimal value
// 0..255 per decoded frame byte, each followed by whitespace ("%3u " fields,
// CR LF after every 28th value of an append). Frames, decoded:
//
//   second edition (NyxData.txt), 7 values:
//     0 EEG  1 EMG  2 EKG  3 RESP  4 RESIST  5 status  6 terminator 0
//   first edition (NyxTemp.txt), 13 values:
//     0 start marker ((v & 0x0D) == 0x0D)
//     1..10 EEG, EMG, EKG, RESP, RESIST as 16-bit samples, high byte first
//     11 status  12 end marker 0x0A
//
// Status bit 7 says which resistance quantity byte/sample RESIST holds: clear
// quantity 50, set quantity 51. A second is a block of 128 frames (1/128 s
// each); sample times count from the first frame of the current recording.
//
// Everything is computed on whole seconds only: the frames of an unfinished
// second wait for the rest of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace measures {

constexpr int kFramesPerSecond = 128;
constexpr int kSpectrumBins = 64;  // 1..64 Hz, 1 Hz apart

// Channel order of a Frame and of a Block.
enum Channel { kEeg = 0, kEmg, kEkg, kResp, kResist, kStatus, kChannelCount };

// Which frames the file holds. kAuto decides from the first frames (the
// second edition when both would fit).
enum class Edition { kAuto, kSecond, kFirst };

// How far the text read so far is sound.
enum class FileStatus {
    kWaiting,       // no value yet (the file is missing or empty)
    kOk,            // every value read is part of a whole frame
    kPartialFrame,  // the text ends inside a frame: a recorder in the middle of
                    // an append, or (after Finish) a file cut short; the whole
                    // frames before it count
    kGarbage,       // a token that is no value 0..255, or a frame whose markers
                    // are wrong: the frames before it count, nothing after it is read
    kOtherEdition,  // the frames are those of the other edition than was asked for
    kNeither,       // the values fit neither edition's frame
};

const char* FileStatusName(FileStatus s);  // "waiting", "ok", "partial-frame", ...

// One frame's decoded channels: samples 0..255 (first edition 0..65535),
// the status byte in kStatus.
struct Frame {
    std::array<uint16_t, kChannelCount> ch{};
};

// Band powers of the EEG: delta 1-4, theta 4-8, alpha 8-13, beta 13-30 Hz
// (each band the 1 Hz bins lo <= f < hi).
enum Band { kDelta = 0, kTheta, kAlpha, kBeta, kBandCount };
struct BandRange {
    int lo, hi;  // Hz
    const char* name;
};
constexpr BandRange kBands[kBandCount] = {{1, 4, "delta"}, {4, 8, "theta"}, {8, 13, "alpha"}, {13, 30, "beta"}};

// The measures of one second (block). NaN stands for "not known now" (too
// few beats or breaths, no such resistance frame); never a stale value.
struct SecondMeasures {
    uint64_t second = 0;  // index of the block since the recording started; it
                          // covers [second, second + 1) s
    // EEG power spectral density of this second alone, in dB re 1 count^2/Hz,
    // for 1..64 Hz (index 0 is 1 Hz): one periodic Hann window over the
    // block's 128 samples, their mean removed, one-sided density scaling
    // (scipy.signal.periodogram/welch with window "hann", detrend "constant").
    std::array<double, kSpectrumBins> spectrumDb{};
    // Welch estimate over the last 2 s (this block and the one before, Hann
    // windows of 128 samples with 64 overlap: 3 segments, 1 in the first
    // second), counts^2: the sum of the PSD bins of the band times 1 Hz.
    std::array<double, kBandCount> bandAbs{};
    // bandAbs / (sum of the four), the share of 1..30 Hz.
    std::array<double, kBandCount> bandRel{};
    // Heart rate (beats/min): 60 / the mean of the last (up to 5) RR intervals
    // among the beats of the last 10 s; NaN with fewer than 2 beats there or
    // when the last beat is older than 3 s.
    double heartRate = 0;
    // Times (s) of the R peaks found while this block came in (a peak is
    // confirmed about 0.45 s after it, so a peak late in one second is
    // reported with the next), interpolated between samples.
    std::vector<double> beats;
    // Breathing rate (breaths/min): 60 / the mean interval of the last (up
    // to 3) breaths of the last 40 s; NaN with fewer than 2 breaths there.
    double breathingRate = 0;
    std::vector<double> breaths;  // times (s) of breaths found with this block
    // Skin resistance: mean of the RESIST values of the frames of this second
    // that carry quantity 50 (status bit 7 clear) and 51 (bit 7 set).
    double resist50 = 0, resist51 = 0;
    uint8_t statusLast = 0;  // status byte of the block's last frame
    uint8_t statusOr = 0;    // bits 0..6 set in any frame of the block
};

// Reads capture text in pieces and computes the measures of each whole
// second as it completes.
class Session {
public:
    explicit Session(Edition edition = Edition::kAuto);
    ~Session();
    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;

    // Text that follows what was fed before (any split, even inside a value).
    void Feed(const char* text, size_t length);
    // The end of the text: a value at its very end is complete; a frame left
    // unfinished makes the status kPartialFrame.
    void Finish();
    // The recording started again (the file was restarted): forgets every
    // frame and measure, keeps the edition asked for; Restarts() counts it.
    void Restart();

    FileStatus Status() const;
    // One line on the status (empty for kOk and kWaiting), e.g.
    // "line 12: \"x9\" is not a value 0..255; 300 frames (2 s) read up to there".
    const std::string& Message() const;
    // The edition of the frames (kAuto until the first frames decide).
    Edition FrameEdition() const;
    uint64_t Frames() const;            // whole frames read
    uint64_t Restarts() const;          // Restart() calls
    uint64_t TextBytes() const;         // bytes fed since the last Restart()
    // After kGarbage, kOtherEdition or kNeither nothing more is read until
    // Restart(): the frames before the fault stay as they are.

    // The measures of every whole second so far, in order (index = second).
    const std::vector<SecondMeasures>& Seconds() const;
    // The frames of the last `seconds` whole seconds at most (kept: 60 s),
    // oldest first; the first returned frame is frame FirstKeptFrame(seconds).
    std::vector<Frame> RecentFrames(int seconds) const;
    uint64_t FirstKeptFrame(int seconds) const;

    struct State;

private:
    std::unique_ptr<State> s_;
};

// The text of the measures, as nyx-export --measures writes them; nyx-view
// sends the same text, so page and export show the same numbers.
// FormatMeasure: the shortest decimal that reads back as the same double
// (std::to_chars), "" for NaN. CsvHeader and CsvRow: one CSV line each,
// without its line end (columns in tools/export/export.h); beat and breath
// times as "%.6f", space-separated.
std::string FormatMeasure(double v);
std::string CsvHeader();
std::string CsvRow(const SecondMeasures& m);

// What one poll of a followed file found.
struct PollResult {
    bool exists = false;        // a regular file of that name could be opened
    bool restarted = false;     // it shrank or was rewritten: the count restarted
    size_t newBytes = 0;        // text read by this poll
    size_t firstNewSecond = 0;  // Seconds() from here on are new since the last poll
};

// Follows a capture file by path. Each poll opens it for reading only
// (platform::files::OpenRegularFile: the recorder may go on writing, on Windows
// too; a folder, FIFO or device of that name counts as no file and is
// never read), reads what it gained and closes it. A restart is seen when
// the file is shorter than what was read, or when its first 256 bytes or
// the 256 before the last read position are no longer those read.
class CaptureFollower {
public:
    CaptureFollower(std::string path, Edition edition);
    PollResult Poll();
    const Session& GetSession() const { return session_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    Session session_;
    uint64_t offset_ = 0;          // bytes of the file read so far
    std::string head_, tail_;      // the first and the last bytes read (restart check)
};

// The text scanner shared with the exporter's strict capture reader: splits
// whitespace-separated tokens and takes each as a value 0..255. Fed in
// pieces; a token is complete at the whitespace after it (or at Finish).
class ValueScanner {
public:
    // Appends complete values to *out; stops at the first bad token (then
    // Bad() is true and nothing more is taken).
    void Feed(const char* text, size_t length, std::vector<uint8_t>* out);
    void Finish(std::vector<uint8_t>* out);
    bool Bad() const { return bad_; }
    const std::string& BadToken() const { return badToken_; }  // shown form: its first 12 bytes, controls as \xNN, + "..."
    uint64_t BadLine() const { return badLine_; }              // 1-based line of the bad token
    uint64_t Line() const { return line_; }                    // current line

private:
    void EndToken(std::vector<uint8_t>* out);
    bool bad_ = false;
    bool inToken_ = false;
    std::string token_;  // the token in progress (kept short: at most 16 chars)
    size_t tokenLength_ = 0;
    uint64_t line_ = 1, tokenLine_ = 1, badLine_ = 0;
    std::string badToken_;
};

}  // namespace measures
