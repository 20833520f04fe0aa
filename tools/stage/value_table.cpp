#include "value_table.h"

#include <map>
#include <utility>

namespace stage {
namespace {
const LValue kVoidValue;
}

nyx::Value ValueTable::Make(LValue v) {
    nyx::Value h = {0, {0, 0, 0}};
    if (v.kind == Kind::Void) return h;
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[index];
    h.kind = static_cast<uint32_t>(v.kind);
    s.value = std::move(v);
    s.used = true;
    s.generation += 1;
    ++live_;
    h.word[0] = index + 1;
    h.word[1] = s.generation;
    return h;
}

LValue* ValueTable::LookupMutable(const nyx::Value* h) {
    if (!h || h->kind == 0) return nullptr;
    uint32_t index = h->word[0] - 1;
    if (h->word[0] == 0 || index >= slots_.size()) return nullptr;
    Slot& s = slots_[index];
    if (!s.used || s.generation != h->word[1] || h->word[2] != 0) return nullptr;
    if (static_cast<uint32_t>(s.value.kind) != h->kind) return nullptr;
    return &s.value;
}

const LValue* ValueTable::Lookup(const nyx::Value* h) const {
    if (h && h->kind == 0) return &kVoidValue;
    return const_cast<ValueTable*>(this)->LookupMutable(h);
}

bool ValueTable::Release(nyx::Value* h) {
    if (!h) return false;
    if (h->kind == 0) {
        *h = nyx::Value{0, {0, 0, 0}};
        return true;
    }
    if (!LookupMutable(h)) return false;
    uint32_t index = h->word[0] - 1;
    Slot& s = slots_[index];
    s.value = LValue();
    s.used = false;
    free_.push_back(index);
    --live_;
    *h = nyx::Value{0, {0, 0, 0}};
    return true;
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
    free_.clear();
    live_ = 0;
    old.clear();
}

}  // namespace stage
