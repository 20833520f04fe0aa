// Item blocks: realloc natively (with a small cache of freed blocks),
// reserved and committed address space for large blocks on Windows
// (fast_paths.h).
#include "stage/host/fast_paths.h"

#include "stage/host/block_cache.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdlib>
#include <cstring>

namespace stage {

#if defined(_WIN32)
namespace {

// Item blocks from kLargeItemBlock on are regions of reserved address space
// with a header in front: growing commits more of the region and copies
// nothing. A region reserves four times what it was made for (at least
// 16 MB); a list that outgrows it moves once into a region four times as
// large.
const size_t kMinReserve = size_t(16) << 20;
const size_t kGranule = size_t(64) << 10;
const size_t kHeader = 16;  // keeps the items 16-byte aligned

struct LargeHeader {
    size_t reserved;   // bytes of the region, header included
    size_t committed;  // bytes committed from its start
};

size_t RoundUp(size_t n, size_t step) { return (n + step - 1) / step * step; }

LargeHeader* HeaderOf(void* block) { return reinterpret_cast<LargeHeader*>(static_cast<char*>(block) - kHeader); }

bool CommitLarge(LargeHeader* h, size_t bytes) {
    if (bytes > h->reserved - kHeader) return false;
    const size_t need = RoundUp(bytes + kHeader, kGranule) < h->reserved ? RoundUp(bytes + kHeader, kGranule)
                                                                           : h->reserved;
    if (need <= h->committed) return true;
    char* base = reinterpret_cast<char*>(h);
    if (!VirtualAlloc(base + h->committed, need - h->committed, MEM_COMMIT, PAGE_READWRITE)) return false;
    h->committed = need;
    return true;
}

void* NewLarge(size_t bytes) {
    if (bytes > (SIZE_MAX - kHeader) / 4 - kGranule) return nullptr;
    size_t reserve = RoundUp(bytes * 4 + kHeader, kGranule);
    if (reserve < kMinReserve) reserve = kMinReserve;
    void* base = VirtualAlloc(nullptr, reserve, MEM_RESERVE, PAGE_NOACCESS);
    if (!base) {  // short of address space: just what is asked for
        reserve = RoundUp(bytes + kHeader, kGranule);
        base = VirtualAlloc(nullptr, reserve, MEM_RESERVE, PAGE_NOACCESS);
        if (!base) return nullptr;
    }
    if (!VirtualAlloc(base, kGranule, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    LargeHeader* h = static_cast<LargeHeader*>(base);
    h->reserved = reserve;
    h->committed = kGranule;
    if (!CommitLarge(h, bytes)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    return static_cast<char*>(base) + kHeader;
}

}  // namespace

void* ResizeItemBlock(void* block, size_t oldBytes, size_t newBytes, size_t* granted) {
    if (granted) *granted = newBytes;
    if (newBytes < kLargeItemBlock) return std::realloc(block, newBytes);
    if (block && oldBytes >= kLargeItemBlock && CommitLarge(HeaderOf(block), newBytes)) return block;
    void* fresh = NewLarge(newBytes);
    if (!fresh) return nullptr;
    if (block) {
        std::memcpy(fresh, block, oldBytes);
        FreeItemBlock(block, oldBytes);
    }
    return fresh;
}

void FreeItemBlock(void* block, size_t bytes) {
    if (!block) return;
    if (bytes >= kLargeItemBlock) VirtualFree(HeaderOf(block), 0, MEM_RELEASE);
    else std::free(block);
}

#else

namespace {

// Freed blocks of kCachedMin .. kCachedMax bytes are kept (at most
// kCached * kCachedMax bytes of them, per thread, in a BlockCache) for the
// next block that fits: a host that builds and frees a list of 70,000
// items per call (the fuzz targets' argument lists, the plug-in's results)
// then writes into pages it has already faulted in, instead of fresh ones
// each time. While kept, a block is poisoned for AddressSanitizer, so a use
// of a freed list's items is still reported (as a use after poison).
constexpr size_t kCachedMin = size_t(64) << 10;
constexpr size_t kCachedMax = size_t(4) << 20;
constexpr int kCached = 2;
// A block that grows moves into a kept one only where realloc copies
// anyway (AddressSanitizer's does); the C library's grows in place or
// remaps large blocks, which costs less than copying into a kept block.
#if defined(NYX_STAGE_ASAN)
constexpr bool kGrowIntoKept = true;
#else
constexpr bool kGrowIntoKept = false;
#endif

thread_local BlockCache cache(kCached * kCachedMax, kCachedMin, kCachedMax);

}  // namespace

void* ResizeItemBlock(void* block, size_t oldBytes, size_t newBytes, size_t* granted) {
    size_t size = newBytes;
    void* b = nullptr;
    if ((!block || kGrowIntoKept) && newBytes >= kCachedMin && newBytes <= kCachedMax &&
        (b = cache.Take(0, newBytes, &size, BlockCache::Unpoison::kWhole)) != nullptr) {
        if (block) {
            std::memcpy(b, block, oldBytes);
            FreeItemBlock(block, oldBytes);
        }
    } else {
        b = std::realloc(block, newBytes);
    }
    if (b && granted) *granted = size;
    return b;
}

void FreeItemBlock(void* block, size_t bytes) {
    if (block && cache.Keep(0, block, bytes)) return;  // Keep refuses sizes outside the cache's range
    std::free(block);
}

#endif

}  // namespace stage
