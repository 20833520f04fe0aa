// A simulated device behind a pseudo-terminal: owns the master side, keeps a
// descriptor of the device side open (so the master never reads EIO before a
// host opens the port), streams the model's frames at 128 per second times
// `speed` on its own thread, logs what it sends and receives, and reads back
// the line settings the host applied (tcgetattr on the master).
//
// Pacing: frame k is due k / (128 * speed) s after Start; each pass of the
// thread writes every frame that is due, so a late pass catches up and the
// rate never drifts. Like a UART whose receiver is not read, the host's
// input queue holds at most kHostQueueLimit bytes: frames due while it is
// full are lost (logged as LOST), never delayed.
//
// Log file (text, one line per occurrence, in the order they happened):
//   TX <hex>     bytes written to the device side, as sent on the wire
//                (bit-reversed, faults included), one line per write,
//                bytes as two lower-case hex digits separated by spaces
//   RX <hex>     bytes the host wrote, one line per read
//   LOST <n>     n bytes of due frames not written: the host's queue was full
//   SET <text>   the host changed the line settings; text as FormatSettings
//   EV <name>    flush-read / flush-write (the host purged a queue),
//                stop / start (output flow stopped or restarted by the host),
//                host-open (holdUntilOpen: the host purged its input, frame 0 follows),
//                disconnect (the port was closed: Disconnect or closeAfter),
//                end (the stream reached its frame or time limit)
// Concatenating the TX lines gives exactly the bytes the host could read.
#pragma once

#include <cstdint>
#include <string>

#include "sim/device_model.h"

namespace sim {

// The most bytes kept waiting for the host (below the 4096-byte input
// buffer of a Linux terminal, so nothing the kernel accepts is ever held
// back or reordered).
constexpr int kHostQueueLimit = 4000;

struct LinkOptions {
    SimOptions device;
    double speed = 1.0;         // 1 = 128 frames per second
    int64_t frames = -1;        // stop after N frames (-1: until Stop)
    std::string logPath;        // "" = no log
    std::string beatLogPath;    // "" = none; else one line per R peak sent: its time
                                // in s from frame 0 ("%.6f"), as the frames carrying
                                // it go out
    std::string linkPath;       // "" = no symlink to the device side
    // nyx-sim extras, also usable through ParseSimOption
    double seconds = -1.0;      // stop streaming after this wall time (-1: never)
    int64_t closeAfterFrames = -1;  // close the port after N frames, once the host
                                    // has read them or 2 s passed (-1: never)
    std::string settingsPath;   // "" = none; else rewritten with FormatSettings
                                // of the host's line settings whenever they change
    bool holdUntilOpen = false; // send nothing until the host first purges its
                                // input (OpenNyxConnection does): its first byte
                                // is then byte 0 of frame 0, and pacing starts there
    // replay (LoadReplay turns these into device.replayFrames)
    std::string replayPath;     // a capture file
    std::string replayEdfPath;  // an EDF/EDF+ recording
    std::string edfMap;         // "EEG=Fp1,EKG=ECG:-500:500,...": device channel =
                                // EDF label[:LO:HI physical range onto 1..255]
};

struct LineSettings {
    uint32_t baud = 0;
    int dataBits = 0;
    bool parityOn = false;
    bool parityOdd = false;
    int stopBits = 0;
    bool xonXoff = false;
    bool crtscts = false;
    bool paritySticky = false;  // CMSPAR: mark (odd) or space (even) parity
};

bool operator==(const LineSettings& a, const LineSettings& b);
inline bool operator!=(const LineSettings& a, const LineSettings& b) { return !(a == b); }

// "baud=9600 data=8 parity=none stop=1 xonxoff=0 rtscts=0"; parity is one of
// none, odd, even, mark, space; stop is 1 or 2.
std::string FormatSettings(const LineSettings& s);

// Reads the line settings of the terminal behind descriptor fd (for a
// pseudo-terminal master: those of its device side). False on failure.
bool QueryLineSettings(int fd, LineSettings* out);

// The stream thread's wait before it looks again, in ms (0..20: the host's
// settings changes are noticed within 20 ms): until frame `sent` is due,
// `rate` frames per second, `elapsed` s after the start. When the model
// sends nothing more (silent, or the stream stopped) no frame is ever due.
int PacingWaitMs(int64_t sent, double rate, double elapsed, bool modelDone);

class SimLink {
public:
    SimLink();
    ~SimLink();
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    // Opens the pseudo-terminal and starts streaming. devicePath receives the
    // path a host opens (e.g. /dev/pts/7). False with a message on failure.
    bool Start(const LinkOptions& options, std::string* devicePath, std::string* error);
    // Stops the stream thread and closes everything (also done by the destructor).
    void Stop();
    // Closes the pseudo-terminal at once while a host may still use it (the
    // device disappears). The host's descriptor then polls POLLHUP, its read
    // returns 0 (Linux; EIO elsewhere), FIONREAD fails with EIO, and bytes it
    // had not read are gone.
    void Disconnect();
    // True while the stream thread runs: false after Stop, Disconnect, or
    // when the frame or time limit was reached.
    bool Running() const;
    int64_t FramesSent() const;
    LineSettings Settings() const;  // what the host applied, read from the master
    // Waits until the host has read every byte sent (or timeoutMs passed, or
    // the port is closed); true when nothing is left waiting.
    bool Drain(int timeoutMs);

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace sim

namespace sim {
// Parses one option of the simulator, as nyx-sim takes it on its command
// line without the leading "--" ("speed=60", "eeg=10:60,22:20", "seed=7",
// "first-edition", "drop-every=50", ...); shared by nyx-sim and the stage's
// --sim-opt. False with a message for an unknown key or a bad value.
bool ParseSimOption(const std::string& keyValue, LinkOptions* options, std::string* error);
// One line per key, for --help.
const char* SimOptionHelp();
// Reads the replay file named in options (replayPath or replayEdfPath) into
// options->device (a no-op when neither is set). False with a one-line
// message for an unreadable file, a capture file that is not one or ends in
// a partial frame, an EDF that EDFlib cannot open, a --map naming a channel
// or a signal that does not exist, or replay combined with first-edition.
// SimLink::Start calls it.
bool LoadReplay(LinkOptions* options, std::string* error);
// The EDF part of LoadReplay: EEG..RESP of every frame (7 bytes each, bytes
// 4..6 left 0) resampled to 128 Hz; false with a message.
bool LoadEdfChannels(const std::string& path, const std::string& map, std::vector<uint8_t>* frames,
                     std::string* error);
}  // namespace sim
