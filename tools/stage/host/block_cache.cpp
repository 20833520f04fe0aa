#include "stage/host/block_cache.h"

#include <cstdlib>

#if defined(NYX_STAGE_ASAN)
#include <sanitizer/asan_interface.h>
#define NYX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define NYX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define NYX_POISON(p, n) ((void)(p), (void)(n))
#define NYX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace stage {

void* BlockCache::Take(uint64_t owner, size_t bytes, size_t* capacity, Unpoison unpoison) {
    // Kept blocks hold minBlock_ to maxBlock_ bytes and serve requests of at
    // least half their capacity: outside that, nothing fits (most requests
    // are small ones, which then skip the search).
    if (bytes > maxBlock_ || bytes < minBlock_ / 2 || kept_.empty()) return nullptr;
    size_t best = kept_.size();
    for (size_t i = 0; i < kept_.size(); ++i) {
        const Kept& k = kept_[i];
        if ((owner != 0 && k.owner == owner) || k.capacity < bytes || k.capacity / 2 > bytes) continue;
        if (best == kept_.size() || k.capacity < kept_[best].capacity) best = i;
    }
    if (best == kept_.size()) return nullptr;
    const Kept k = kept_[best];
    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
    bytes_ -= k.capacity;
    NYX_UNPOISON(k.block, unpoison == Unpoison::kWhole ? k.capacity : bytes);
    *capacity = k.capacity;
    return k.block;
}

bool BlockCache::Keep(uint64_t owner, void* block, size_t capacity) {
    if (!block || capacity < minBlock_ || capacity > maxBlock_ || capacity > maxBytes_) return false;
    try {
        kept_.reserve(kept_.size() + 1);
    } catch (...) {
        return false;
    }
    while (bytes_ + capacity > maxBytes_) {
        NYX_UNPOISON(kept_.front().block, kept_.front().capacity);
        std::free(kept_.front().block);
        bytes_ -= kept_.front().capacity;
        kept_.erase(kept_.begin());
    }
    NYX_POISON(block, capacity);
    kept_.push_back({block, capacity, owner});
    bytes_ += capacity;
    return true;
}

void BlockCache::Clear() {
    for (const Kept& k : kept_) {
        NYX_UNPOISON(k.block, k.capacity);
        std::free(k.block);
    }
    kept_.clear();
    bytes_ = 0;
}

}  // namespace stage
