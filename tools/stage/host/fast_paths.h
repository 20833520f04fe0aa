// The machine-level pieces the value model's hot paths are made of, kept
// here so that value.h, value_table.h and the services read as plain code:
//
// - NYX_STAGE_INLINE / NYX_STAGE_COLD / NYX_STAGE_LIKELY / NYX_STAGE_UNLIKELY:
//   a service's number case is inlined into the call; its full path is
//   kept out of line.
// - HandleKey: a host value handle (nyx::Value, 16 bytes) as the words it
//   is read and written in, so that a handle just written is read back from
//   the store buffer whole and is compared with a few exclusive ors.
// - DoubleOfWord: a Float's 8-byte word read back the way it was written.
// - ResizeItemBlock / FreeItemBlock: the block of a list's items, grown
//   without copying where the system allows it.
//
// Their contract is tested on its own (tests/stage/stage_fast_paths_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "nyx/abi.h"

#if defined(__GNUC__)
#define NYX_STAGE_INLINE inline __attribute__((always_inline))
#define NYX_STAGE_COLD __attribute__((cold, noinline))
#define NYX_STAGE_LIKELY(x) __builtin_expect(!!(x), 1)
#define NYX_STAGE_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define NYX_STAGE_INLINE inline
#define NYX_STAGE_COLD
#define NYX_STAGE_LIKELY(x) (x)
#define NYX_STAGE_UNLIKELY(x) (x)
#endif

namespace stage {

// A handle {kind, slot, generation, 0} in the machine's words: on 64-bit
// targets two 8-byte halves {kind, word[0]} and {word[1], word[2]}, on
// 32-bit ones the four 4-byte words. Load reads a handle in the words
// Write (and Set) store, so no load ever spans two stores or half of one.
#if UINTPTR_MAX > 0xFFFFFFFFu && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
struct HandleKey {
    uint64_t a = 0, b = 0;
    static HandleKey Load(const nyx::Value* h) {
        HandleKey k;
        std::memcpy(&k.a, h, sizeof k.a);
        std::memcpy(&k.b, reinterpret_cast<const unsigned char*>(h) + sizeof k.a, sizeof k.b);
        return k;
    }
    void Set(uint32_t kind, uint32_t slot, uint32_t generation) {
        a = kind | static_cast<uint64_t>(slot) << 32;
        b = generation;  // word[2] is 0
    }
    // Set on a key whose slot was set before (by Set, with the same slot).
    void Renew(uint32_t kind, uint32_t slot, uint32_t generation) { Set(kind, slot, generation); }
    // The handle Set(kind, slot, generation) makes, into *out.
    static void Write(nyx::Value* out, uint32_t kind, uint32_t slot, uint32_t generation) {
        HandleKey k;
        k.Set(kind, slot, generation);
        std::memcpy(out, &k.a, sizeof k.a);
        std::memcpy(reinterpret_cast<unsigned char*>(out) + sizeof k.a, &k.b, sizeof k.b);
    }
    // An immediate number's handle {kind, 0, word}: no slot, the number's
    // 8-byte word in word[1] and word[2].
    static void WriteNumber(nyx::Value* out, uint32_t kind, uint64_t word) {
        const uint64_t first = kind;
        std::memcpy(out, &first, sizeof first);
        std::memcpy(reinterpret_cast<unsigned char*>(out) + sizeof first, &word, sizeof word);
    }
    uint32_t Kind() const { return static_cast<uint32_t>(a); }
    uint32_t Slot() const { return static_cast<uint32_t>(a >> 32); }
    uint32_t Generation() const { return static_cast<uint32_t>(b); }
    uint64_t Payload() const { return b; }  // word[1] and word[2] as one word
    bool Same(const HandleKey& o) const { return ((a ^ o.a) | (b ^ o.b)) == 0; }
    // Same for a key found at the slot the handle names (its slot word is
    // known to match).
    bool SameAtSlot(const HandleKey& o) const { return Same(o); }
    void Free() { a = 0; }  // kind 0: no handle matches
};
#else
struct HandleKey {
    uint32_t w[4] = {0, 0, 0, 0};
    static HandleKey Load(const nyx::Value* h) {
        HandleKey k;
        k.w[0] = h->kind;
        k.w[1] = h->word[0];
        k.w[2] = h->word[1];
        k.w[3] = h->word[2];
        return k;
    }
    // Each word is written on its own: the compiler would pair the first
    // two into one 8-byte SSE2 store, whose second half a 4-byte load of
    // the handle cannot take from the store buffer on every core (AMD's
    // wait for the store to reach the cache).
    void Set(uint32_t kind, uint32_t slot, uint32_t generation) {
        Put(&w[0], kind);
        Put(&w[1], slot);
        Put(&w[2], generation);
        Put(&w[3], 0);
    }
    // Set on a key whose slot was set before (by Set, with the same slot):
    // the slot word and the zero word stay, two stores instead of four.
    void Renew(uint32_t kind, uint32_t, uint32_t generation) {
        Put(&w[0], kind);
        Put(&w[2], generation);
    }
    // The handle Set(kind, slot, generation) makes, into *out, written as
    // Set writes it.
    static void Write(nyx::Value* out, uint32_t kind, uint32_t slot, uint32_t generation) {
        Put(&out->kind, kind);
        Put(&out->word[0], slot);
        Put(&out->word[1], generation);
        Put(&out->word[2], 0);
    }
    // An immediate number's handle {kind, 0, word}: no slot, the number's
    // 8-byte word in word[1] and word[2].
    static void WriteNumber(nyx::Value* out, uint32_t kind, uint64_t word) {
        Put(&out->kind, kind);
        Put(&out->word[0], 0);
        Put(&out->word[1], static_cast<uint32_t>(word));
        Put(&out->word[2], static_cast<uint32_t>(word >> 32));
    }
    static void Put(uint32_t* p, uint32_t v) {
#if defined(__GNUC__) && defined(__i386__)
        __asm__("movl %1, %0" : "=m"(*p) : "ri"(v));
#else
        *p = v;
#endif
    }
    uint32_t Kind() const { return w[0]; }
    uint32_t Slot() const { return w[1]; }
    uint32_t Generation() const { return w[2]; }
    uint64_t Payload() const { return w[2] | static_cast<uint64_t>(w[3]) << 32; }  // word[1] and word[2]
    bool Same(const HandleKey& o) const {
        return ((w[0] ^ o.w[0]) | (w[1] ^ o.w[1]) | (w[2] ^ o.w[2]) | (w[3] ^ o.w[3])) == 0;
    }
    // Same for a key found at the slot the handle names: the slot words
    // match by that lookup (a slot's key names its own slot from the start),
    // so three words are compared.
    bool SameAtSlot(const HandleKey& o) const { return ((w[0] ^ o.w[0]) | (w[2] ^ o.w[2]) | (w[3] ^ o.w[3])) == 0; }
    void Free() { w[0] = 0; }  // kind 0: no handle matches
};
#endif

// The double of a Float's word, read the way the word was written. On
// i686 a uint64_t is stored as two 4-byte halves from general registers
// (the services copy numbers so); reading it back as one 8-byte double
// would wait for the stores to reach the cache (the store buffer cannot
// combine two stores into one load), while 4-byte loads of the halves are
// served at once (and from general registers). The halves are then joined
// in an SSE2 register.
NYX_STAGE_INLINE double DoubleOfWord(const uint64_t* word) {
#if defined(__i386__) && defined(__SSE2__) && defined(__GNUC__)
    uint32_t lo, hi;
    std::memcpy(&lo, word, sizeof lo);
    std::memcpy(&hi, reinterpret_cast<const unsigned char*>(word) + sizeof lo, sizeof hi);
    // movd and punpckldq by hand: SSE2 vector types would make the
    // compiler realign the (4-byte aligned) stack in every service.
    double d, high;
    __asm__("movd %2, %0\n\tmovd %3, %1\n\tpunpckldq %1, %0" : "=&x"(d), "=&x"(high) : "r"(lo), "r"(hi));
    return d;
#else
    double d;
    std::memcpy(&d, word, sizeof d);
    return d;
#endif
}

// The block of a list's items. ResizeItemBlock gives a block of newBytes
// (not fewer than oldBytes), aligned to 8 bytes, that holds the first
// oldBytes of `block` (null with oldBytes 0: a new block), or null when
// there is no memory, `block` then being untouched and still the caller's.
// The block may be larger than asked: its size goes to *granted (when not
// null), and oldBytes is the size the block was last granted, which
// FreeItemBlock takes too (a null block is nothing to free). Natively
// these are realloc and free (the C library moves a large block by
// remapping its pages), with freed blocks of 64 KB to 4 MB kept for the
// next that fits (granted whole); on Windows, where realloc copies, a
// block from kLargeItemBlock on is reserved address space that is
// committed as the list grows.
constexpr size_t kLargeItemBlock = size_t(1) << 20;
void* ResizeItemBlock(void* block, size_t oldBytes, size_t newBytes, size_t* granted = nullptr);
void FreeItemBlock(void* block, size_t bytes);

}  // namespace stage
