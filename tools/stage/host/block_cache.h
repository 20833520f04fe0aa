// Freed heap blocks kept for reuse, so that a host that frees and makes
// large blocks over and over (a fuzz target makes a host per input and
// lists of 70,000 items per call) writes into pages it has already faulted
// in instead of fresh mappings each time.
//
// A kept block's bytes are poisoned for AddressSanitizer, so a use after
// free still reports (as a use after poison). A block is handed out only
// for a request of at least half its capacity, and never back to the owner
// that freed it (owner 0 names nobody: its blocks go to anyone), so a host
// can keep every freed block out of its own reach for its whole life. With
// Unpoison::kAsked exactly the bytes asked for are unpoisoned and the rest
// stays poisoned (a read past the request reports); with kWhole the taker
// uses the whole capacity. At most maxBytes are kept, blocks of minBlock to
// maxBlock bytes only; the oldest are freed first; the destructor frees
// every kept block. Blocks come from and go back to malloc / free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define NYX_STAGE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NYX_STAGE_ASAN 1
#endif
#endif

namespace stage {

class BlockCache {
public:
    enum class Unpoison { kAsked, kWhole };

    BlockCache(uint64_t maxBytes, size_t minBlock, size_t maxBlock)
        : maxBytes_(maxBytes), minBlock_(minBlock), maxBlock_(maxBlock) {}
    ~BlockCache() { Clear(); }
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // A number naming one owner among those that use the cache (never 0).
    uint64_t NewOwner() { return ++owners_; }
    // The smallest kept block for `bytes` that `owner` did not free, and its
    // capacity in *capacity; null when none fits.
    void* Take(uint64_t owner, size_t bytes, size_t* capacity, Unpoison unpoison = Unpoison::kAsked);
    // Keeps `block` of `capacity` bytes freed by `owner`; false (nothing
    // kept, the caller frees it) for a block outside minBlock .. maxBlock or
    // when there is no room for the entry.
    bool Keep(uint64_t owner, void* block, size_t capacity);
    // Frees every kept block.
    void Clear();
    size_t Blocks() const { return kept_.size(); }
    uint64_t Bytes() const { return bytes_; }

private:
    struct Kept {
        void* block;
        size_t capacity;
        uint64_t owner;
    };
    uint64_t maxBytes_;
    size_t minBlock_;
    size_t maxBlock_;
    uint64_t owners_ = 0;
    uint64_t bytes_ = 0;
    std::vector<Kept> kept_;  // oldest first
};

}  // namespace stage
