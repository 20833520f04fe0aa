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

#include "nyx/abi.h"
#include "value.h"

namespace stage {

class ValueTable {
public:
    ValueTable() = default;
    ~ValueTable() { Clear(); }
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
    NYX_STAGE_INLINE void Put(LValue&& v, nyx::Value* out) {
        if (v.kind == Kind::Void) {
            *out = nyx::Value{0, {0, 0, 0}};
            return;
        }
        if (NYX_STAGE_UNLIKELY(freeHead_ == kNoSlot)) NewSlot();
        Slot& s = TakeFreeSlot();
        new (&s.value) LValue(std::move(v));
        Seal(s, out);
    }
    // Put of a copy of v.
    NYX_STAGE_INLINE void PutCopy(const LValue& v, nyx::Value* out) {
        if (v.kind == Kind::Void) {
            *out = nyx::Value{0, {0, 0, 0}};
            return;
        }
        if (NYX_STAGE_UNLIKELY(freeHead_ == kNoSlot)) NewSlot();
        Slot& s = TakeFreeSlot();
        new (&s.value) LValue(v);
        Seal(s, out);
    }
    // The stage value behind a handle; null for a dead or malformed handle.
    // VOID handles give a shared VOID.
    NYX_STAGE_INLINE const LValue* Lookup(const nyx::Value* h) const {
        if (h && h->kind == 0) return &kVoidValue;
        return const_cast<ValueTable*>(this)->LookupMutable(h);
    }
    NYX_STAGE_INLINE LValue* LookupMutable(const nyx::Value* h) {
        if (!h || h->kind == 0) return nullptr;
        return Find(h);
    }
    // False for a dead or malformed handle. Never throws; the value itself
    // is destroyed last, when the table is consistent again (its end may
    // release further handles).
    NYX_STAGE_INLINE bool Release(nyx::Value* h) {
        if (!h) return false;
        if (h->kind != 0) {
            LValue* v = Find(h);
            if (NYX_STAGE_UNLIKELY(!v)) return false;
            const uint32_t index = h->word[0] - 1;
            Slot& s = slots_[index];
            s.lo = Low(0, freeHead_);
            freeHead_ = index;
            --live_;
            *h = nyx::Value{0, {0, 0, 0}};
            if (NYX_STAGE_UNLIKELY(v->kind >= Kind::String)) {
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
    // Fast paths for the services' common case, a number. Each does all or
    // nothing: false leaves everything unchanged for the full path.
    //
    // The live value behind a non-VOID handle, else null (also for h null).
    NYX_STAGE_INLINE const LValue* Peek(const nyx::Value* h) const {
        if (!h) return nullptr;
        uint64_t lo, hi;
        Halves(h, &lo, &hi);
        const uint32_t index = Word0(lo) - 1;
        if (index >= count_) return nullptr;
        const Slot& s = slots_[index];
        // A free slot's lo has kind 0 and so matches no handle that gets here
        // with a kind; VOID handles (kind 0, slot 0) fail the bounds test.
        if (((s.lo ^ lo) | (s.hi ^ hi)) != 0) return nullptr;
        return &s.value;
    }
    // A new handle for the number v when a free slot is waiting.
    NYX_STAGE_INLINE bool PutNumber(LValue v, nyx::Value* out) {
        if (freeHead_ == kNoSlot) return false;
        Slot& s = TakeFreeSlot();
        s.value.kind = v.kind;
        s.value.raw_ = v.raw_;
        Seal(s, out);
        return true;
    }
    // Release of a live handle to a number.
    NYX_STAGE_INLINE bool ReleaseNumber(nyx::Value* h) {
        if (!h) return false;
        uint64_t lo, hi;
        Halves(h, &lo, &hi);
        const uint32_t index = Word0(lo) - 1;
        if (index >= count_) return false;
        Slot& s = slots_[index];
        if (((s.lo ^ lo) | (s.hi ^ hi)) != 0 || s.value.kind >= Kind::String) return false;
        s.lo = Low(0, freeHead_);
        freeHead_ = index;
        --live_;
        s.value.kind = Kind::Void;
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
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static uint64_t Low(uint32_t first, uint32_t second) { return first | static_cast<uint64_t>(second) << 32; }
    static uint32_t Word0(uint64_t lo) { return static_cast<uint32_t>(lo >> 32); }
    static uint32_t Generation(uint64_t hi) { return static_cast<uint32_t>(hi); }
#else
    static uint64_t Low(uint32_t first, uint32_t second) {
        const uint32_t w[2] = {first, second};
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
#endif
    static uint32_t KindOf(uint64_t lo) { return Generation(lo); }  // the first word of a half
    static void Halves(const nyx::Value* h, uint64_t* lo, uint64_t* hi) {
        std::memcpy(lo, h, sizeof *lo);
        std::memcpy(hi, reinterpret_cast<const unsigned char*>(h) + sizeof *lo, sizeof *hi);
    }

    // Adds a slot to the free list; throws std::bad_alloc.
    NYX_STAGE_COLD void NewSlot();
    // Pops the free list: the slot's value is VOID, so it is built in place
    // with no destructor to run; Seal then gives its handle.
    NYX_STAGE_INLINE Slot& TakeFreeSlot() {
        Slot& s = slots_[freeHead_];
        ++live_;
        return s;
    }
    NYX_STAGE_INLINE void Seal(Slot& s, nyx::Value* out) {
        const uint32_t index = freeHead_;
        freeHead_ = Word0(s.lo);
        const uint64_t lo = Low(static_cast<uint32_t>(s.value.kind), index + 1);
        const uint64_t hi = Low(Generation(s.hi) + 1, 0);
        s.lo = lo;
        s.hi = hi;
        std::memcpy(out, &lo, sizeof lo);
        std::memcpy(reinterpret_cast<unsigned char*>(out) + sizeof lo, &hi, sizeof hi);
    }
    NYX_STAGE_INLINE LValue* Find(const nyx::Value* h) {
        const uint32_t index = h->word[0] - 1;  // 0 wraps to a too-large index
        if (NYX_STAGE_UNLIKELY(index >= count_)) return nullptr;
        Slot& s = slots_[index];
        uint64_t lo, hi;
        Halves(h, &lo, &hi);
        if (((s.lo ^ lo) | (s.hi ^ hi)) != 0) return nullptr;
        return &s.value;
    }

    static const LValue kVoidValue;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    Slot* slots_ = nullptr;  // count_ made, room for cap_
    uint32_t count_ = 0;
    uint32_t cap_ = 0;
    uint32_t freeHead_ = kNoSlot;  // free slots, most recently freed first
    size_t live_ = 0;
};

}  // namespace stage
