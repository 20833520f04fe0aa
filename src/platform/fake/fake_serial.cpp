// The code under test's side of the fake platform: platform.h over the
// in-memory world of fake_world.h.
#include <algorithm>
#include <cstring>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

namespace platform {

using fake::Fail;
using fake::FakePort;
using fake::TheWorld;

namespace port {

namespace {

bool Failed(uint32_t error) {
    TheWorld().lastError = error;
    return false;
}

// True when the test asked this call to fail now (LastError is then set).
bool Injected(Fail which) {
    auto& f = TheWorld().failures;
    auto it = f.find(which);
    if (it == f.end() || it->second.times == 0) return false;
    TheWorld().lastError = it->second.error;
    if (it->second.times > 0) --it->second.times;
    return true;
}

// Checks the handle (null and error 6 for a null or closed one), records the
// call in the port's log and delivers the input due up to now; returns the
// fake port behind the handle.
FakePort* CheckLogDeliver(Port* port, const char* call) {
    fake::World& w = TheWorld();
    if (!port || !port->open) {
        w.lastError = kErrorInvalidHandle;
        return nullptr;
    }
    FakePort& p = w.ports[port->name];
    p.record.calls.push_back(call);
    fake::Deliver(p, w.now);
    return &p;
}

uint32_t Take(FakePort& p, uint8_t* buffer, uint32_t count) {
    return static_cast<uint32_t>(p.queue.Take(buffer, count));
}

uint32_t Send(FakePort& p, const uint8_t* bytes, uint32_t count) {
    p.record.written.insert(p.record.written.end(), bytes, bytes + count);
    return count;
}

// Carries out a transfer of `count` bytes through `move` (Take or Send),
// which returns the bytes it moved. A transfer that went pending
// (fake::PendingIo) is waited for, again while its completion (`which`)
// says it is incomplete; a completion that fails otherwise moves what
// fake::MovedBeforeFailure says first and reports that.
template <typename Move>
bool Carry(FakePort& p, Fail which, uint32_t count, uint32_t* transferred, Move move) {
    fake::World& w = TheWorld();
    if (w.pendingIo) {
        for (;;) {
            ++p.record.completionWaits;
            if (!Injected(which)) break;
            if (w.lastError == kErrorIoIncomplete) continue;
            const uint32_t n = move(std::min(count, w.movedBeforeFailure));
            if (transferred) *transferred = n;
            return false;
        }
    }
    const uint32_t n = move(count);
    if (transferred) *transferred = n;
    return true;
}

}  // namespace

uint32_t LastError() { return TheWorld().lastError; }

Port* OpenComm(const char* comName) {
    fake::World& w = TheWorld();
    if (Injected(Fail::OpenComm)) return nullptr;
    auto it = w.ports.find(comName ? comName : "");
    if (it == w.ports.end() || !it->second.present) {
        w.lastError = kErrorFileNotFound;
        return nullptr;
    }
    FakePort& p = it->second;
    if (p.record.open) {
        w.lastError = kErrorAccessDenied;
        return nullptr;
    }
    // The port's I/O events: when one cannot be made the open is undone.
    if (Injected(Fail::CreateEvent)) return nullptr;
    p.record.open = true;
    ++p.record.openCount;
    p.record.calls.push_back("OpenComm");
    w.handles.push_back(std::make_unique<Port>());
    w.handles.back()->name = comName;
    return w.handles.back().get();
}

bool SetupComm(Port* port, uint32_t inQueue, uint32_t outQueue) {
    FakePort* p = CheckLogDeliver(port, "SetupComm");
    if (!p) return false;
    if (Injected(Fail::SetupComm)) return false;
    p->record.inQueueSize = inQueue;
    p->record.outQueueSize = outQueue;
    return true;
}

bool PurgeComm(Port* port, uint32_t flags) {
    FakePort* p = CheckLogDeliver(port, "PurgeComm");
    if (!p) return false;
    if (Injected(Fail::PurgeComm)) return false;
    p->record.purges.push_back(flags);
    if (flags & kPurgeRxClear) p->queue.clear();
    return true;
}

bool SetCommTimeouts(Port* port, const CommTimeouts* timeouts) {
    FakePort* p = CheckLogDeliver(port, "SetCommTimeouts");
    if (!p) return false;
    if (Injected(Fail::SetCommTimeouts)) return false;
    if (!timeouts) return Failed(kErrorInvalidParameter);
    p->record.timeouts = *timeouts;
    return true;
}

bool GetCommTimeouts(Port* port, CommTimeouts* timeouts) {
    FakePort* p = CheckLogDeliver(port, "GetCommTimeouts");
    if (!p) return false;
    if (Injected(Fail::GetCommTimeouts)) return false;
    if (!timeouts) return Failed(kErrorInvalidParameter);
    *timeouts = p->record.timeouts;
    return true;
}

bool GetCommState(Port* port, LineState* state) {
    FakePort* p = CheckLogDeliver(port, "GetCommState");
    if (!p) return false;
    if (Injected(Fail::GetCommState)) return false;
    if (!state) return Failed(kErrorInvalidParameter);
    *state = p->record.state;
    return true;
}

bool SetCommState(Port* port, const LineState* state) {
    FakePort* p = CheckLogDeliver(port, "SetCommState");
    if (!p) return false;
    ++p->record.setStateCalls;
    if (Injected(Fail::SetCommState)) return false;
    if (!state) return Failed(kErrorInvalidParameter);
    if (TheWorld().reject && TheWorld().reject(*state)) return Failed(kErrorInvalidParameter);
    p->record.state = *state;
    if (TheWorld().alter) TheWorld().alter(&p->record.state);
    return true;
}

bool ClearCommError(Port* port, uint32_t* errors, CommStatus* status) {
    FakePort* p = CheckLogDeliver(port, "ClearCommError");
    if (!p) return false;
    if (Injected(Fail::ClearCommError)) return false;
    if (p->unplugged) return Failed(kErrorNotReady);
    if (errors) *errors = p->pendingErrors;
    p->pendingErrors = 0;
    if (status) {
        status->inQueue = static_cast<uint32_t>(p->queue.size());
        status->outQueue = 0;
    }
    return true;
}

bool EscapeCommFunction(Port* port, uint32_t function) {
    FakePort* p = CheckLogDeliver(port, "EscapeCommFunction");
    if (!p) return false;
    if (Injected(Fail::EscapeCommFunction)) return false;
    if (function < kSetXoff || function > kClrBreak || function == 7) return Failed(kErrorInvalidParameter);
    p->record.escapes.push_back(function);
    return true;
}

bool FlushFileBuffers(Port* port) {
    FakePort* p = CheckLogDeliver(port, "FlushFileBuffers");
    if (!p) return false;
    if (Injected(Fail::FlushFileBuffers)) return false;
    ++p->record.flushes;
    return true;
}

bool ReadFile(Port* port, void* buffer, uint32_t count, uint32_t* transferred) {
    if (transferred) *transferred = 0;
    FakePort* p = CheckLogDeliver(port, "ReadFile");
    if (!p) return false;
    ++p->record.readCalls;
    if (Injected(Fail::ReadFile)) return false;
    if (p->unplugged) return Failed(kErrorGenFailure);
    uint8_t* b = static_cast<uint8_t*>(buffer);
    return Carry(*p, Fail::ReadCompletion, count, transferred, [&](uint32_t n) { return Take(*p, b, n); });
}

bool WriteFile(Port* port, const void* bytes, uint32_t count, uint32_t* transferred) {
    if (transferred) *transferred = 0;
    FakePort* p = CheckLogDeliver(port, "WriteFile");
    if (!p) return false;
    if (Injected(Fail::WriteFile)) return false;
    if (p->unplugged) return Failed(kErrorGenFailure);
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    return Carry(*p, Fail::WriteCompletion, count, transferred, [&](uint32_t n) { return Send(*p, b, n); });
}

bool CloseHandle(Port* port) {
    FakePort* p = CheckLogDeliver(port, "CloseHandle");
    if (!p) return false;
    p->record.open = false;
    port->open = false;
    return true;
}

}  // namespace port

uint32_t TickCount() { return TheWorld().now; }

void SimpleBeep() { ++TheWorld().beeps; }

namespace port {

namespace {

// The clock step of one jumping idle turn (fake::SetIdleJump): to the first
// millisecond within maxMs at which the queue holds `wanted` bytes, found by
// bisection (the queue only grows while nobody reads), else maxMs.
uint32_t JumpStep(Port* port, uint32_t wanted, uint32_t maxMs) {
    fake::World& w = TheWorld();
    const uint32_t least = std::max<uint32_t>(w.idleStep, 1);
    maxMs = std::min<uint32_t>(maxMs, 1u << 30);  // "no limit" must not wrap the clock
    if (maxMs <= least) return least;
    if (!port || !port->open) return maxMs;
    auto it = w.ports.find(port->name);
    if (it == w.ports.end() || it->second.unplugged) return maxMs;
    const fake::FakePort& p = it->second;
    if (fake::QueuedBy(p, w.now + least) >= wanted) return least;
    if (fake::QueuedBy(p, w.now + maxMs) < wanted) return maxMs;
    uint32_t lo = least, hi = maxMs;  // not there at lo, there at hi
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (fake::QueuedBy(p, w.now + mid) >= wanted) hi = mid; else lo = mid;
    }
    return hi;
}

}  // namespace

void IdleWait(Port* port, uint32_t queued, uint32_t wanted, uint32_t maxMs) {
    fake::World& w = TheWorld();
    w.lastIdle = fake::IdleTurn{queued, wanted, maxMs, w.now};
    w.now += w.idleJump ? JumpStep(port, wanted, maxMs) : w.idleStep;
    ++w.idleWaits;
}

uint32_t PortsOpen() {
    uint32_t n = 0;
    for (const auto& h : TheWorld().handles) n += h->open ? 1 : 0;
    return n;
}

}  // namespace port
}  // namespace platform
