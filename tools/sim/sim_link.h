// A simulated device behind a pseudo-terminal: owns the master side, keeps a
// descriptor of the device side open (so the master never reads EIO before a
// host opens the port), streams the model's frames at 128 per second times
// `speed` on its own thread, logs what it sends and receives, and reads back
// the line settings the host applied (tcgetattr on the master).
#pragma once

#include <cstdint>
#include <string>

#include "sim/device_model.h"

namespace sim {

struct LinkOptions {
    SimOptions device;
    double speed = 1.0;         // 1 = 128 frames per second
    int64_t frames = -1;        // stop after N frames (-1: until Stop)
    std::string logPath;        // "" = no log
    std::string linkPath;       // "" = no symlink to the device side
};

struct LineSettings {
    uint32_t baud = 0;
    int dataBits = 0;
    bool parityOn = false;
    bool parityOdd = false;
    int stopBits = 0;
    bool xonXoff = false;
    bool crtscts = false;
};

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
    // Closes the pseudo-terminal while a host may still use it (the device
    // disappears).
    void Disconnect();
    bool Running() const;
    int64_t FramesSent() const;
    LineSettings Settings() const;  // what the host applied, read from the master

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
}  // namespace sim
