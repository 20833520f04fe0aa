#include "stage/host/value_table.h"

#include <map>
#include <new>
#include <utility>

namespace stage {
const LValue ValueTable::kVoidValue;

uint32_t ValueTable::FindFreeSlot() {
    for (;;) {
        while (cursor_ < count_) {
            const uint32_t index = cursor_++;
            if (slots_[index].key.Kind() == 0) return index;
            ++roundSkips_;
        }
        // A round is over. Mostly in use (or empty): double the table, and
        // the cursor goes on into the new slots; else start the next round.
        if (RoundCallsForGrowth()) {
            if (count_ > 0x40000000u) throw std::bad_alloc();
            const uint32_t count = count_ < 64 ? 64 : count_ * 2;
            Slot* grown = new Slot[count];  // may throw: nothing changed yet
            // An LValue holds nothing that points into itself: swapping moves it.
            for (uint32_t k = 0; k < count_; ++k) {
                grown[k].value.Swap(slots_[k].value);
                grown[k].key = slots_[k].key;
            }
            // Each new slot's key names its slot once; Seal renews the rest.
            for (uint32_t k = count_; k < count; ++k) grown[k].key.Set(0, k + 1, 0);
            delete[] slots_;
            slots_ = grown;
            cursor_ = count_;
            count_ = count;
        } else {
            cursor_ = 0;
        }
        roundSkips_ = 0;
    }
}

size_t ValueTable::Live() const {
    size_t n = 0;
    for (uint32_t k = 0; k < count_; ++k)
        if (slots_[k].key.Kind() != 0) ++n;
    return n + numbers_[0] + numbers_[1];
}

std::string ValueTable::LiveSummary() const {
    std::map<std::string, size_t> byKind;
    for (uint32_t k = 0; k < count_; ++k)
        if (slots_[k].key.Kind() != 0) byKind[KindName(slots_[k].value.kind)] += 1;
    if (numbers_[0]) byKind[KindName(Kind::Integer)] += numbers_[0];
    if (numbers_[1]) byKind[KindName(Kind::Float)] += numbers_[1];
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
    cursor_ = 0;
    roundSkips_ = 0;
    numbers_[0] = numbers_[1] = 0;
    delete[] old;
}

}  // namespace stage
