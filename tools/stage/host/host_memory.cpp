#include "stage/host/host_memory.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stage {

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
    size_t kept = 0;
    void* p = cache_ ? cache_->Take(owner_, b.capacity, &kept) : nullptr;
    if (p) b.capacity = static_cast<uint32_t>(kept);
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
