#include "stage/host/value.h"

#include <cstdlib>
#include <cstring>

namespace stage {
namespace {
const std::string kNoText;
}

LValue LValue::Str(std::string text) {
    LValue v;
    v.text = new LText;
    v.kind = Kind::String;
    v.text->text = std::move(text);
    return v;
}

LValue LValue::Sym(std::string name) {
    LValue v = Str(std::move(name));
    v.kind = Kind::Symbol;
    return v;
}

LValue LValue::NewList() {
    LValue v;
    v.list = new LList;
    v.kind = Kind::List;
    return v;
}

LValue LValue::Object(std::shared_ptr<LingoInstance> object, const std::string& name) {
    LValue v;
    v.ref = new LRef;
    v.kind = Kind::Instance;
    v.ref->object = std::move(object);
    v.ref->name = name;
    return v;
}

LValue LValue::Xtra(Plugin* plugin, const std::string& name) {
    LValue v;
    v.ref = new LRef;
    v.kind = Kind::XtraRef;
    v.ref->xtra = plugin;
    v.ref->name = name;
    return v;
}

const std::string& LValue::s() const noexcept {
    switch (kind) {
        case Kind::String:
        case Kind::Symbol: return text->text;
        case Kind::Instance:
        case Kind::XtraRef: return ref->name;
        default: return kNoText;
    }
}

LingoInstance* LValue::object() const noexcept { return kind == Kind::Instance ? ref->object.get() : nullptr; }

Plugin* LValue::xtra() const noexcept { return kind == Kind::XtraRef ? ref->xtra : nullptr; }

void LValue::Free() noexcept {
    // The box goes first out of the value, so that whatever its destruction
    // sets off (a list's items, an instance's teardown) sees this value VOID.
    Kind k = kind;
    uint64_t r = raw_;
    kind = Kind::Void;
    raw_ = 0;
    LValue gone;
    gone.raw_ = r;
    switch (k) {
        case Kind::String:
        case Kind::Symbol: delete gone.text; break;
        case Kind::List: delete gone.list; break;
        case Kind::Instance:
        case Kind::XtraRef: delete gone.ref; break;
        default: break;
    }
}

LItems& LItems::operator=(std::initializer_list<LValue> items) {
    clear();
    reserve(items.size());
    for (const LValue& v : items) push_back(v);
    return *this;
}

void LItems::reserve(size_t n) {
    if (n <= cap_) return;
    if (n > SIZE_MAX / sizeof(LValue)) throw std::bad_alloc();
    // Relocating the items bytewise is a move: an LValue holds nothing that
    // points into itself.
    size_t granted = 0;
    void* block = ResizeItemBlock(static_cast<void*>(data_), cap_ * sizeof(LValue), n * sizeof(LValue), &granted);
    if (!block) throw std::bad_alloc();
    data_ = static_cast<LValue*>(block);
    cap_ = granted / sizeof(LValue);
}

void LItems::Grow() {
    // Four times as much up to 4096 items (64 KiB), where the room left
    // unused is small and each growth is a new block and a copy (a list
    // built item by item reaches 4096 in four of them); half as much again
    // after, so that the last growth of a long list leaves less unused
    // than doubling would.
    size_t want = cap_ < 16 ? 16 : (cap_ < 4096 ? cap_ * 4 : cap_ + cap_ / 2);
    if (want < cap_) throw std::bad_alloc();
    reserve(want);
}

LValue* LItems::RoomAfterItems(size_t n) {
    if (n > SIZE_MAX / sizeof(LValue) - size_) throw std::bad_alloc();
    reserve(size_ + n);
    return data_ + size_;
}

void LItems::AppendIntegers(const int32_t* values, size_t n) {
    LValue* out = RoomAfterItems(n);
    for (size_t k = 0; k < n; ++k) new (out + k) LValue(Kind::Integer, LValue::IntWord(values[k]));
    size_ += n;
}

void LItems::AppendFloats(const double* values, size_t n) {
    LValue* out = RoomAfterItems(n);
    for (size_t k = 0; k < n; ++k) new (out + k) LValue(Kind::Float, LValue::FloatWord(values[k]));
    size_ += n;
}

void LItems::SetNumbers(size_t first, size_t step, Kind kind, uint64_t word) noexcept {
    for (size_t k = first; k < size_; k += step) {
        if (data_[k].kind >= Kind::String) data_[k] = LValue(kind, word);  // releases what was there
        else {
            data_[k].kind = kind;
            data_[k].raw_ = word;
        }
    }
}

void LItems::clear() {
    // The items are taken out first: releasing one may release a list
    // that holds this one.
    LValue* items = data_;
    size_t n = size_;
    size_t cap = cap_;
    size_ = 0;
    data_ = nullptr;
    cap_ = 0;
    for (size_t k = 0; k < n; ++k) items[k].~LValue();
    FreeItemBlock(items, cap * sizeof(LValue));
}

void LItems::Release() {
    FreeItemBlock(data_, cap_ * sizeof(LValue));
    data_ = nullptr;
    cap_ = 0;
}

const char* KindName(Kind k) {
    switch (k) {
        case Kind::Void: return "void";
        case Kind::Integer: return "integer";
        case Kind::Float: return "float";
        case Kind::String: return "string";
        case Kind::Symbol: return "symbol";
        case Kind::List: return "list";
        case Kind::Instance: return "instance";
        case Kind::XtraRef: return "xtra";
    }
    return "unknown";
}

}  // namespace stage
