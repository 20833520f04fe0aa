#include "stage/host/host_memory.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NYX_HOST_MEMORY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(NYX_HOST_MEMORY_ASAN)
#include <sanitizer/asan_interface.h>
#define NYX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define NYX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define NYX_POISON(p, n) ((void)(p), (void)(n))
#define NYX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace stage {

void* BlockCache::Take(uint64_t owner, uint32_t bytes, uint32_t* capacity) {
    size_t best = kept_.size();
    for (size_t i = 0; i < kept_.size(); ++i) {
        const Kept& k = kept_[i];
        if (k.owner == owner || k.capacity < bytes || k.capacity / 2 > bytes) continue;
        if (best == kept_.size() || k.capacity < kept_[best].capacity) best = i;
    }
    if (best == kept_.size()) return nullptr;
    const Kept k = kept_[best];
    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
    bytes_ -= k.capacity;
    NYX_UNPOISON(k.block, bytes);
    *capacity = k.capacity;
    return k.block;
}

bool BlockCache::Keep(uint64_t owner, void* block, uint32_t capacity) {
    if (capacity < minBlock_ || capacity > maxBytes_) return false;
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

HostMemory::~HostMemory() { FreeAll(); }

nyx::HostCode NYX_STDCALL HostMemory::QueryInterface(const nyx::Guid* iid, void** out) {
    if (out) *out = nullptr;
    return nyx::kErrNoInterface;
}

void HostMemory::SetBlockCache(BlockCache* cache) {
    cache_ = cache;
    owner_ = cache ? cache->NewOwner() : 0;
}

void* HostMemory::Take(uint32_t bytes) {
    ++allocations_;
    if (failAt_ != 0 && allocations_ == failAt_) return nullptr;
    Block b = {bytes, bytes ? bytes : 1};
    void* p = cache_ ? cache_->Take(owner_, b.capacity, &b.capacity) : nullptr;
    if (!p) p = std::malloc(b.capacity);
    if (!p) return nullptr;
    if (fill_ >= 0) std::memset(p, fill_, bytes);
    try {
        live_[p] = b;
        freed_.erase(p);
    } catch (...) {
        Release(p, b.capacity);
        return nullptr;
    }
    return p;
}

void HostMemory::Release(void* block, uint32_t capacity) {
    if (!cache_ || !cache_->Keep(owner_, block, capacity)) std::free(block);
}

void HostMemory::Give(void* block, const char* who) {
    if (!block) return;
    auto it = live_.find(block);
    if (it == live_.end()) {
        ++badFrees_;
        char buf[96];
        bool twice = freed_.count(block) != 0;
        std::snprintf(buf, sizeof buf, "%s of %s block %p", who, twice ? "an already freed" : "an unknown", block);
        diag_->Report(buf);
        return;
    }
    const uint32_t capacity = it->second.capacity;
    live_.erase(it);
    try {
        freed_.insert(block);
    } catch (...) {
    }
    Release(block, capacity);
}

bool HostMemory::BlockSize(const void* p, uint32_t* size) const {
    auto it = live_.find(const_cast<void*>(p));
    if (it == live_.end()) return false;
    *size = it->second.bytes;
    return true;
}

uint64_t HostMemory::LiveBytes() const {
    uint64_t n = 0;
    for (const auto& b : live_) n += b.second.bytes;
    return n;
}

void HostMemory::FreeAll() {
    for (auto& b : live_) std::free(b.first);
    live_.clear();
}

}  // namespace stage
