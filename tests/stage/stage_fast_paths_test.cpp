// The value model's fast paths (tools/stage/host/fast_paths.h) and the
// number paths of the value table built on them: handles in machine
// words, a Float's word read back, item blocks that grow, and the
// all-or-nothing rule of every fast path (false leaves everything as it
// was, for the full path to take over).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "stage/host/block_cache.h"  // NYX_STAGE_ASAN
#include "stage/host/fast_paths.h"
#include "stage/host/value.h"
#include "stage/host/value_table.h"

#if defined(NYX_STAGE_ASAN)
// A request no system can grant must come back null here too, as it does
// from the C library's own allocator.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace stage {
namespace {

const nyx::Value kVoid = {0, {0, 0, 0}};

bool SameBytes(const nyx::Value& a, const nyx::Value& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(HandleKey, WritesWhatItLoadsAndMatchesOnlyItsOwnHandle) {
    struct Case {
        uint32_t kind, slot, generation;
    } cases[] = {{1, 1, 1}, {2, 64, 7}, {5, 0x40000000u, 0xFFFFFFFFu}, {7, 0xFFFFFFFFu, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        nyx::Value h = {0xA5A5A5A5u, {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u}};
        HandleKey::Write(&h, c.kind, c.slot, c.generation);
        const nyx::Value want = {c.kind, {c.slot, c.generation, 0}};
        EXPECT_TRUE(SameBytes(h, want)) << c.kind << " " << c.slot << " " << c.generation;
        HandleKey key;
        key.Set(c.kind, c.slot, c.generation);
        const HandleKey loaded = HandleKey::Load(&h);
        EXPECT_TRUE(key.Same(loaded));
        EXPECT_EQ(loaded.Kind(), c.kind);
        EXPECT_EQ(loaded.Slot(), c.slot);
        EXPECT_EQ(loaded.Generation(), c.generation);
        // A change of any bit of any of the four words is another handle
        // (the last word included, which no handle of the table sets).
        for (int word = 0; word < 4; ++word) {
            for (int bit : {0, 13, 31}) {
                nyx::Value other = h;
                uint32_t* w = word == 0 ? &other.kind : &other.word[word - 1];
                *w ^= 1u << bit;
                EXPECT_FALSE(key.Same(HandleKey::Load(&other))) << "word " << word << " bit " << bit;
            }
        }
        // The loaded key is a copy: overwriting the handle (its release
        // writes VOID into it) leaves the key as it was.
        HandleKey::Write(&h, 0, 0, 0);
        EXPECT_TRUE(SameBytes(h, kVoid));
        EXPECT_TRUE(key.Same(loaded));
        // A key renewed in its slot (the slot word set once before) is the
        // key Set makes, and is checked against handles of that slot with
        // SameAtSlot just as Same checks it.
        HandleKey renewed;
        renewed.Set(0, c.slot, 0);
        renewed.Renew(c.kind, c.slot, c.generation);
        EXPECT_TRUE(renewed.Same(key));
        EXPECT_TRUE(renewed.SameAtSlot(loaded));
        for (int word : {0, 2, 3}) {
            nyx::Value other = want;
            uint32_t* w = word == 0 ? &other.kind : &other.word[word - 1];
            *w ^= 0x100u;
            EXPECT_FALSE(renewed.SameAtSlot(HandleKey::Load(&other))) << "word " << word;
        }
        // A freed key has kind 0 and no longer matches the handle it gave.
        if (c.kind != 0) {
            HandleKey freed = key;
            freed.Free();
            EXPECT_EQ(freed.Kind(), 0u);
            EXPECT_FALSE(freed.Same(loaded));
        }
    }
}

TEST(DoubleOfWord, ReadsEveryDoubleBackBitForBitFromItsHalves) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.5,
                             1.0 / 3,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             INFINITY,
                             -INFINITY,
                             std::numeric_limits<double>::quiet_NaN()};
    for (double x : values) {
        uint64_t word = LValue::FloatWord(x);
        // Written as the services write a number on i686: two 4-byte halves.
        uint64_t stored = 0;
        uint32_t half[2];
        std::memcpy(half, &word, sizeof half);
        std::memcpy(&stored, &half[0], sizeof half[0]);
        std::memcpy(reinterpret_cast<unsigned char*>(&stored) + sizeof half[0], &half[1], sizeof half[1]);
        const double back = DoubleOfWord(&stored);
        EXPECT_EQ(std::memcmp(&back, &x, sizeof x), 0) << x;
    }
    // A NaN's payload survives as well.
    const uint64_t payload = 0x7FF8000012345678ull;
    const double nan = DoubleOfWord(&payload);
    EXPECT_EQ(std::memcmp(&nan, &payload, sizeof nan), 0);
}

unsigned char Pattern(size_t k) { return static_cast<unsigned char>(k * 7 + k / 4096); }

TEST(ItemBlocks, KeepTheirBytesAcrossEveryGrowth) {
    // Small blocks, the step to a large one, growth inside its reservation
    // and the move out of it (on Windows the last three are reserved and
    // committed address space; natively all is realloc).
    const size_t sizes[] = {64,
                            4000,
                            kLargeItemBlock - 16,
                            kLargeItemBlock + 16,
                            size_t(9) << 20,
                            size_t(17) << 20,
                            size_t(70) << 20};
    unsigned char* block = nullptr;
    size_t have = 0;
    for (size_t want : sizes) {
        void* grown = ResizeItemBlock(block, have, want);
        ASSERT_NE(grown, nullptr) << want;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 8, 0u);
        block = static_cast<unsigned char*>(grown);
        size_t bad = 0;
        for (size_t k = 0; k < have; k += 251)
            if (block[k] != Pattern(k)) ++bad;
        if (have > 0 && block[have - 1] != 1) ++bad;
        EXPECT_EQ(bad, 0u) << "after growing from " << have << " to " << want;
        for (size_t k = 0; k < want; k += 251) block[k] = Pattern(k);
        block[want - 1] = 1;  // the whole size is writable
        have = want;
    }
    FreeItemBlock(block, have);
    FreeItemBlock(nullptr, 0);  // nothing to free
}

TEST(ItemBlocks, AFailedGrowthLeavesTheBlockAsItWas) {
    // No system grants half the address space: the request fails at once,
    // from a small block, a large one and no block at all.
    const size_t impossible = std::numeric_limits<size_t>::max() / 2;
    EXPECT_EQ(ResizeItemBlock(nullptr, 0, impossible), nullptr);
    for (size_t have : {size_t(4000), kLargeItemBlock + 16}) {
        void* block = ResizeItemBlock(nullptr, 0, have);
        ASSERT_NE(block, nullptr);
        unsigned char* bytes = static_cast<unsigned char*>(block);
        for (size_t k = 0; k < have; ++k) bytes[k] = Pattern(k);
        EXPECT_EQ(ResizeItemBlock(block, have, impossible), nullptr) << have;
        size_t bad = 0;
        for (size_t k = 0; k < have; ++k)
            if (bytes[k] != Pattern(k)) ++bad;
        EXPECT_EQ(bad, 0u) << have;
        // Still the caller's, and still growable.
        void* grown = ResizeItemBlock(block, have, have * 2);
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(static_cast<unsigned char*>(grown)[have - 1], Pattern(have - 1));
        FreeItemBlock(grown, have * 2);
    }
}

#if !defined(_WIN32)
// Natively a freed block of a list-sized range (64 KB .. 4 MB) is kept for
// the next block that fits: the smallest kept one that holds it. While
// kept it is poisoned for AddressSanitizer.
TEST(ItemBlocks, FreedBlocksComeBackForTheNextThatFits) {
    // Fill the keep with small blocks first, whatever earlier tests left.
    const size_t small = size_t(64) << 10, mb = size_t(1) << 20;
    std::vector<void*> smalls;
    for (int k = 0; k < 8; ++k) smalls.push_back(ResizeItemBlock(nullptr, 0, small));
    for (void* b : smalls) FreeItemBlock(b, small);
    size_t granted = 0;
    void* a = ResizeItemBlock(nullptr, 0, mb, &granted);
    EXPECT_EQ(granted, mb) << "a new block is as large as asked";
    void* b = ResizeItemBlock(nullptr, 0, 2 * mb);
    ASSERT_TRUE(a && b);
    FreeItemBlock(a, mb);  // each in place of a smaller kept block
    FreeItemBlock(b, 2 * mb);
    void* c = ResizeItemBlock(nullptr, 0, mb + mb / 2, &granted);
    EXPECT_EQ(c, b) << "the smallest kept block that holds 1.5 MB";
    EXPECT_EQ(granted, 2 * mb) << "granted whole";
    void* d = ResizeItemBlock(nullptr, 0, mb / 2, &granted);
    EXPECT_EQ(d, a);
    EXPECT_EQ(granted, mb);
    unsigned char* bytes = static_cast<unsigned char*>(d);
    for (size_t k = 0; k < mb; ++k) bytes[k] = Pattern(k);  // the whole grant is writable
    // Growing keeps the items. Under AddressSanitizer (whose realloc
    // copies) the block moves into a kept one and the block left is kept;
    // else realloc grows it.
    FreeItemBlock(c, 2 * mb);
    void* grown = ResizeItemBlock(d, mb, mb + 16, &granted);
    ASSERT_NE(grown, nullptr);
    const size_t grownBytes = granted;
    size_t bad = 0;
    for (size_t k = 0; k < mb; ++k)
        if (static_cast<unsigned char*>(grown)[k] != Pattern(k)) ++bad;
    EXPECT_EQ(bad, 0u);
    static_cast<unsigned char*>(grown)[grownBytes - 1] = 1;
#if defined(NYX_STAGE_ASAN)
    EXPECT_EQ(grown, c);
    EXPECT_EQ(grownBytes, 2 * mb);
    EXPECT_EQ(ResizeItemBlock(nullptr, 0, mb, &granted), d) << "the block grown out of was kept";
#else
    EXPECT_EQ(grownBytes, mb + 16);
    d = ResizeItemBlock(nullptr, 0, mb, &granted);
    EXPECT_EQ(d, c) << "the kept block, not the one grown";
    EXPECT_EQ(granted, 2 * mb);
#endif
    const size_t dBytes = granted;
    FreeItemBlock(d, dBytes);
    FreeItemBlock(grown, grownBytes);
    // Larger blocks are neither kept nor given from the keep.
    void* big = ResizeItemBlock(nullptr, 0, 8 * mb, &granted);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(granted, 8 * mb);
    EXPECT_NE(big, d);
    EXPECT_NE(big, grown);
    FreeItemBlock(big, 8 * mb);
    // A new list takes the smallest kept block that holds it, whole, as
    // room for items.
    LValue l = LValue::NewList();
    l.list->items.reserve(mb / sizeof(LValue));
    const bool dFirst = dBytes <= grownBytes;
    EXPECT_EQ(l.list->items.begin(), static_cast<LValue*>(dFirst ? d : grown));
    size_t room = 0;
    while (l.list->items.PushNumberIfRoom(LValue::Int(2))) ++room;
    EXPECT_EQ(room, (dFirst ? dBytes : grownBytes) / sizeof(LValue));
}

#if defined(NYX_STAGE_ASAN)
TEST(ItemBlocksDeathTest, AKeptBlockIsPoisoned) {
    const size_t n = size_t(256) << 10;
    unsigned char* block = static_cast<unsigned char*>(ResizeItemBlock(nullptr, 0, n));
    ASSERT_NE(block, nullptr);
    block[n / 2] = 7;
    FreeItemBlock(block, n);
    EXPECT_DEATH({ volatile unsigned char x = block[n / 2]; (void)x; }, "use-after-poison");
    FreeItemBlock(ResizeItemBlock(nullptr, 0, n), n);
}
#endif
#endif

TEST(ItemBlocks, ListsRefuseWhatCannotBeCountedAndKeepTheirItems) {
    LValue l = LValue::NewList();
    LItems& items = l.list->items;
    for (int k = 0; k < 20; ++k) items.push_back(LValue::Int(k));
    EXPECT_THROW(items.reserve(std::numeric_limits<size_t>::max() / 2), std::bad_alloc);
    ASSERT_EQ(items.size(), 20u);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(items[k].i, k);
}

// Numbers appended in bulk follow the items already there, each with its
// kind and word, from an empty list, a partly full block and a full one.
TEST(ItemBlocks, NumbersAppendedInBulkFollowTheItemsThere) {
    const int32_t ints[] = {0, -1, INT32_MIN, INT32_MAX, 7};
    const double floats[] = {-0.0, 0.5, 1e-310, -std::numeric_limits<double>::infinity()};
    for (size_t before : {size_t{0}, size_t{3}, size_t{16}}) {
        LValue l = LValue::NewList();
        LItems& items = l.list->items;
        for (size_t k = 0; k < before; ++k) items.push_back(LValue::Str("s"));
        items.AppendIntegers(ints, 5);
        items.AppendFloats(floats, 4);
        items.AppendIntegers(ints, 0);
        ASSERT_EQ(items.size(), before + 9) << before;
        for (size_t k = 0; k < before; ++k) EXPECT_EQ(items[k].s(), "s");
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(items[before + k].kind, Kind::Integer);
            EXPECT_EQ(items[before + k].i, ints[k]);
        }
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(items[before + 5 + k].kind, Kind::Float);
            EXPECT_EQ(std::memcmp(&items[before + 5 + k].d, &floats[k], sizeof(double)), 0) << k;
        }
    }
}

// A number appended in place only while there is room: at a full block the
// fast path declines and the list is unchanged; push_back then grows it.
TEST(ItemBlocks, NumbersGoInPlaceOnlyWhileThereIsRoom) {
    LValue l = LValue::NewList();
    LItems& items = l.list->items;
    EXPECT_FALSE(items.PushNumberIfRoom(LValue::Int(1)));  // no block yet
    EXPECT_EQ(items.size(), 0u);
    items.push_back(LValue::Int(0));  // a block of 16
    size_t k = 1;
    while (items.PushNumberIfRoom(k % 2 ? LValue::Flt(k + 0.5) : LValue::Int(static_cast<int32_t>(k)))) ++k;
    EXPECT_EQ(k, 16u);
    EXPECT_EQ(items.size(), 16u);
    items.push_back(LValue::Int(16));
    EXPECT_TRUE(items.PushNumberIfRoom(LValue::Int(17)));
    ASSERT_EQ(items.size(), 18u);
    for (size_t j = 0; j < 18; ++j) {
        if (j % 2 && j < 16) EXPECT_EQ(items[j].d, j + 0.5) << j;
        else EXPECT_EQ(items[j].i, static_cast<int32_t>(j)) << j;
    }
}

class NumberPaths : public ::testing::Test {
protected:
    ValueTable table;
    nyx::Value Number(int32_t n) {
        nyx::Value h = kVoid;
        EXPECT_TRUE(table.PutNumber(Kind::Integer, LValue::IntWord(n), &h));
        return h;
    }
};

TEST_F(NumberPaths, PutDeclinesUntilTheTableHasRoomAndThenCountsEveryHandle) {
    nyx::Value h = {9, {9, 9, 9}};
    const nyx::Value before = h;
    EXPECT_FALSE(table.PutNumber(Kind::Integer, LValue::IntWord(1), &h));  // no slots yet
    EXPECT_TRUE(SameBytes(h, before));
    EXPECT_EQ(table.Live(), 0u);
    nyx::Value first = table.Make(LValue::Int(0));  // the full path makes the table
    std::vector<nyx::Value> held = {first};
    // The fast path fills the rest of the first round, then declines at
    // the end of a round that calls for growth, with nothing changed.
    for (;;) {
        nyx::Value n = {7, {7, 7, 7}};
        const nyx::Value was = n;
        if (!table.PutNumber(Kind::Integer, LValue::IntWord(static_cast<int32_t>(held.size())), &n)) {
            EXPECT_TRUE(SameBytes(n, was));
            break;
        }
        held.push_back(n);
        ASSERT_LT(held.size(), 100000u);
    }
    EXPECT_EQ(table.Live(), held.size());
    EXPECT_EQ(held.size(), 64u);
    for (size_t k = 0; k < held.size(); ++k) {
        const LValue* v = table.Peek(&held[k]);
        ASSERT_NE(v, nullptr) << k;
        EXPECT_EQ(v->kind, Kind::Integer);
        EXPECT_EQ(v->i, static_cast<int32_t>(k));
    }
    // The full path grows the table; the fast path goes on in the new slots.
    held.push_back(table.Make(LValue::Int(64)));
    held.push_back(Number(65));
    EXPECT_EQ(table.Live(), 66u);
    for (nyx::Value& h2 : held) EXPECT_TRUE(table.ReleaseNumber(&h2));
    EXPECT_EQ(table.Live(), 0u);
}

TEST_F(NumberPaths, PutDeclinesAtASlotInUseWithNothingChanged) {
    std::vector<nyx::Value> held;
    held.push_back(table.Make(LValue::Int(0)));
    // Release every handle but the first, then go round again: the cursor
    // comes back to slot 0, which is in use.
    for (int k = 1; k < 64; ++k) held.push_back(Number(k));
    for (size_t k = 1; k < held.size(); ++k) ASSERT_TRUE(table.ReleaseNumber(&held[k]));
    held.resize(1);
    nyx::Value n = kVoid;
    EXPECT_FALSE(table.PutNumber(Kind::Float, LValue::FloatWord(0.5), &n));
    EXPECT_TRUE(SameBytes(n, kVoid));
    EXPECT_EQ(table.Live(), 1u);
    // The full path passes over it; the held value is untouched.
    nyx::Value full = table.Make(LValue::Flt(0.5));
    EXPECT_NE(full.word[0], held[0].word[0]);
    EXPECT_EQ(table.Peek(&held[0])->i, 0);
    EXPECT_TRUE(table.Release(&full));
    EXPECT_TRUE(table.ReleaseNumber(&held[0]));
}

TEST_F(NumberPaths, ReleaseTakesOnlyLiveNumbersAndVoidsTheHandle) {
    nyx::Value list = table.Make(LValue::NewList());
    nyx::Value n = Number(5);
    const nyx::Value copy = n;
    // Not a number: declined, the list is still live and its handle kept.
    const nyx::Value listWas = list;
    EXPECT_FALSE(table.ReleaseNumber(&list));
    EXPECT_TRUE(SameBytes(list, listWas));
    EXPECT_NE(table.Peek(&list), nullptr);
    EXPECT_EQ(table.Live(), 2u);
    // A live number: the handle reads VOID, the slot is free.
    EXPECT_TRUE(table.ReleaseNumber(&n));
    EXPECT_TRUE(SameBytes(n, kVoid));
    EXPECT_EQ(table.Live(), 1u);
    // Its copy is dead: declined and left as it is, and never found again,
    // also once a new handle of a new generation has taken its slot.
    nyx::Value stale = copy;
    EXPECT_FALSE(table.ReleaseNumber(&stale));
    EXPECT_TRUE(SameBytes(stale, copy));
    EXPECT_EQ(table.Peek(&stale), nullptr);
    nyx::Value reuse = kVoid;
    for (int k = 0; k < 1000 && reuse.word[0] != copy.word[0]; ++k) {
        if (reuse.kind != 0) {
            ASSERT_TRUE(table.ReleaseNumber(&reuse));
        }
        reuse = table.Make(LValue::Int(6));  // the full path passes over the list's slot
    }
    ASSERT_EQ(reuse.word[0], copy.word[0]);
    EXPECT_EQ(table.Peek(&stale), nullptr);
    EXPECT_FALSE(table.ReleaseNumber(&stale));
    EXPECT_EQ(table.Peek(&reuse)->i, 6);
    // Null, VOID and malformed handles: nothing found, nothing released;
    // nor a live handle with another kind or a last word set.
    nyx::Value voidHandle = kVoid;
    nyx::Value slotZero = {1, {0, 1, 0}};
    nyx::Value beyond = {1, {0x7FFFFFFF, 1, 0}};
    nyx::Value otherKind = reuse;
    otherKind.kind = static_cast<uint32_t>(Kind::Float);
    nyx::Value lastWord = reuse;
    lastWord.word[2] = 1;
    for (nyx::Value* h :
         {static_cast<nyx::Value*>(nullptr), &voidHandle, &slotZero, &beyond, &otherKind, &lastWord}) {
        EXPECT_EQ(table.Peek(h), nullptr);
        EXPECT_FALSE(table.ReleaseNumber(h));
    }
    EXPECT_EQ(table.Live(), 2u);
    EXPECT_TRUE(table.ReleaseNumber(&reuse));
    EXPECT_TRUE(table.Release(&list));
    EXPECT_EQ(table.Live(), 0u);
}

// The two forms of a number (value_table.h). Immediate: the handle holds
// the number, counted by kind; checked: the same handles are malformed.
TEST_F(NumberPaths, ImmediateNumbersAreTheirHandlesAndAreCounted) {
    table.SetImmediateNumbers(true);
    nyx::Value list = table.Make(LValue::NewList());  // other values still take slots
    ASSERT_NE(list.word[0], 0u);
    struct Case {
        Kind kind;
        uint64_t word;
    } cases[] = {{Kind::Integer, LValue::IntWord(0)},       {Kind::Integer, LValue::IntWord(-7)},
                 {Kind::Integer, LValue::IntWord(INT32_MIN)}, {Kind::Float, LValue::FloatWord(-0.0)},
                 {Kind::Float, LValue::FloatWord(1e300)},     {Kind::Float, LValue::FloatWord(std::nan(""))}};
    std::vector<nyx::Value> held;
    for (const Case& c : cases) {
        nyx::Value h = {9, {9, 9, 9}};
        ASSERT_TRUE(table.PutNumber(c.kind, c.word, &h));
        const nyx::Value want = {static_cast<uint32_t>(c.kind),
                                 {0, static_cast<uint32_t>(c.word), static_cast<uint32_t>(c.word >> 32)}};
        EXPECT_TRUE(SameBytes(h, want)) << static_cast<int>(c.kind);
        held.push_back(h);
    }
    EXPECT_EQ(table.Live(), held.size() + 1);
    EXPECT_EQ(table.LiveSummary(), "3 float, 3 integer, 1 list");
    for (size_t k = 0; k < held.size(); ++k) {
        Kind kind = Kind::Void;
        uint64_t word = 0;
        ASSERT_TRUE(table.PeekNumber(&held[k], &kind, &word)) << k;
        EXPECT_EQ(kind, cases[k].kind);
        EXPECT_EQ(word, cases[k].word);
        const LValue* v = table.Lookup(&held[k]);
        ASSERT_NE(v, nullptr) << k;
        EXPECT_EQ(v->kind, cases[k].kind);
        EXPECT_EQ(v->raw_, cases[k].word);
    }
    // The two latest lookups stay valid together.
    const LValue* a = table.Lookup(&held[1]);
    const LValue* b = table.Lookup(&held[4]);
    EXPECT_EQ(a->i, -7);
    EXPECT_EQ(b->d, 1e300);
    // Releasing voids the handle and counts it off, by either path.
    const nyx::Value copy = held[0];
    EXPECT_TRUE(table.ReleaseNumber(&held[0]));
    EXPECT_TRUE(SameBytes(held[0], kVoid));
    EXPECT_TRUE(table.Release(&held[3]));
    EXPECT_TRUE(SameBytes(held[3], kVoid));
    EXPECT_EQ(table.LiveSummary(), "2 float, 2 integer, 1 list");
    // A list is not a number; malformed number handles are nothing.
    Kind kind;
    uint64_t word;
    EXPECT_FALSE(table.PeekNumber(&list, &kind, &word));
    nyx::Value otherKind = {static_cast<uint32_t>(Kind::String), {0, 1, 0}};
    nyx::Value slotBeyond = {static_cast<uint32_t>(Kind::Integer), {0x7FFFFFFF, 1, 0}};
    for (nyx::Value* h : {&otherKind, &slotBeyond}) {
        EXPECT_EQ(table.Peek(h), nullptr);
        EXPECT_FALSE(table.PeekNumber(h, &kind, &word));
        EXPECT_FALSE(table.ReleaseNumber(h));
        EXPECT_FALSE(table.Release(h));
    }
    // Releasing more integers than were made is refused once none is live.
    nyx::Value again = copy;
    EXPECT_TRUE(table.ReleaseNumber(&again));   // passes: another integer is live
    again = copy;
    EXPECT_TRUE(table.ReleaseNumber(&again));   // the last one counted
    again = copy;
    EXPECT_FALSE(table.ReleaseNumber(&again));  // none left: a surplus release
    EXPECT_TRUE(SameBytes(again, copy));
    EXPECT_EQ(table.Lookup(&again), nullptr);
    EXPECT_EQ(table.LiveSummary(), "2 float, 1 list");
    EXPECT_TRUE(table.Release(&list));
    for (size_t k : {size_t{4}, size_t{5}}) EXPECT_TRUE(table.ReleaseNumber(&held[k]));
    // held[1] and held[2] were counted off by the copy's releases: the
    // counts cannot tell whose release it was.
    EXPECT_EQ(table.Live(), 0u);
    EXPECT_EQ(table.LiveSummary(), "");
}

TEST_F(NumberPaths, CheckedTablesTakeNoImmediateHandle) {
    ASSERT_FALSE(table.ImmediateNumbers());
    nyx::Value first = table.Make(LValue::Int(1));
    nyx::Value n = Number(2);
    EXPECT_NE(n.word[0], 0u);  // a slot
    for (nyx::Value h : {nyx::Value{1, {0, 5, 0}}, nyx::Value{2, {0, 0, 0x3FF00000}}}) {
        Kind kind;
        uint64_t word;
        EXPECT_EQ(table.Lookup(&h), nullptr);
        EXPECT_FALSE(table.PeekNumber(&h, &kind, &word));
        EXPECT_FALSE(table.ReleaseNumber(&h));
        EXPECT_FALSE(table.Release(&h));
    }
    EXPECT_EQ(table.Live(), 2u);
    EXPECT_TRUE(table.ReleaseNumber(&n));
    EXPECT_TRUE(table.Release(&first));
}

}  // namespace
}  // namespace stage
