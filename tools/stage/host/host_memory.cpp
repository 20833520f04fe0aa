#include "stage/host/host_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stage {

HostMemory::~HostMemory() { FreeAll(); }

nyx::HostCode NYX_STDCALL HostMemory::QueryInterface(const nyx::Guid* iid, void** out) {
    if (out) *out = nullptr;
    return nyx::kErrNoInterface;
}

void* HostMemory::Take(uint32_t bytes) {
    ++allocations_;
    if (failAt_ != 0 && allocations_ == failAt_) return nullptr;
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) return nullptr;
    if (fill_ >= 0) std::memset(p, fill_, bytes);
    try {
        live_[p] = bytes;
        freed_.erase(p);
    } catch (...) {
        std::free(p);
        return nullptr;
    }
    return p;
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
    live_.erase(it);
    try {
        freed_.insert(block);
    } catch (...) {
    }
    std::free(block);
}

bool HostMemory::BlockSize(const void* p, uint32_t* size) const {
    auto it = live_.find(const_cast<void*>(p));
    if (it == live_.end()) return false;
    *size = it->second;
    return true;
}

uint64_t HostMemory::LiveBytes() const {
    uint64_t n = 0;
    for (const auto& b : live_) n += b.second;
    return n;
}

void HostMemory::FreeAll() {
    for (auto& b : live_) std::free(b.first);
    live_.clear();
}

}  // namespace stage
