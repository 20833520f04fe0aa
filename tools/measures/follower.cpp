// CaptureFollower: a capture file read as it grows (measures.h). The file
// is opened through the platform's regular-file calls: read-only, sharing
// reading, writing and deleting with the recorder on Windows, and a
// folder, FIFO or device of that name is refused without blocking.
#include <algorithm>

#include "measures/measures.h"
#include "platform/files.h"

namespace measures {
namespace {

constexpr size_t kCheckBytes = 256;  // bytes compared at the start and before the end
constexpr uint32_t kChunk = 1u << 16;

// Up to n bytes at `at` (fewer at the end of the file or on a read error).
std::string ReadAt(platform::files::File* f, uint64_t at, size_t n) {
    std::string s(n, '\0');
    size_t got = 0;
    if (platform::files::SeekFile(f, at)) {
        while (got < n) {
            const int32_t r = platform::files::ReadFileBytes(f, &s[got], static_cast<uint32_t>(n - got));
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
    }
    s.resize(got);
    return s;
}

}  // namespace

CaptureFollower::CaptureFollower(std::string path, Edition edition) : path_(std::move(path)), session_(edition) {}

PollResult CaptureFollower::Poll() {
    PollResult r;
    r.firstNewSecond = session_.Seconds().size();
    platform::files::File* f = platform::files::OpenRegularFile(path_.c_str(), platform::files::FileMode::kRead);
    if (!f) return r;
    r.exists = true;
    uint64_t length = 0;
    const bool haveLength = platform::files::FileLength(f, &length);
    if (offset_ > 0 && haveLength) {
        // A recording restarted with flag 1 ends with its first block in
        // place of the file's contents: the file is shorter than what was
        // read, or its first bytes or those before the read position are
        // others. (The restart appends that block first and only then
        // writes it over the start and cuts the file, so that a full disk
        // cannot cost the earlier recording: a look in between sees one
        // more second of the old session, and the next look the restart.)
        const bool same = length >= offset_ && ReadAt(f, 0, head_.size()) == head_ &&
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
    std::string chunk(kChunk, '\0');
    if (haveLength && length > offset_ && platform::files::SeekFile(f, offset_)) {
        for (;;) {
            const int32_t got = platform::files::ReadFileBytes(f, &chunk[0], kChunk);
            if (got <= 0) break;  // the end, or a read error: the next poll goes on from here
            const size_t n = static_cast<size_t>(got);
            if (head_.size() < kCheckBytes) head_.append(chunk, 0, std::min(kCheckBytes - head_.size(), n));
            tail_.append(chunk, 0, n);
            if (tail_.size() > kCheckBytes) tail_.erase(0, tail_.size() - kCheckBytes);
            session_.Feed(chunk.data(), n);
            offset_ += n;
            r.newBytes += n;
        }
    }
    platform::files::CloseFile(f);
    return r;
}

}  // namespace measures
