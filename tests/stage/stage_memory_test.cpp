// The block cache (tools/stage/host/block_cache.h) behind the host
// allocator and the stage's list blocks: a
// freed block is handed to a later host only, filled as a new block, with
// exactly the bytes asked for usable; while kept it is poisoned, so that a
// use after free still reports under AddressSanitizer; the cache frees
// what it keeps when cleared or destroyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "stage/host/block_cache.h"  // NYX_STAGE_ASAN
#include "stage/host/diagnostics.h"
#include "stage/host/host_memory.h"

#if defined(NYX_STAGE_ASAN)
#include <sanitizer/asan_interface.h>
// The sanitizer runtime's own query (its header comes with clang only):
// whether p is a block the sanitizer's allocator has handed out and not
// taken back.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#endif

namespace stage {
namespace {

bool AllBytes(const void* p, size_t n, uint8_t byte) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != byte) return false;
    return true;
}

TEST(BlockCache, AFreedBlockGoesToALaterHostFilledAsNew) {
    Diagnostics diag;
    BlockCache cache(1u << 20, 4096, 1u << 20);
    void* first = nullptr;
    {
        HostMemory a(&diag);
        a.SetFill(0xCD);
        a.SetBlockCache(&cache);
        first = a.Alloc(8192);
        ASSERT_NE(first, nullptr);
        std::memset(first, 0x11, 8192);
        a.Free(first);
        EXPECT_EQ(cache.Blocks(), 1u);
        // Never again to the host that freed it: a stale pointer of its own
        // still points at a freed (poisoned) block.
        void* again = a.Alloc(8192);
        EXPECT_NE(again, first);
        a.Free(again);
        EXPECT_EQ(a.BadFrees(), 0u);
    }
    HostMemory b(&diag);
    b.SetFill(0xCD);
    b.SetBlockCache(&cache);
    void* reused = b.Alloc(8000);
    EXPECT_EQ(reused, first);
    EXPECT_TRUE(AllBytes(reused, 8000, 0xCD));  // the old bytes do not show
    uint32_t size = 0;
    ASSERT_TRUE(b.BlockSize(reused, &size));
    EXPECT_EQ(size, 8000u);  // the size asked for, not the block's capacity
    EXPECT_EQ(b.LiveBlocks(), 1u);
    b.Free(reused);
    b.Free(reused);  // a double free is still one
    EXPECT_EQ(b.BadFrees(), 1u);
}

TEST(BlockCache, WhichBlocksAreKeptAndWhichRequestsTheyServe) {
    struct Case {
        uint32_t freed, asked;
        bool kept, reused;
    } const cases[] = {
        {8192, 8192, true, true},    {8192, 4096, true, true},  {8192, 4095, true, false},
        {8192, 8193, true, false},   {65536, 40000, true, true},
        {4096, 4096, true, true},    {4095, 4095, false, false},  // under the smallest kept block
        {2u << 20, 2u << 20, false, false},                       // over the cache's bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.freed) + " freed, " + std::to_string(c.asked) + " asked");
        Diagnostics diag;
        BlockCache cache(1u << 20, 4096, 1u << 20);
        HostMemory a(&diag), b(&diag);
        a.SetBlockCache(&cache);
        b.SetBlockCache(&cache);
        void* block = a.Alloc(c.freed);
        a.Free(block);
        EXPECT_EQ(cache.Blocks(), c.kept ? 1u : 0u);
        void* got = b.Alloc(c.asked);
        // Taken from the cache, not a block the C library handed out again.
        EXPECT_EQ(got == block && cache.Blocks() == 0 && c.kept, c.reused);
        b.Free(got);
    }
}

TEST(BlockCache, KeepsAtMostItsBytesOldestFreedFirstAndClears) {
    Diagnostics diag;
    BlockCache cache(3 * 8192, 4096, 3 * 8192);
    HostMemory a(&diag);
    a.SetBlockCache(&cache);
    void* blocks[4];
    for (void*& p : blocks) p = a.Alloc(8192);
    for (void* p : blocks) a.Free(p);
    EXPECT_EQ(cache.Blocks(), 3u);
    EXPECT_EQ(cache.Bytes(), 3u * 8192);
    // Too large to keep at all: freed at once.
    a.Free(a.Alloc(4 * 8192));
    EXPECT_EQ(cache.Blocks(), 3u);
    HostMemory b(&diag);
    b.SetBlockCache(&cache);
    void* got[3];
    for (void*& p : got) p = b.Alloc(8192);
    // blocks[0], the first freed, went when the fourth came.
    for (void* p : got) EXPECT_NE(p, blocks[0]);
    EXPECT_TRUE((got[0] == blocks[1] || got[0] == blocks[2] || got[0] == blocks[3]));
    EXPECT_EQ(cache.Blocks(), 0u);
    for (void* p : got) b.Free(p);
    EXPECT_EQ(cache.Blocks(), 3u);
    cache.Clear();
    EXPECT_EQ(cache.Blocks(), 0u);
    EXPECT_EQ(cache.Bytes(), 0u);
}

// The stage's list blocks use the cache directly: owner 0 names nobody, so
// a block it freed goes to the next taker, itself included, and a taker
// asking for the whole capacity may use all of it; blocks over maxBlock are
// never kept.
TEST(BlockCache, OwnerZeroBlocksGoToAnyTakerWholeOnRequest) {
    BlockCache cache(1u << 20, 4096, 65536);
    void* block = std::malloc(65536);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(cache.Keep(0, block, 65536));
    void* big = std::malloc(65537);
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(cache.Keep(0, big, 65537));  // over maxBlock: the caller frees it
    std::free(big);
    size_t capacity = 0;
    EXPECT_EQ(cache.Take(0, 32767, &capacity), nullptr);  // under half the capacity
    void* got = cache.Take(0, 40000, &capacity, BlockCache::Unpoison::kWhole);
    ASSERT_EQ(got, block);
    EXPECT_EQ(capacity, 65536u);
#if defined(NYX_STAGE_ASAN)
    EXPECT_EQ(__asan_region_is_poisoned(got, 65536), nullptr);
#endif
    std::memset(got, 1, 65536);
    EXPECT_TRUE(cache.Keep(0, got, 65536));
    const uint64_t owner = cache.NewOwner();
    EXPECT_NE(owner, 0u);
    EXPECT_EQ(cache.Take(owner, 65536, &capacity), got);  // freed by nobody: anyone takes it
    std::free(got);
}

#if defined(NYX_STAGE_ASAN)
TEST(BlockCache, KeptBlocksArePoisonedAndTheRestOfAReusedOneToo) {
    Diagnostics diag;
    void* block = nullptr;
    {
        BlockCache cache(1u << 20, 4096, 1u << 20);
        HostMemory a(&diag), b(&diag);
        a.SetBlockCache(&cache);
        b.SetBlockCache(&cache);
        block = a.Alloc(8192);
        auto* bytes = static_cast<volatile char*>(block);
        a.Free(block);
        for (size_t at : {size_t{0}, size_t{4095}, size_t{8191}})
            EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(block) + at)) << at;
        EXPECT_DEATH(bytes[100] = 1, "use-after-poison");
        void* got = b.Alloc(5000);
        ASSERT_EQ(got, block);
        EXPECT_EQ(__asan_region_is_poisoned(got, 5000), nullptr);
        EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(got) + 5000));
        EXPECT_DEATH(bytes[5000] = 1, "use-after-poison");
        b.Free(got);
        EXPECT_TRUE(__sanitizer_get_ownership(block));  // kept, not freed
    }
    // The cache's destructor gave the block back to the C library.
    EXPECT_FALSE(__sanitizer_get_ownership(block));
}
#endif

}  // namespace
}  // namespace stage
