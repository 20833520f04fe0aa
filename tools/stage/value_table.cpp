#include "value_table.h"

#include <map>
#include <utility>

namespace stage {
const LValue ValueTable::kVoidValue;

void ValueTable::Put(LValue&& v, nyx::Value* out) {
    if (v.kind == Kind::Void) {
        *out = nyx::Value{0, {0, 0, 0}};
        return;
    }
    uint32_t index = freeHead_;
    if (index != kNoSlot) {
        freeHead_ = slots_[index].nextFree;
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();  // may throw: nothing changed yet
    }
    Slot& s = slots_[index];
    s.value.Swap(v);  // a free slot holds VOID: nothing to destroy
    s.used = true;
    s.generation += 1;
    ++live_;
    out->kind = static_cast<uint32_t>(s.value.kind);
    out->word[0] = index + 1;
    out->word[1] = s.generation;
    out->word[2] = 0;
}

bool ValueTable::Release(nyx::Value* h) {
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

std::string ValueTable::LiveSummary() const {
    std::map<std::string, size_t> byKind;
    for (const Slot& s : slots_)
        if (s.used) byKind[KindName(s.value.kind)] += 1;
    std::string out;
    for (const auto& k : byKind) {
        if (!out.empty()) out += ", ";
        out += std::to_string(k.second) + " " + k.first;
    }
    return out;
}

void ValueTable::Clear() {
    // Moving the slots out first: destroying a value may end an instance,
    // whose destroy routine may release more values.
    std::vector<Slot> old;
    old.swap(slots_);
    freeHead_ = kNoSlot;
    live_ = 0;
    old.clear();
}

}  // namespace stage
