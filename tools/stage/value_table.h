// Host value handles. A nyx::Value the plug-in holds is {kind, slot + 1,
// generation, 0}; the slot holds the stage value. Each handle has exactly one
// owner: Make gives a new one, Release ends it (and writes VOID into the
// slot it was read from), and a handle used after its release is found by
// its generation. Kind 0 is VOID and needs no slot (an all-zero Value is
// VOID, so plug-ins may preset values with zeros).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nyx/abi.h"
#include "value.h"

namespace stage {

class ValueTable {
public:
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
        if (v.kind != Kind::Void && freeHead_ == kNoSlot) NewSlot();
        PutInFreeSlot(std::move(v), out);
    }
    // The stage value behind a handle; null for a dead or malformed handle.
    // VOID handles give a shared VOID.
    const LValue* Lookup(const nyx::Value* h) const;
    LValue* LookupMutable(const nyx::Value* h);
    // False for a dead or malformed handle. Never throws; the value itself
    // is destroyed last, when the table is consistent again (its end may
    // release further handles).
    bool Release(nyx::Value* h);
    size_t Live() const { return live_; }
    // "2 integer, 1 list" for the leak report.
    std::string LiveSummary() const;
    void Clear();

private:
    // Adds a slot to the free list; throws std::bad_alloc.
    uint32_t NewSlot();
    void PutInFreeSlot(LValue&& v, nyx::Value* out) noexcept;
    static const LValue kVoidValue;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    struct Slot {
        LValue value;             // VOID while the slot is free
        uint32_t generation = 0;  // counts the handles the slot has given
        uint32_t nextFree = kNoSlot;
        bool used = false;
    };
    std::vector<Slot> slots_;
    uint32_t freeHead_ = kNoSlot;  // free slots, most recently freed first
    size_t live_ = 0;
};

inline LValue* ValueTable::LookupMutable(const nyx::Value* h) {
    if (!h || h->kind == 0) return nullptr;
    const uint32_t index = h->word[0] - 1;  // 0 wraps to a too-large index
    if (index >= slots_.size()) return nullptr;
    Slot& s = slots_[index];
    if (!s.used || s.generation != h->word[1] || h->word[2] != 0) return nullptr;
    if (static_cast<uint32_t>(s.value.kind) != h->kind) return nullptr;
    return &s.value;
}

inline void ValueTable::PutInFreeSlot(LValue&& v, nyx::Value* out) noexcept {
    if (v.kind == Kind::Void) {
        *out = nyx::Value{0, {0, 0, 0}};
        return;
    }
    const uint32_t index = freeHead_;
    Slot& s = slots_[index];
    freeHead_ = s.nextFree;
    s.value.Swap(v);  // a free slot holds VOID: nothing to destroy
    s.used = true;
    s.generation += 1;
    ++live_;
    out->kind = static_cast<uint32_t>(s.value.kind);
    out->word[0] = index + 1;
    out->word[1] = s.generation;
    out->word[2] = 0;
}

inline bool ValueTable::Release(nyx::Value* h) {
    if (!h) return false;
    if (h->kind == 0) {
        *h = nyx::Value{0, {0, 0, 0}};
        return true;
    }
    if (!LookupMutable(h)) return false;
    const uint32_t index = h->word[0] - 1;
    Slot& s = slots_[index];
    LValue gone;
    gone.Swap(s.value);
    s.used = false;
    s.nextFree = freeHead_;
    freeHead_ = index;
    --live_;
    *h = nyx::Value{0, {0, 0, 0}};
    return true;  // gone ends here, with the slot already free
}

inline const LValue* ValueTable::Lookup(const nyx::Value* h) const {
    if (h && h->kind == 0) return &kVoidValue;
    return const_cast<ValueTable*>(this)->LookupMutable(h);
}

}  // namespace stage
