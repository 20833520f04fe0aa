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
// handled before).
//
// New handles take slots in turn round the table (a cursor that moves on,
// skipping slots in use) rather than the slot freed last: a plug-in reading
// a list makes and releases one handle per item, and taking the next slot
// keeps one item's make from waiting on the previous item's release. When a
// round of the table skips more than half of it, the table doubles. The
// count of live values is found by a scan when asked for (at the end of a
// run), so the hot paths keep no count.
//
// Numbers have two forms, chosen once per table before its first handle
// (SetImmediateNumbers):
// - checked (the default; the test host, the fuzz targets, the stage's
//   unit tests and `nyx-stage --check-values`): a number takes a slot like
//   any value, so a leaked, twice-released or stale number is found as
//   exactly as a list or a string.
// - immediate (the stage's normal run, as Director keeps its integers): a
//   number the services make (PutNumber: FromInteger, FromFloat, GetAt of a
//   number) is its handle {kind, 0, word}, with no slot; slot 0 tells it
//   from a slot's handle. Making one writes the handle and counts it by
//   kind, releasing one writes VOID and counts it off, reading one copies
//   its word. Leaks are still reported (the counts, by kind), and so is a
//   release that would count below zero, but a copy of a released number
//   still reads as the number and a twice-released copy passes while
//   another number of its kind is live. Values the stage makes itself
//   (Make, Put: arguments, results) always take slots, so the checks of
//   arguments and results stay exact in both forms.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "nyx/abi.h"
#include "stage/host/value.h"

namespace stage {

class ValueTable {
public:
    ValueTable() = default;
    ~ValueTable() { Clear(); }
    ValueTable(const ValueTable&) = delete;
    ValueTable& operator=(const ValueTable&) = delete;

    // The form of the numbers the services make (see above); set before
    // the first handle is made.
    void SetImmediateNumbers(bool on) { immediate_ = on; }
    bool ImmediateNumbers() const { return immediate_; }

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
        const uint32_t index = TakeSlot();
        new (&slots_[index].value) LValue(std::move(v));
        Seal(index, out);
    }
    // Put of a copy of v.
    NYX_STAGE_INLINE void PutCopy(const LValue& v, nyx::Value* out) {
        if (v.kind == Kind::Void) {
            *out = nyx::Value{0, {0, 0, 0}};
            return;
        }
        const uint32_t index = TakeSlot();
        new (&slots_[index].value) LValue(v);
        Seal(index, out);
    }
    // The stage value behind a handle; null for a dead or malformed handle.
    // VOID handles give a shared VOID.
    NYX_STAGE_INLINE const LValue* Lookup(const nyx::Value* h) const {
        if (h && h->kind == 0) return &kVoidValue;
        return Peek(h);
    }
    NYX_STAGE_INLINE LValue* LookupMutable(const nyx::Value* h) {
        return const_cast<LValue*>(Peek(h));
    }
    // False for a dead or malformed handle. Never throws; the value itself
    // is destroyed last, when the table is consistent again (its end may
    // release further handles).
    NYX_STAGE_INLINE bool Release(nyx::Value* h) {
        if (!h) return false;
        if (h->kind != 0) {
            if (NYX_STAGE_UNLIKELY(h->word[0] == 0)) return ReleaseImmediate(h, Key::Load(h));
            LValue* v = LookupMutable(h);
            if (NYX_STAGE_UNLIKELY(!v)) return false;
            slots_[h->word[0] - 1].key.Free();
            Key::Write(h, 0, 0, 0);  // VOID
            if (NYX_STAGE_UNLIKELY(v->kind >= Kind::String)) {
                LValue gone(std::move(*v));  // ends here, with the slot already free
            } else {
                v->kind = Kind::Void;
            }
            return true;
        }
        Key::Write(h, 0, 0, 0);  // VOID
        return true;
    }

    // Fast paths for the services' common case, a number. Each does all or
    // nothing: false leaves everything unchanged for the full path.
    //
    // The live value behind a non-VOID handle, else null (also for h null).
    NYX_STAGE_INLINE const LValue* Peek(const nyx::Value* h) const {
        if (!h) return nullptr;
        const Key key = Key::Load(h);
        const uint32_t index = key.Slot() - 1;  // 0 wraps to a too-large index
        if (NYX_STAGE_UNLIKELY(index >= count_)) return PeekImmediate(key);
        const Slot& s = slots_[index];
        if (!s.key.SameAtSlot(key)) return nullptr;
        return &s.value;
    }
    // The kind and word of a live number's handle (either form); false for
    // anything else, with nothing written.
    NYX_STAGE_INLINE bool PeekNumber(const nyx::Value* h, Kind* kind, uint64_t* word) const {
        if (!h) return false;
        const Key key = Key::Load(h);
        const uint32_t index = key.Slot() - 1;
        if (index >= count_) {
            if (!IsImmediate(key)) return false;
            *kind = static_cast<Kind>(key.Kind());
            *word = key.Payload();
            return true;
        }
        const Slot& s = slots_[index];
        if (!s.key.SameAtSlot(key) || (s.value.kind != Kind::Integer && s.value.kind != Kind::Float)) return false;
        *kind = s.value.kind;
        *word = s.value.raw_;
        return true;
    }
    // A new handle for a number (kind Integer or Float, its word as
    // LValue::IntWord or FloatWord give it) when the cursor's slot is free.
    // At the table's end the cursor wraps here too (when the round just
    // over does not call for growing the table), so that the full path is
    // not taken once per round.
    NYX_STAGE_INLINE bool PutNumber(Kind kind, uint64_t word, nyx::Value* out) {
        if (immediate_) {
            Key::WriteNumber(out, static_cast<uint32_t>(kind), word);
            ++numbers_[static_cast<uint32_t>(kind) - 1];
            return true;
        }
        uint32_t index = cursor_;
        if (NYX_STAGE_UNLIKELY(index >= count_)) {
            if (RoundCallsForGrowth()) return false;
            index = 0;
            roundSkips_ = 0;
        }
        if (slots_[index].key.Kind() != 0) {
            cursor_ = index;  // a wrap stays done: FindFreeSlot goes on from here
            return false;
        }
        cursor_ = index + 1;
        LValue& slot = slots_[index].value;
        slot.kind = kind;
        slot.raw_ = word;
        Seal(index, kind, out);
        return true;
    }
    // Release of a live handle to a number.
    NYX_STAGE_INLINE bool ReleaseNumber(nyx::Value* h) {
        if (!h) return false;
        const Key key = Key::Load(h);
        const uint32_t index = key.Slot() - 1;
        if (index >= count_) return ReleaseImmediate(h, key);
        Slot& s = slots_[index];
        if (!s.key.SameAtSlot(key) || s.value.kind >= Kind::String) return false;
        s.key.Free();  // the stale number stays: nothing to destroy, and the next Put overwrites it
        Key::Write(h, 0, 0, 0);  // VOID
        return true;
    }
    // The values with a live handle.
    size_t Live() const;
    // "2 integer, 1 list" for the leak report.
    std::string LiveSummary() const;
    void Clear();

private:
    // A slot's copy of the handle it gave (fast_paths.h).
    using Key = HandleKey;

    // An immediate number's handle, in a table that makes them: no slot,
    // kind Integer or Float, and a live number of that kind counted.
    NYX_STAGE_INLINE bool IsImmediate(const Key& key) const {
        const uint32_t number = key.Kind() - 1;  // 0 Integer, 1 Float
        return immediate_ && key.Slot() == 0 && number < 2 && numbers_[number] != 0;
    }
    // Reading an immediate number gives a copy of it in a scratch value,
    // good until the next lookup but one (the two latest stay valid, as
    // Append's list and item).
    NYX_STAGE_INLINE const LValue* PeekImmediate(const Key& key) const {
        if (!IsImmediate(key)) return nullptr;
        scratchNext_ ^= 1;
        LValue& v = scratch_[scratchNext_];
        v.kind = static_cast<Kind>(key.Kind());
        v.raw_ = key.Payload();
        return &v;
    }
    NYX_STAGE_INLINE bool ReleaseImmediate(nyx::Value* h, const Key& key) {
        if (!IsImmediate(key)) return false;
        --numbers_[key.Kind() - 1];
        Key::Write(h, 0, 0, 0);  // VOID
        return true;
    }
    struct Slot {
        LValue value;  // while free: VOID, or the number it held last
        Key key;       // the handle given; kind 0 while free
    };

    // The cursor's slot when it is free, else the next free one round the
    // table (growing it when a round finds it mostly in use). The slot's
    // value is VOID (or a stale number), so it is built in place with no
    // destructor to run; Seal then gives its handle.
    NYX_STAGE_INLINE uint32_t TakeSlot() {
        const uint32_t index = cursor_;
        if (NYX_STAGE_LIKELY(index < count_ && slots_[index].key.Kind() == 0)) {
            cursor_ = index + 1;
            return index;
        }
        return FindFreeSlot();
    }
    // Throws std::bad_alloc when the table cannot grow (nothing changed).
    NYX_STAGE_COLD uint32_t FindFreeSlot();
    // At the end of a round of the cursor: a table that is empty or was
    // mostly in use during the round doubles; else the next round begins.
    bool RoundCallsForGrowth() const { return count_ == 0 || roundSkips_ > count_ / 2; }
    NYX_STAGE_INLINE void Seal(uint32_t index, nyx::Value* out) { Seal(index, slots_[index].value.kind, out); }
    // Seal of a slot whose value's kind is known.
    NYX_STAGE_INLINE void Seal(uint32_t index, Kind valueKind, nyx::Value* out) {
        Slot& s = slots_[index];
        const uint32_t kind = static_cast<uint32_t>(valueKind), generation = s.key.Generation() + 1;
        s.key.Renew(kind, index + 1, generation);
        Key::Write(out, kind, index + 1, generation);
    }

    static const LValue kVoidValue;
    Slot* slots_ = nullptr;  // count_ of them, all made
    uint32_t count_ = 0;
    uint32_t cursor_ = 0;     // where the next handle is looked for
    uint32_t roundSkips_ = 0; // slots in use passed over since the cursor last wrapped
    bool immediate_ = false;  // numbers the services make are immediate handles
    size_t numbers_[2] = {0, 0};  // live immediate integers and floats
    mutable LValue scratch_[2];   // the two latest immediate numbers read
    mutable unsigned scratchNext_ = 0;
};

}  // namespace stage
