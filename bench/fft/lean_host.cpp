#include "lean_host.h"

#include <cmath>
#include <cstring>

namespace fftbench {
namespace {

constexpr uint32_t kVoid = 0, kInt = 1, kFloat = 2, kList = 5;

nyx::Value Number(uint32_t kind, double d, int32_t i) {
    nyx::Value v{kind, {0, 0, 0}};
    if (kind == kFloat)
        std::memcpy(v.word, &d, sizeof d);
    else
        v.word[0] = static_cast<uint32_t>(i);
    return v;
}

double FloatOf(const nyx::Value& v) {
    double d;
    std::memcpy(&d, v.word, sizeof d);
    return d;
}

}  // namespace

struct LeanHost::Values final : nyx::HostValues {
    explicit Values(LeanHost* h) : host(h) {}
    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid*, void** out) override {
        *out = nullptr;
        return nyx::kErrNoInterface;
    }
    uint32_t NYX_STDCALL AddRef() override { return 1; }
    uint32_t NYX_STDCALL Release() override { return 1; }
    nyx::HostCode NYX_STDCALL ToInteger(const nyx::Value* v, int32_t* out) override {
        *out = 0;
        if (v->kind == kInt) *out = static_cast<int32_t>(v->word[0]);
        else if (v->kind == kFloat) *out = static_cast<int32_t>(std::lround(FloatOf(*v)));
        else return nyx::kErrBadArgument;
        return nyx::kOk;
    }
    nyx::HostCode NYX_STDCALL ToFloat(const nyx::Value* v, double* out) override {
        *out = 0.0;
        if (v->kind == kFloat) *out = FloatOf(*v);
        else if (v->kind == kInt) *out = static_cast<int32_t>(v->word[0]);
        else return nyx::kErrBadArgument;
        return nyx::kOk;
    }
    nyx::HostCode NYX_STDCALL ToString(const nyx::Value*, char* buffer, uint32_t size) override {
        if (size) buffer[0] = '\0';
        return nyx::kErrBadArgument;
    }
    nyx::HostCode NYX_STDCALL FromInteger(int32_t n, nyx::Value* out) override {
        *out = Number(kInt, 0, n);
        return nyx::kOk;
    }
    nyx::HostCode NYX_STDCALL FromFloat(double d, nyx::Value* out) override {
        *out = Number(kFloat, d, 0);
        return nyx::kOk;
    }
    nyx::HostCode NYX_STDCALL FromString(const char*, nyx::Value* out) override {
        *out = nyx::Value{kVoid, {0, 0, 0}};
        return nyx::kErrBadArgument;
    }
    nyx::HostCode NYX_STDCALL ReleaseValue(nyx::Value* v) override {
        host->Release(v);
        return nyx::kOk;
    }
    LeanHost* host;
};

struct LeanHost::Lists final : nyx::HostLists {
    explicit Lists(LeanHost* h) : host(h) {}
    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid*, void** out) override {
        *out = nullptr;
        return nyx::kErrNoInterface;
    }
    uint32_t NYX_STDCALL AddRef() override { return 1; }
    uint32_t NYX_STDCALL Release() override { return 1; }
    nyx::HostCode NYX_STDCALL NewList(nyx::Value* out) override {
        host->Release(out);  // the result slot may hold a value
        *out = host->MakeList({});
        return nyx::kOk;
    }
    nyx::HostCode NYX_STDCALL Append(nyx::Value* list, const nyx::Value* item) override {
        if (list->kind != kList || (item->kind != kInt && item->kind != kFloat)) return nyx::kErrBadArgument;
        host->lists_[list->word[0]].push_back(*item);
        return nyx::kOk;
    }
    int32_t NYX_STDCALL Count(const nyx::Value* list) override {
        return list->kind == kList ? static_cast<int32_t>(host->lists_[list->word[0]].size()) : 0;
    }
    nyx::HostCode NYX_STDCALL GetAt(const nyx::Value* list, int32_t position, nyx::Value* out) override {
        *out = nyx::Value{kVoid, {0, 0, 0}};
        if (list->kind != kList) return nyx::kErrBadArgument;
        const std::vector<nyx::Value>& items = host->lists_[list->word[0]];
        if (position < 1 || static_cast<size_t>(position) > items.size()) return nyx::kErrBadArgument;
        *out = items[position - 1];
        return nyx::kOk;
    }
    LeanHost* host;
};

LeanHost::LeanHost() : values_(new Values(this)), listsService_(new Lists(this)) {}

LeanHost::~LeanHost() {
    delete values_;
    delete listsService_;
}

void LeanHost::Attach(host::XtraInstance* x) {
    savedValues_ = x->values;
    savedLists_ = x->lists;
    x->values = values_;
    x->lists = listsService_;
}

void LeanHost::Detach(host::XtraInstance* x) {
    x->values = savedValues_;
    x->lists = savedLists_;
}

nyx::Value LeanHost::MakeList(const std::vector<double>& items) {
    uint32_t id;
    if (!freeLists_.empty()) {
        id = freeLists_.back();
        freeLists_.pop_back();
    } else {
        id = static_cast<uint32_t>(lists_.size());
        lists_.emplace_back();
    }
    std::vector<nyx::Value>& list = lists_[id];
    list.clear();
    for (double d : items) list.push_back(Number(kFloat, d, 0));
    nyx::Value v{kList, {id, 0, 0}};
    return v;
}

nyx::Value LeanHost::MakeInt(int32_t n) { return Number(kInt, 0, n); }

std::vector<double> LeanHost::Floats(const nyx::Value& list) const {
    std::vector<double> out;
    if (list.kind != kList) return out;
    for (const nyx::Value& v : lists_[list.word[0]]) out.push_back(v.kind == kFloat ? FloatOf(v) : 0.0);
    return out;
}

void LeanHost::Release(nyx::Value* v) {
    if (v->kind == kList) freeLists_.push_back(v->word[0]);
    *v = nyx::Value{kVoid, {0, 0, 0}};
}

}  // namespace fftbench
