#include "value_table.h"

#include <map>
#include <utility>

namespace stage {
const LValue ValueTable::kVoidValue;

void ValueTable::NewSlot() {
    const uint32_t index = static_cast<uint32_t>(slots_.size());
    if (index == kNoSlot) throw std::bad_alloc();
    // Growing moves the slots bytewise in effect: an LValue's move leaves
    // VOID behind and holds nothing that points into itself.
    slots_.emplace_back();  // may throw: nothing changed yet
    Slot& s = slots_[index];
    s.lo = Low(0, freeHead_);
    freeHead_ = index;
}

std::string ValueTable::LiveSummary() const {
    std::map<std::string, size_t> byKind;
    for (const Slot& s : slots_)
        if (s.value.kind != Kind::Void) byKind[KindName(s.value.kind)] += 1;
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
