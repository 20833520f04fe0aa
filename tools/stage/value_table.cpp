#include "value_table.h"

#include <map>
#include <new>
#include <utility>

namespace stage {
const LValue ValueTable::kVoidValue;

void ValueTable::NewSlot() {
    if (count_ == cap_) {
        if (cap_ >= kNoSlot / 2) throw std::bad_alloc();
        const uint32_t cap = cap_ < 64 ? 64 : cap_ * 2;
        Slot* grown = new Slot[cap];  // may throw: nothing changed yet
        for (uint32_t k = 0; k < count_; ++k) {
            grown[k].value.Swap(slots_[k].value);
            grown[k].lo = slots_[k].lo;
            grown[k].hi = slots_[k].hi;
        }
        delete[] slots_;
        slots_ = grown;
        cap_ = cap;
    }
    const uint32_t index = count_++;
    Slot& s = slots_[index];
    s.lo = Low(0, freeHead_);
    s.hi = 0;
    freeHead_ = index;
}

std::string ValueTable::LiveSummary() const {
    std::map<std::string, size_t> byKind;
    for (uint32_t k = 0; k < count_; ++k)
        if (KindOf(slots_[k].lo) != 0) byKind[KindName(slots_[k].value.kind)] += 1;
    std::string out;
    for (const auto& k : byKind) {
        if (!out.empty()) out += ", ";
        out += std::to_string(k.second) + " " + k.first;
    }
    return out;
}

void ValueTable::Clear() {
    // Taking the slots out first: destroying a value may end an instance,
    // whose destroy routine may release more values (into a fresh table).
    Slot* old = slots_;
    slots_ = nullptr;
    count_ = 0;
    cap_ = 0;
    freeHead_ = kNoSlot;
    live_ = 0;
    delete[] old;
}

}  // namespace stage
