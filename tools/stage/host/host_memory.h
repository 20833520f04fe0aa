// The host allocator: real heap blocks, each tracked with its size, so that
// a plug-in's leaks, double frees and frees of foreign pointers are found.
//
// Every allocation of host memory goes through Take (the plug-in's Alloc
// calls, the class table and the instance memory the host makes), and all
// are counted from 1 over the whole run; SetFailAt(n) makes allocation n
// return null (the out-of-memory paths). Alloc(0) returns a distinct block.
//
// Hooks for tests (off in the stage): SetFill(byte) fills every new block
// with that byte, so that a caller relying on zeroed memory shows; BadFrees
// counts the frees of blocks that are not live (each is also reported);
// SetBlockCache(cache) keeps freed blocks for later hosts (see BlockCache).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "nyx/host.h"
#include "stage/host/block_cache.h"
#include "stage/host/diagnostics.h"

namespace stage {

class HostMemory : public nyx::HostAllocator {
public:
    explicit HostMemory(Diagnostics* diag) : diag_(diag) {}
    ~HostMemory();

    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override;
    uint32_t NYX_STDCALL AddRef() override { return 1; }
    uint32_t NYX_STDCALL Release() override { return 1; }
    void* NYX_STDCALL Alloc(uint32_t bytes) override { return Take(bytes); }
    void NYX_STDCALL Free(void* block) override { Give(block, "Free"); }

    void* Take(uint32_t bytes);
    // Frees a tracked block; `who` names the caller in a misuse report.
    void Give(void* block, const char* who);
    // Size of a live block that starts at p (false when p is not one).
    bool BlockSize(const void* p, uint32_t* size) const;

    void SetFailAt(uint64_t n) { failAt_ = n; }
    void SetFill(int byte) { fill_ = byte; }  // -1: no fill
    // Frees go to `cache` (null: to the C library) from now on; the cache
    // must outlive this object.
    void SetBlockCache(BlockCache* cache);
    size_t BadFrees() const { return badFrees_; }
    uint64_t Allocations() const { return allocations_; }
    size_t LiveBlocks() const { return live_.size(); }
    uint64_t LiveBytes() const;
    // Frees every live block (after the leak report at exit).
    void FreeAll();

private:
    // Frees a block: into the cache when one is set and keeps it.
    void Release(void* block, uint32_t capacity);
    struct Block {
        uint32_t bytes;     // as asked for
        uint32_t capacity;  // as allocated (a cached block may be larger)
    };
    Diagnostics* diag_;
    std::unordered_map<void*, Block> live_;
    std::unordered_set<void*> freed_;  // freed and not handed out again
    uint64_t allocations_ = 0;
    uint64_t failAt_ = 0;
    int fill_ = -1;
    size_t badFrees_ = 0;
    BlockCache* cache_ = nullptr;
    uint64_t owner_ = 0;  // this object's number in cache_
};

}  // namespace stage
