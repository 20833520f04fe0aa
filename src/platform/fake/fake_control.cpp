// The test's side of the fake platform (fake_control.h).
#include <algorithm>

#include "platform/fake/fake_world.h"

namespace platform {
namespace fake {

void Reset(uint32_t startMs) {
    World& w = TheWorld();
    std::vector<World::Ports::node_type> spare = std::move(w.spare);
    while (!w.ports.empty()) {
        spare.push_back(w.ports.extract(w.ports.begin()));
        EmptyPort(spare.back().mapped());
    }
    std::vector<std::shared_ptr<MemoryFile>> spareFiles = std::move(w.spareFiles);
    for (auto& entry : w.memoryFiles) {
        if (entry.second.use_count() != 1) continue;  // an open File still holds it
        entry.second->bytes.clear();
        entry.second->claimedBy = nullptr;
        spareFiles.push_back(std::move(entry.second));
    }
    w = World{};
    w.spare = std::move(spare);
    w.spareFiles = std::move(spareFiles);
    w.now = startMs;
}

uint32_t Now() { return TheWorld().now; }
void SetNow(uint32_t ms) { TheWorld().now = ms; }
void Advance(uint32_t ms) { TheWorld().now += ms; }
void SetIdleStep(uint32_t ms) { TheWorld().idleStep = ms; }
void SetIdleJump(bool on) { TheWorld().idleJump = on; }
uint64_t IdleWaits() { return TheWorld().idleWaits; }
IdleTurn LastIdleWait() { return TheWorld().lastIdle; }

void AddPort(const std::string& comName) {
    FakePort& p = NewPortEntry(comName);
    p.present = true;
    p.record.state = DefaultLineState();
}

namespace {
FakePort& PortNamed(const std::string& comName) {
    World& w = TheWorld();
    auto it = w.ports.find(comName);
    if (it == w.ports.end()) {
        FakePort& p = NewPortEntry(comName);  // known, but not openable
        p.record.state = DefaultLineState();
        return p;
    }
    return it->second;
}
}  // namespace

void Schedule(const std::string& comName, uint32_t atMs, const std::vector<uint8_t>& bytes) {
    PortNamed(comName).scheduled.push_back({atMs, bytes});
}

void Stream(const std::string& comName, uint32_t startMs, const std::vector<uint8_t>& bytes, uint32_t chunk,
            double periodMs) {
    StreamSource s;
    s.startMs = startMs;
    s.bytes = bytes;
    s.chunk = chunk;
    s.periodMs = periodMs;
    PortNamed(comName).streams.push_back(std::move(s));
}

uint32_t Queued(const std::string& comName) {
    FakePort& p = PortNamed(comName);
    Deliver(p, TheWorld().now);
    return static_cast<uint32_t>(p.queue.size());
}

void BoundQueue(const std::string& comName) { PortNamed(comName).boundedQueue = true; }

uint64_t Dropped(const std::string& comName) { return PortNamed(comName).dropped; }

void Unplug(const std::string& comName) {
    FakePort& p = PortNamed(comName);
    p.unplugged = true;
    p.queue.clear();
    p.scheduled.clear();
    p.streams.clear();
}

void FailCall(Fail which, uint32_t error, int times) { TheWorld().failures[which] = Failure{error, times}; }

void RaiseErrors(const std::string& comName, uint32_t ceFlags) { PortNamed(comName).pendingErrors |= ceFlags; }

void RejectStates(bool (*predicate)(const port::LineState&)) { TheWorld().reject = predicate; }
void AlterStates(void (*change)(port::LineState*)) { TheWorld().alter = change; }

void PendingIo(bool on) { TheWorld().pendingIo = on; }

void MovedBeforeFailure(uint32_t bytes) { TheWorld().movedBeforeFailure = bytes; }

const PortRecord& Record(const std::string& comName) { return PortNamed(comName).record; }

int Beeps() { return TheWorld().beeps; }

}  // namespace fake
}  // namespace platform
