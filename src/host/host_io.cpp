#include "host/host_io.h"

#include <cstring>

namespace host {
namespace {

const nyx::Value kVoid = {0, {0, 0, 0}};

// Makes *v void field by field. The list loops below do this once per item:
// a copy of kVoid becomes a memset, which a sanitized build turns into a
// call of the runtime's for 16 bytes; these stay plain stores.
__attribute__((always_inline)) inline void SetVoid(nyx::Value* v) {
    v->kind = 0;
    v->word[0] = 0;
    v->word[1] = 0;
    v->word[2] = 0;
}

// Releases whatever the result slot held, so overwriting a result (a handler
// may store 0 first and a list later) does not leak the earlier value.
void ClearResult(XtraInstance* self, nyx::CallRecord* call) {
    if (self->values) self->values->ReleaseValue(&call->result);
    call->result = kVoid;
}

}  // namespace

const nyx::Value* Arg(nyx::CallRecord* call, int k) {
    if (!call || !call->args || k < 0 || k >= call->argCount) return &kVoid;
    return &call->args[k];
}

int32_t ArgInteger(XtraInstance* self, nyx::CallRecord* call, int k) {
    int32_t n = 0;
    if (self->values) self->values->ToInteger(Arg(call, k), &n);
    return n;
}

double ArgFloat(XtraInstance* self, nyx::CallRecord* call, int k) {
    double d = 0.0;
    if (self->values) self->values->ToFloat(Arg(call, k), &d);
    return d;
}

void ArgString(XtraInstance* self, nyx::CallRecord* call, int k, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    if (self->values) self->values->ToString(Arg(call, k), buffer, size);
    buffer[size - 1] = '\0';
}

void ResultInteger(XtraInstance* self, nyx::CallRecord* call, int32_t n) {
    if (!self->values) return;
    ClearResult(self, call);
    self->values->FromInteger(n, &call->result);
}

void ResultFloat(XtraInstance* self, nyx::CallRecord* call, double d) {
    if (!self->values) return;
    ClearResult(self, call);
    self->values->FromFloat(d, &call->result);
}

void ResultString(XtraInstance* self, nyx::CallRecord* call, const char* text) {
    if (!self->values) return;
    ClearResult(self, call);
    self->values->FromString(text ? text : "", &call->result);
}

nyx::Value* ResultNewList(XtraInstance* self, nyx::CallRecord* call) {
    if (!self->lists) return nullptr;
    ClearResult(self, call);
    self->lists->NewList(&call->result);
    return &call->result;
}

static void AppendMade(XtraInstance* self, nyx::Value* list, nyx::Value* item) {
    self->lists->Append(list, item);
    self->values->ReleaseValue(item);
}

void AppendInteger(XtraInstance* self, nyx::Value* list, int32_t n) {
    if (!list || !self->lists || !self->values) return;
    nyx::Value v = kVoid;
    if (self->values->FromInteger(n, &v) == nyx::kOk) AppendMade(self, list, &v);
}

void AppendFloat(XtraInstance* self, nyx::Value* list, double d) {
    if (!list || !self->lists || !self->values) return;
    nyx::Value v = kVoid;
    if (self->values->FromFloat(d, &v) == nyx::kOk) AppendMade(self, list, &v);
}

void AppendString(XtraInstance* self, nyx::Value* list, const char* text) {
    if (!list || !self->lists || !self->values) return;
    nyx::Value v = kVoid;
    if (self->values->FromString(text ? text : "", &v) == nyx::kOk) AppendMade(self, list, &v);
}

int32_t ListCount(XtraInstance* self, const nyx::Value* list) {
    if (!self->lists || !list) return 0;
    return self->lists->Count(list);
}

int32_t ListInteger(XtraInstance* self, const nyx::Value* list, int32_t position) {
    int32_t n = 0;
    if (!self->lists || !self->values || !list) return n;
    nyx::Value item = kVoid;
    if (self->lists->GetAt(list, position, &item) == nyx::kOk) {
        self->values->ToInteger(&item, &n);
        self->values->ReleaseValue(&item);
    }
    return n;
}

double ListFloat(XtraInstance* self, const nyx::Value* list, int32_t position) {
    double d = 0.0;
    if (!self->lists || !self->values || !list) return d;
    nyx::Value item = kVoid;
    if (self->lists->GetAt(list, position, &item) == nyx::kOk) {
        self->values->ToFloat(&item, &d);
        self->values->ReleaseValue(&item);
    }
    return d;
}

namespace {

// Items 1 .. count of list, each converted by `convert` (ToFloat or
// ToInteger of the host's values) into out[i], preset to 0 for an item the
// host cannot give or convert.
template <typename T, typename Convert>
void ReadList(XtraInstance* self, const nyx::Value* list, T* out, int32_t count, Convert convert) {
    if (!out || count <= 0) return;
    nyx::HostLists* lists = self->lists;
    nyx::HostValues* values = self->values;
    if (!lists || !values || !list) {
        for (int32_t i = 0; i < count; ++i) out[i] = T(0);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        T v = T(0);
        nyx::Value item;
        SetVoid(&item);
        if (lists->GetAt(list, i + 1, &item) == nyx::kOk) {
            convert(values, &item, &v);
            values->ReleaseValue(&item);
        }
        out[i] = v;
    }
}

// Makes a float value of each of at(0) .. at(count - 1), appends it and
// releases it.
template <typename Count, typename At>
void AppendEachFloat(XtraInstance* self, nyx::Value* list, Count count, At at) {
    nyx::HostLists* lists = self->lists;
    nyx::HostValues* values = self->values;
    if (!list || !lists || !values) return;
    for (Count i = 0; i < count; ++i) {
        nyx::Value v;
        SetVoid(&v);
        if (values->FromFloat(at(i), &v) == nyx::kOk) {
            lists->Append(list, &v);
            values->ReleaseValue(&v);
        }
    }
}

// The integers of a whole list, each distinct number made once: Append
// takes its own reference to the item, so one value serves every position
// the number occurs at and is released once, after its last append. The
// values are kept direct-mapped by the number's low 8 bits (a capture's
// values, 0 .. 255, all fit at once); a different number at a taken entry
// releases the value there and makes its own. A number the host refuses to
// make is skipped wherever it occurs, and asked for again each time, as the
// one-item helper would.
class MadeIntegers {
public:
    explicit MadeIntegers(nyx::HostValues* values) : values_(values) {}
    MadeIntegers(const MadeIntegers&) = delete;
    MadeIntegers& operator=(const MadeIntegers&) = delete;
    ~MadeIntegers() {
        for (uint32_t k = 0; k < kEntries; ++k)
            if (made_[k]) values_->ReleaseValue(&value_[k]);
    }

    // The value of n, or null when the host did not make it.
    const nyx::Value* Of(int32_t n) {
        const uint32_t k = static_cast<uint32_t>(n) & (kEntries - 1);
        if (made_[k] && number_[k] == n) return &value_[k];
        if (made_[k]) {
            values_->ReleaseValue(&value_[k]);
            made_[k] = false;
        }
        SetVoid(&value_[k]);
        if (values_->FromInteger(n, &value_[k]) != nyx::kOk) return nullptr;
        made_[k] = true;
        number_[k] = n;
        return &value_[k];
    }

private:
    static constexpr uint32_t kEntries = 256;
    nyx::HostValues* values_;
    nyx::Value value_[kEntries];
    int32_t number_[kEntries];
    bool made_[kEntries] = {};
};

template <typename T, typename Count>
void AppendEachInteger(XtraInstance* self, nyx::Value* list, const T* items, Count count) {
    nyx::HostLists* lists = self->lists;
    nyx::HostValues* values = self->values;
    if (!list || !lists || !values || !items) return;
    MadeIntegers made(values);
    for (Count i = 0; i < count; ++i) {
        if (const nyx::Value* v = made.Of(static_cast<int32_t>(items[i]))) lists->Append(list, v);
    }
}

}  // namespace

void ReadFloatList(XtraInstance* self, const nyx::Value* list, double* out, int32_t count) {
    ReadList(self, list, out, count,
             [](nyx::HostValues* values, const nyx::Value* item, double* d) { values->ToFloat(item, d); });
}

void ReadIntegerList(XtraInstance* self, const nyx::Value* list, int32_t* out, int32_t count) {
    ReadList(self, list, out, count,
             [](nyx::HostValues* values, const nyx::Value* item, int32_t* n) { values->ToInteger(item, n); });
}

void AppendFloats(XtraInstance* self, nyx::Value* list, const double* items, int32_t count) {
    if (!items) return;
    AppendEachFloat(self, list, count, [items](int32_t i) { return items[i]; });
}

void AppendFloats(XtraInstance* self, nyx::Value* list, const float* items, int32_t count) {
    if (!items) return;
    AppendEachFloat(self, list, count, [items](int32_t i) { return static_cast<double>(items[i]); });
}

void AppendFloatPairs(XtraInstance* self, nyx::Value* list, const double* first, const double* second, int32_t pairs) {
    if (!first || !second || pairs <= 0) return;
    AppendEachFloat(self, list, 2 * static_cast<int64_t>(pairs),
                    [first, second](int64_t i) { return (i & 1) ? second[i >> 1] : first[i >> 1]; });
}

void AppendIntegers(XtraInstance* self, nyx::Value* list, const int32_t* items, int32_t count) {
    AppendEachInteger(self, list, items, count);
}

void AppendIntegers(XtraInstance* self, nyx::Value* list, const uint8_t* items, uint32_t count) {
    AppendEachInteger(self, list, items, count);
}

void Print(XtraInstance* self, const char* text) {
    if (self->messages && text) self->messages->Print(text);
}

void Print1(XtraInstance* self, const char* format, int32_t a) {
    if (self->messages && format) self->messages->Print1(format, a);
}

void* Alloc(XtraInstance* self, uint32_t bytes) {
    if (!self->header.allocator) return nullptr;
    return self->header.allocator->Alloc(bytes);
}

void Free(XtraInstance* self, void* block) {
    if (block && self->header.allocator) self->header.allocator->Free(block);
}

}  // namespace host
