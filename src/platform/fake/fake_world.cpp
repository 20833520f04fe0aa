// The fake world's storage and its lazy delivery of scheduled input.
#include "platform/fake/fake_world.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace fake {

World& TheWorld() {
    static World world;
    return world;
}

void EmptyPort(FakePort& p) {
    PortRecord& r = p.record;
    std::vector<uint32_t> purges, escapes;
    std::vector<uint8_t> written;
    std::vector<std::string_view> calls;
    purges.swap(r.purges);
    escapes.swap(r.escapes);
    written.swap(r.written);
    calls.swap(r.calls);
    r = PortRecord{};
    purges.clear();
    escapes.clear();
    written.clear();
    calls.clear();
    r.purges.swap(purges);
    r.escapes.swap(escapes);
    r.written.swap(written);
    r.calls.swap(calls);
    p.present = false;
    p.queue.clear();
    p.scheduled.clear();
    p.streams.clear();
    p.unplugged = false;
    p.pendingErrors = 0;
    p.boundedQueue = false;
    p.dropped = 0;
}

FakePort& NewPortEntry(const std::string& comName) {
    World& w = TheWorld();
    auto it = w.ports.find(comName);
    if (it == w.ports.end()) {
        if (w.spare.empty()) return w.ports.emplace(comName, FakePort{}).first->second;
        // Spare entries were emptied when Reset took them.
        World::Ports::node_type node = std::move(w.spare.back());
        w.spare.pop_back();
        node.key() = comName;
        return w.ports.insert(std::move(node)).position->second;
    }
    EmptyPort(it->second);
    return it->second;
}

namespace {

// Puts arriving bytes into the queue. A bounded queue (BoundQueue) keeps
// what fits in its SetupComm size and drops the rest, raising CE_RXOVER as
// a Windows driver does.
template <typename It>
void Arrive(FakePort& port, It first, It last) {
    const size_t n = static_cast<size_t>(last - first);
    size_t fits = n;
    if (port.boundedQueue) {
        const size_t cap = port.record.inQueueSize;
        fits = port.queue.size() >= cap ? 0 : std::min(n, cap - port.queue.size());
    }
    port.queue.Append(first, first + static_cast<std::ptrdiff_t>(fits));
    if (fits < n) {
        port.dropped += n - fits;
        port.pendingErrors |= port::kCeRxOver;
    }
}

bool Due(uint32_t atMs, uint32_t now) { return static_cast<int32_t>(now - atMs) >= 0; }

// How many bytes of a stream have arrived by `now` (chunk k arrives at
// startMs + k * periodMs).
size_t StreamedBy(const StreamSource& st, uint32_t now) {
    if (!Due(st.startMs, now) || st.chunk == 0) return 0;
    const double elapsed = static_cast<double>(static_cast<uint32_t>(now - st.startMs));
    const double chunks = st.periodMs > 0 ? std::floor(elapsed / st.periodMs) + 1 : 1e18;
    return static_cast<size_t>(std::min<double>(static_cast<double>(st.bytes.size()), chunks * st.chunk));
}

}  // namespace

size_t QueuedBy(const FakePort& port, uint32_t t) {
    size_t n = port.queue.size();
    for (const Scheduled& s : port.scheduled)
        if (Due(s.atMs, t)) n += s.bytes.size();
    for (const StreamSource& st : port.streams) {
        const size_t by = StreamedBy(st, t);
        if (by > st.delivered) n += by - st.delivered;
    }
    if (port.boundedQueue) n = std::min<size_t>(n, std::max<size_t>(port.queue.size(), port.record.inQueueSize));
    return n;
}

void Deliver(FakePort& port, uint32_t now) {
    // One-shot schedules, in the order they were given.
    auto due = [now](const Scheduled& s) { return Due(s.atMs, now); };
    for (const Scheduled& s : port.scheduled)
        if (due(s)) Arrive(port, s.bytes.begin(), s.bytes.end());
    port.scheduled.erase(std::remove_if(port.scheduled.begin(), port.scheduled.end(), due), port.scheduled.end());

    for (StreamSource& st : port.streams) {
        const size_t target = StreamedBy(st, now);
        if (target > st.delivered) {
            Arrive(port, st.bytes.begin() + static_cast<std::ptrdiff_t>(st.delivered),
                   st.bytes.begin() + static_cast<std::ptrdiff_t>(target));
            st.delivered = target;
        }
    }
}

port::LineState DefaultLineState() {
    port::LineState s{};
    s.dcbLength = port::kDcbLength;
    s.baudRate = 9600;
    s.byteSize = 8;
    s.parity = 0;
    s.stopBits = 0;
    s.fBinary = true;
    s.fDtrControl = port::kDtrControlEnable;
    s.fRtsControl = port::kRtsControlEnable;
    s.xonLim = 2048;
    s.xoffLim = 512;
    s.xonChar = port::kXonChar;
    s.xoffChar = port::kXoffChar;
    return s;
}

}  // namespace fake
}  // namespace platform
