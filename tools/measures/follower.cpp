// CaptureFollower: a capture file read as it grows (measures.h).
#include <fstream>

#include "measures/measures.h"

namespace measures {
namespace {

constexpr size_t kCheckBytes = 256;  // bytes compared at the start and before the end
constexpr size_t kChunk = 1 << 16;

// Reads `n` bytes at `at`; fewer when the file ends before.
std::string ReadAt(std::ifstream& f, uint64_t at, size_t n) {
    std::string s(n, '\0');
    f.clear();
    f.seekg(static_cast<std::streamoff>(at));
    f.read(&s[0], static_cast<std::streamsize>(n));
    s.resize(static_cast<size_t>(f.gcount()));
    return s;
}

}  // namespace

CaptureFollower::CaptureFollower(std::string path, Edition edition) : path_(std::move(path)), session_(edition) {}

PollResult CaptureFollower::Poll() {
    PollResult r;
    r.firstNewSecond = session_.Seconds().size();
    std::ifstream f(path_, std::ios::binary);
    if (!f) return r;
    r.exists = true;
    if (offset_ > 0) {
        // A recording restarted with flag 1 truncates the file and writes
        // its first block: the file is shorter than what was read, or its
        // first bytes or those before the read position are others.
        const bool same = ReadAt(f, 0, head_.size()) == head_ &&
                          ReadAt(f, offset_ - tail_.size(), tail_.size()) == tail_;
        if (!same) {
            session_.Restart();
            offset_ = 0;
            head_.clear();
            tail_.clear();
            r.restarted = true;
            r.firstNewSecond = 0;
        }
    }
    f.clear();
    f.seekg(static_cast<std::streamoff>(offset_));
    std::string chunk(kChunk, '\0');
    for (;;) {
        f.read(&chunk[0], static_cast<std::streamsize>(kChunk));
        const size_t n = static_cast<size_t>(f.gcount());
        if (n == 0) break;
        if (head_.size() < kCheckBytes) head_.append(chunk, 0, std::min(kCheckBytes - head_.size(), n));
        if (n >= kCheckBytes) {
            tail_.assign(chunk, n - kCheckBytes, kCheckBytes);
        } else {
            tail_.append(chunk, 0, n);
            if (tail_.size() > kCheckBytes) tail_.erase(0, tail_.size() - kCheckBytes);
        }
        session_.Feed(chunk.data(), n);
        offset_ += n;
        r.newBytes += n;
        if (n < kChunk) break;
    }
    return r;
}

}  // namespace measures
