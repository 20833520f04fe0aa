// The stage's value: what Lingo variables hold, what list items are and
// what a host value handle refers to.
//
// An LValue is 16 bytes: a kind and one 8-byte word. Integers and floats
// live in the word; strings, symbols, lists, instances and Xtra references
// point at a counted box, so copying a value costs at most one count
// increment and moving it costs nothing. Lists are shared by reference (as
// Lingo lists are) and change in place; a string's box never changes once
// made, so sharing it is invisible to scripts. The counts are plain
// integers: the stage runs on one thread. A list that holds itself is never
// freed (as with any counted reference); nothing in the stage depends on it.
//
// List items are stored contiguously in an LItems block that grows fourfold
// up to 4096 items and then by half, through ResizeItemBlock (fast_paths.h):
// an LValue holds no pointer into itself, so moving its bytes is a move, and
// large blocks grow without copying (remapped natively, committed in place
// on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>

#include "stage/host/fast_paths.h"

namespace stage {

struct LBox;
struct LList;
struct LText;
struct LRef;
struct LingoInstance;
struct Plugin;

enum class Kind : uint32_t {
    Void = 0,
    Integer = 1,
    Float = 2,
    String = 3,    // this kind and every one after it lives in a counted box
    Symbol = 4,
    List = 5,
    Instance = 6,  // an object made with new(xtra "NAME")
    XtraRef = 7,   // the value of xtra "NAME"
};

struct LValue {
    Kind kind;
    // Which member is meant follows from kind: i (Integer), d (Float), text
    // (String, Symbol), list (List), ref (Instance, XtraRef). Only the
    // constructors below set the pointers.
    union {
        int32_t i;
        double d;
        LText* text;
        LList* list;
        LRef* ref;
        LBox* box;      // any of the three, for the count
        uint64_t raw_;  // the whole word, for copying
    };

    LValue() noexcept : kind(Kind::Void), raw_(0) {}
    LValue(const LValue& o) noexcept : kind(o.kind), raw_(o.raw_) { Retain(); }
    LValue(LValue&& o) noexcept : kind(o.kind), raw_(o.raw_) {
        o.kind = Kind::Void;
        o.raw_ = 0;
    }
    LValue& operator=(const LValue& o) noexcept {
        LValue copy(o);
        Swap(copy);
        return *this;
    }
    LValue& operator=(LValue&& o) noexcept {
        LValue taken(std::move(o));
        Swap(taken);
        return *this;
    }
    ~LValue() { Drop(); }

    static LValue Int(int32_t n) noexcept {
        LValue v;
        v.kind = Kind::Integer;
        v.i = n;
        return v;
    }
    static LValue Flt(double x) noexcept {
        LValue v;
        v.kind = Kind::Float;
        v.d = x;
        return v;
    }
    // The word of Int(n) and Flt(x), made in a register: building the
    // value and reading its word back would read 8 bytes just written as 4.
    static uint64_t IntWord(int32_t n) noexcept {
        uint64_t w = 0;
        std::memcpy(&w, &n, sizeof n);
        return w;
    }
    static uint64_t FloatWord(double x) noexcept {
        uint64_t w;
        std::memcpy(&w, &x, sizeof w);
        return w;
    }
    static LValue Str(std::string text);
    static LValue Sym(std::string name);
    static LValue NewList();
    static LValue Object(std::shared_ptr<LingoInstance> object, const std::string& name);
    static LValue Xtra(Plugin* plugin, const std::string& name);

    // The text of a String or Symbol (the name without '#'), and the name
    // of the Xtra of an Instance or XtraRef; empty for every other kind.
    const std::string& s() const noexcept;
    // The instance of an Instance value (null for other kinds).
    LingoInstance* object() const noexcept;
    // The Xtra of an XtraRef value (null for other kinds).
    Plugin* xtra() const noexcept;

    void Swap(LValue& o) noexcept {
        Kind k = kind;
        uint64_t r = raw_;
        kind = o.kind;
        raw_ = o.raw_;
        o.kind = k;
        o.raw_ = r;
    }

private:
    friend class LItems;
    // A number of the given kind and word (no count to take).
    LValue(Kind k, uint64_t word) noexcept : kind(k), raw_(word) {}
    void Retain() const noexcept;
    void Drop() noexcept;
    void Free() noexcept;  // the last reference went away
};

static_assert(sizeof(LValue) == 16, "an LValue is a kind and one 8-byte word");

// A list's items: a contiguous block of values, grown (LItems::Grow)
// through ResizeItemBlock.
class LItems {
public:
    LItems() = default;
    LItems(const LItems&) = delete;
    LItems& operator=(const LItems&) = delete;
    ~LItems() { clear(); Release(); }
    LItems& operator=(std::initializer_list<LValue> items);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    LValue& operator[](size_t k) { return data_[k]; }
    const LValue& operator[](size_t k) const { return data_[k]; }
    LValue* begin() { return data_; }
    LValue* end() { return data_ + size_; }
    const LValue* begin() const { return data_; }
    const LValue* end() const { return data_ + size_; }

    // Room for n items without growing; throws std::bad_alloc on failure.
    void reserve(size_t n);
    // v may be one of this list's own items: it is copied (or moved) out
    // before the block can move.
    void push_back(const LValue& v) {
        if (size_ == cap_) {
            LValue copy(v);
            Grow();
            new (data_ + size_) LValue(std::move(copy));
        } else {
            new (data_ + size_) LValue(v);
        }
        ++size_;
    }
    void push_back(LValue&& v) {
        LValue taken(std::move(v));
        if (size_ == cap_) Grow();
        new (data_ + size_) LValue(std::move(taken));
        ++size_;
    }
    // push_back of a number (no count to take) when there is room: false
    // when the block would have to grow.
    bool PushNumberIfRoom(const LValue& v) noexcept { return PushNumberIfRoom(v.kind, v.raw_); }
    // The same for a number given as its kind (Void, Integer or Float) and word.
    bool PushNumberIfRoom(Kind kind, uint64_t word) noexcept {
        if (size_ == cap_) return false;
        new (data_ + size_) LValue(kind, word);
        ++size_;
        return true;
    }
    // Appends n integers (or floats) at once, growing the block once to
    // just hold them; throws std::bad_alloc with the list unchanged.
    void AppendIntegers(const int32_t* values, size_t n);
    void AppendFloats(const double* values, size_t n);
    // Writes one number (kind Integer or Float, its word) into items first,
    // first + step, ... up to the end (step >= 1).
    void SetNumbers(size_t first, size_t step, Kind kind, uint64_t word) noexcept;
    void clear();

private:
    // Room for n more items after the last (reserved, not yet made).
    LValue* RoomAfterItems(size_t n);
    void Grow();
    void Release();
    LValue* data_ = nullptr;
    size_t size_ = 0;
    size_t cap_ = 0;
};

// The counted box of every kind from String on: Retain and Drop reach the
// count through it whatever the kind.
struct LBox {
    uint32_t refs = 1;
};

struct LList : LBox {
    LItems items;
};

struct LText : LBox {
    std::string text;
};

struct LRef : LBox {
    std::shared_ptr<LingoInstance> object;  // Instance
    Plugin* xtra = nullptr;                 // XtraRef
    std::string name;                       // the Xtra's name
};

inline void LValue::Retain() const noexcept {
    if (kind >= Kind::String) ++box->refs;
}

inline void LValue::Drop() noexcept {
    if (kind >= Kind::String && --box->refs == 0) Free();
}

const char* KindName(Kind k);

}  // namespace stage
