// Host value handles. A nyx::Value the plug-in holds is {kind, slot + 1,
// generation, 0}; the slot holds the stage value. Each handle has exactly one
// owner: Make gives a new one, Release ends it (and writes VOID into the
// slot it was read from), and a handle used after its release is found by
// its generation. Kind 0 is VOID and needs no slot (an all-zero Value is
// VOID, so plug-ins may preset values with zeros).
//
// Each slot keeps a copy of the handle it gave, so checking a handle is one
// bounds test and one 16-byte comparison. A free slot's copy has kind 0,
// which no handle that reaches the comparison has (kind 0 is VOID and
// handled before), and its word[0] links the free list.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "nyx/abi.h"
#include "value.h"

namespace stage {

class ValueTable {
public:
    ValueTable() = default;
    ValueTable(const ValueTable&) = delete;
    ValueTable& operator=(const ValueTable&) = delete;

    // A new handle for v (VOID needs no slot). Throws std::bad_alloc when
    // the table cannot grow.
    nyx::Value Make(LValue v) {
        nyx::Value h;
        Put(std::move(v), &h);
        return h;
    }
    // Make, writing the handle into *out (v is left VOID). On a throw *out
    // is unchanged.
    void Put(LValue&& v, nyx::Value* out) {
        if (v.kind == Kind::Void) {
            *out = nyx::Value{0, {0, 0, 0}};
            return;
        }
        if (freeHead_ == kNoSlot) NewSlot();
        Slot& s = TakeFreeSlot();
        new (&s.value) LValue(std::move(v));
        Seal(s, out);
    }
    // Put of a copy of v.
    void PutCopy(const LValue& v, nyx::Value* out) {
        if (v.kind == Kind::Void) {
            *out = nyx::Value{0, {0, 0, 0}};
            return;
        }
        if (freeHead_ == kNoSlot) NewSlot();
        Slot& s = TakeFreeSlot();
        new (&s.value) LValue(v);
        Seal(s, out);
    }
    // The stage value behind a handle; null for a dead or malformed handle.
    // VOID handles give a shared VOID.
    const LValue* Lookup(const nyx::Value* h) const {
        if (h && h->kind == 0) return &kVoidValue;
        return const_cast<ValueTable*>(this)->LookupMutable(h);
    }
    LValue* LookupMutable(const nyx::Value* h) {
        if (!h || h->kind == 0) return nullptr;
        return Find(h);
    }
    // False for a dead or malformed handle. Never throws; the value itself
    // is destroyed last, when the table is consistent again (its end may
    // release further handles).
    bool Release(nyx::Value* h) {
        if (!h) return false;
        if (h->kind != 0) {
            LValue* v = Find(h);
            if (!v) return false;
            const uint32_t index = h->word[0] - 1;
            Slot& s = slots_[index];
            s.lo = Low(0, freeHead_);
            freeHead_ = index;
            --live_;
            *h = nyx::Value{0, {0, 0, 0}};
            if (v->kind >= Kind::String) {
                LValue gone(std::move(*v));  // ends here, with the slot already free
            } else {
                v->kind = Kind::Void;
                v->raw_ = 0;
            }
            return true;
        }
        *h = nyx::Value{0, {0, 0, 0}};
        return true;
    }
    size_t Live() const { return live_; }
    // "2 integer, 1 list" for the leak report.
    std::string LiveSummary() const;
    void Clear();

private:
    // The handle a slot gave is kept as two 8-byte halves in the handle's
    // byte order: {kind, word[0]} and {word[1], word[2]}. Handles are read
    // and written in these halves too, so that a handle just written is
    // read back from the store buffer whole.
    struct Slot {
        LValue value;      // VOID while the slot is free
        uint64_t lo = 0;   // kind (0 while free), slot + 1 (the next free slot while free)
        uint64_t hi = 0;   // generation, 0
    };
    static uint64_t Low(uint32_t kind, uint32_t word0) {
        const uint32_t w[2] = {kind, word0};
        uint64_t r;
        std::memcpy(&r, w, sizeof r);
        return r;
    }
    static uint32_t Word0(uint64_t lo) {
        uint32_t w[2];
        std::memcpy(w, &lo, sizeof w);
        return w[1];
    }
    static uint32_t Generation(uint64_t hi) {
        uint32_t w[2];
        std::memcpy(w, &hi, sizeof w);
        return w[0];
    }
    static void Halves(const nyx::Value* h, uint64_t* lo, uint64_t* hi) {
        std::memcpy(lo, h, sizeof *lo);
        std::memcpy(hi, reinterpret_cast<const unsigned char*>(h) + sizeof *lo, sizeof *hi);
    }

    // Adds a slot to the free list; throws std::bad_alloc.
    void NewSlot();
    // Pops the free list: the slot's value is VOID, so it is built in place
    // with no destructor to run; Seal then gives its handle.
    Slot& TakeFreeSlot() {
        Slot& s = slots_[freeHead_];
        ++live_;
        return s;
    }
    void Seal(Slot& s, nyx::Value* out) {
        const uint32_t index = freeHead_;
        freeHead_ = Word0(s.lo);
        s.lo = Low(static_cast<uint32_t>(s.value.kind), index + 1);
        s.hi = Low(Generation(s.hi) + 1, 0);
        std::memcpy(out, &s.lo, sizeof s.lo);
        std::memcpy(reinterpret_cast<unsigned char*>(out) + sizeof s.lo, &s.hi, sizeof s.hi);
    }
    LValue* Find(const nyx::Value* h) {
        const uint32_t index = h->word[0] - 1;  // 0 wraps to a too-large index
        if (index >= slots_.size()) return nullptr;
        Slot& s = slots_[index];
        uint64_t lo, hi;
        Halves(h, &lo, &hi);
        if (((s.lo ^ lo) | (s.hi ^ hi)) != 0) return nullptr;
        return &s.value;
    }

    static const LValue kVoidValue;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    std::vector<Slot> slots_;
    uint32_t freeHead_ = kNoSlot;  // free slots, most recently freed first
    size_t live_ = 0;
};

}  // namespace stage
