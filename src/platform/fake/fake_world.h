// The state of the fake platform, shared by fake_control.cpp (the test's
// side) and fake_serial.cpp (the code under test's side). Internal to
// the fake backend.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_control.h"
#include "platform/files.h"

namespace platform {
namespace port {
// A handle: stays allocated until fake::Reset so a use after close is
// reported (error 6) rather than undefined.
struct Port {
    std::string name;
    bool open = true;
};
}  // namespace port
}  // namespace platform

namespace platform {
namespace fake {

struct Scheduled {
    uint32_t atMs;
    std::vector<uint8_t> bytes;
};

struct StreamSource {
    uint32_t startMs = 0;
    std::vector<uint8_t> bytes;
    uint32_t chunk = 0;
    double periodMs = 0;
    size_t delivered = 0;  // bytes of `bytes` already moved into the queue
};

// A port's input queue: bytes appended at the back, taken from the front.
// One vector and the offset of its first byte not yet taken; the bytes
// taken are dropped from the vector only when they make up half of it, so
// a queue that fills and drains over and over keeps one block.
class ByteQueue {
public:
    size_t size() const { return bytes_.size() - head_; }
    void clear() {
        bytes_.clear();
        head_ = 0;
    }
    template <typename It>
    void Append(It first, It last) {
        bytes_.insert(bytes_.end(), first, last);
    }
    // Moves the first min(count, size()) bytes to out; returns how many.
    size_t Take(uint8_t* out, size_t count) {
        const size_t n = count < size() ? count : size();
        if (n > 0) std::memcpy(out, bytes_.data() + head_, n);
        head_ += n;
        if (head_ == bytes_.size()) {
            clear();
        } else if (head_ >= kCompactAt && head_ * 2 >= bytes_.size()) {
            bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        return n;
    }

private:
    static constexpr size_t kCompactAt = 4096;
    std::vector<uint8_t> bytes_;
    size_t head_ = 0;
};

struct FakePort {
    bool present = false;               // AddPort was called: OpenComm finds it
    PortRecord record;
    ByteQueue queue;                    // delivered, not yet read
    std::vector<Scheduled> scheduled;   // not yet delivered
    std::vector<StreamSource> streams;
    bool unplugged = false;
    uint32_t pendingErrors = 0;         // CE_* flags for the next ClearCommError
    bool boundedQueue = false;          // fake::BoundQueue: SetupComm's size holds, the rest is dropped
    uint64_t dropped = 0;               // bytes dropped at a full queue
};

// A regular file of the in-memory backend (files_memory.cpp).
struct MemoryFile {
    std::vector<uint8_t> bytes;
    uint64_t index = 0;                      // its identity on the one volume
    const platform::files::File* claimedBy = nullptr;  // the open File holding the claim (ClaimFile)
};

struct Failure {
    uint32_t error = 0;
    int times = 0;  // < 0: always
};

struct World {
    using Ports = std::map<std::string, FakePort>;
    uint32_t now = 1000;
    uint32_t idleStep = 1;
    bool idleJump = false;  // SetIdleJump
    uint64_t idleWaits = 0;
    IdleTurn lastIdle{};
    Ports ports;
    // Entries of ports removed by Reset, emptied but with their storage
    // kept (queue, record vectors): NewPortEntry reuses them, so a test
    // that resets and adds the same ports for every case (the fuzz
    // targets, per input) allocates nothing for them again.
    std::vector<Ports::node_type> spare;
    std::map<Fail, Failure> failures;
    bool (*reject)(const port::LineState&) = nullptr;
    void (*alter)(port::LineState*) = nullptr;  // what an accepted state becomes
    bool pendingIo = false;
    uint32_t movedBeforeFailure = 0;  // bytes a failed completion moves first
    int beeps = 0;
    uint32_t lastError = 0;
    std::vector<std::unique_ptr<port::Port>> handles;
    // regular files (fake_files.cpp): free space left for writes (< 0: no
    // limit) and reads that fail with an I/O error
    int64_t fileSpace = -1;
    int failFileReads = 0;
    uint64_t fileBytesRead = 0;
    // the in-memory backend's files by name (backend "fakemem" only),
    // looked up by the plug-in's C strings as they are
    std::map<std::string, std::shared_ptr<MemoryFile>, std::less<>> memoryFiles;
    // Files removed by Reset that nothing held any more, emptied with their
    // storage kept: a file made after takes one (a test that writes the
    // same files for every case, the fuzz target per input, then grows
    // no new storage for them).
    std::vector<std::shared_ptr<MemoryFile>> spareFiles;
};

World& TheWorld();
// Back to the state of a new FakePort (every field: keep it in step with
// the struct), keeping what its containers hold allocated: the queue and
// the vectors their capacity.
void EmptyPort(FakePort& p);
// The entry of a port added now (in the state of a new FakePort), reusing
// a spare one when there is one; an existing entry of that name is
// emptied in place.
FakePort& NewPortEntry(const std::string& comName);
// Delivers every scheduled or streamed byte whose time has come.
void Deliver(FakePort& port, uint32_t now);
// The bytes the port's queue would hold at time `t` (not before now) if
// nothing were read until then (a bounded queue holds at most its size).
size_t QueuedBy(const FakePort& port, uint32_t t);
// The default line state of a newly added port: 9600 8N1, DTR and RTS on.
port::LineState DefaultLineState();

}  // namespace fake
}  // namespace platform
