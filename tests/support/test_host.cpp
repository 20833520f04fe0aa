// testhost::Host over the stage's host (stage::StageHost). Everything the
// plug-in calls is the stage's code; this file only makes instances, builds
// and reads values in the stage's value table, and switches on the hooks:
//   messages are captured (TakeMessages), new blocks are filled with 0xCD
//   (host blocks are not zero-filled, and a plug-in relying on zeros shows),
//   freed blocks of 4 KiB and more are kept for the hosts made after (one
//   cache for the process: a fuzz target makes a host per input, and its
//   large blocks would be fresh mappings every time; see stage::BlockCache),
//   host objects are not charged as allocations (FailAllocation counts the
//   plug-in's Alloc calls only), and any registry dictionary is accepted.
// The stage's misuse reports ("nyx-stage: ...") still go to standard error.
#include "test_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "stage/host/block_cache.h"  // NYX_STAGE_ASAN
#include "stage/host/stage_host.h"
#include "xtra/lifecycle.h"

#if defined(NYX_STAGE_ASAN)
#include <sanitizer/asan_interface.h>
#define NYX_TEST_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define NYX_TEST_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define NYX_TEST_POISON(p, n) ((void)(p), (void)(n))
#define NYX_TEST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace testhost {
namespace {

const nyx::Value kVoidValue = {0, {0, 0, 0}};

// A call's argument array: up to kInline values in place, with the rest of
// the room poisoned while it is in use; more in a heap block of their size.
class ArgumentArray {
public:
    explicit ArgumentArray(size_t count) : count_(count) {
        if (count > kInline) heap_.resize(count);
        else NYX_TEST_POISON(inline_ + count, (kInline - count) * sizeof(nyx::Value));
    }
    ~ArgumentArray() {
        if (count_ <= kInline) NYX_TEST_UNPOISON(inline_ + count_, (kInline - count_) * sizeof(nyx::Value));
    }
    ArgumentArray(const ArgumentArray&) = delete;
    ArgumentArray& operator=(const ArgumentArray&) = delete;
    nyx::Value* data() { return count_ > kInline ? heap_.data() : inline_; }

private:
    static constexpr size_t kInline = 16;
    size_t count_;
    nyx::Value inline_[kInline];
    std::vector<nyx::Value> heap_;
};

// Freed blocks kept for the next hosts: up to 64 MiB, of 4 KiB and more.
stage::BlockCache& SharedCache() {
    static stage::BlockCache cache(64u << 20, 4096, 64u << 20);
    return cache;
}

stage::LValue Build(const Item& item) {
    switch (item.kind) {
        case Item::kInt: return stage::LValue::Int(item.i);
        case Item::kFloat: return stage::LValue::Flt(item.d);
        case Item::kString: return stage::LValue::Str(item.s);
        case Item::kList: {
            stage::LValue list = stage::LValue::NewList();
            list.list->items.reserve(item.items.size());
            for (const Item& sub : item.items) list.list->items.push_back(Build(sub));
            return list;
        }
    }
    return stage::LValue();
}

int32_t IntOf(const stage::LValue& v) { return v.kind == stage::Kind::Integer ? v.i : 0; }

double FloatOf(const stage::LValue& v) {
    if (v.kind == stage::Kind::Float) return v.d;
    if (v.kind == stage::Kind::Integer) return static_cast<double>(v.i);
    return std::nan("");
}

// Every item of a list read with `read` (nothing for no list).
template <class T>
std::vector<T> ItemsOf(const stage::LList* list, T (*read)(const stage::LValue&)) {
    std::vector<T> out;
    if (!list) return out;
    out.reserve(list->items.size());
    for (const stage::LValue& item : list->items) out.push_back(read(item));
    return out;
}

}  // namespace

struct Host::Impl {
    stage::StageHost host;
    std::string messages;
    std::vector<host::XtraInstance*> instances;
    nyx::HostCode lastCreate = nyx::kOk;

    Impl() {
        host.messageLog = &messages;
        host.chargeHostObjects = false;
        host.memory.SetFill(0xCD);
        host.memory.SetBlockCache(&SharedCache());
        host.registrar.AcceptAnyDictionary(true);
    }

    const stage::LValue* Read(const nyx::Value& v) const { return host.values.Lookup(&v); }
    const stage::LList* ListOf(const nyx::Value& v) const {
        const stage::LValue* x = Read(v);
        return x && x->kind == stage::Kind::List ? x->list : nullptr;
    }
    nyx::Value Make(stage::LValue v) { return host.values.Make(std::move(v)); }
    void Release(nyx::Value* v) {
        host.valuesService.ReleaseValue(v);
        *v = kVoidValue;
    }
    nyx::Value Run(std::initializer_list<nyx::Value> args, nyx::HostCode* code,
                   nyx::HostCode (*call)(void* context, nyx::CallRecord* rec), void* context, uint32_t selector) {
        // `me` and the arguments, on the stack for a short call: the
        // array's unused tail is poisoned for AddressSanitizer, so reading
        // past the last argument is caught as in a block of their size (a
        // longer call's).
        const size_t count = args.size() + 1;
        ArgumentArray storage(count);
        nyx::Value* argv = storage.data();
        argv[0] = kVoidValue;
        std::copy(args.begin(), args.end(), argv + 1);
        nyx::CallRecord rec{};
        rec.selector = selector;
        rec.result = kVoidValue;
        rec.argCount = static_cast<int32_t>(count);
        rec.args = argv;
        // As the stage's interpreter does: a value stored over the running
        // call's result releases what the result held.
        nyx::Value* saved = host.currentResult;
        host.currentResult = &rec.result;
        const nyx::HostCode c = call(context, &rec);
        host.currentResult = saved;
        if (code) *code = c;
        for (size_t k = 0; k < count; ++k) Release(&argv[k]);
        return rec.result;
    }

    // The instance header's operations. QueryInterface answers with the
    // host services, as the callback does: a test instance has no
    // interfaces of its own on the host's side.
    static nyx::HostCode NYX_STDCALL HeaderQuery(nyx::HostObjectHeader* self, const nyx::Guid* iid, void** out) {
        if (!out) return nyx::kErrBadArgument;
        *out = nullptr;
        if (!iid) return nyx::kErrBadArgument;
        return static_cast<Impl*>(self->hostData)->host.callbackService.QueryInterface(iid, out);
    }
    static uint32_t NYX_STDCALL HeaderAddRef(nyx::HostObjectHeader* self) {
        return static_cast<uint32_t>(++self->refCount);
    }
    static uint32_t NYX_STDCALL HeaderRelease(nyx::HostObjectHeader* self) {
        return static_cast<uint32_t>(--self->refCount);
    }
    static const nyx::HostObjectOps kHeaderOps;
};

const nyx::HostObjectOps Host::Impl::kHeaderOps = {&Host::Impl::HeaderQuery, &Host::Impl::HeaderAddRef,
                                                   &Host::Impl::HeaderRelease};

Host::Host() : impl_(new Impl) {}

Host::~Host() {
    while (!impl_->instances.empty()) DestroyInstance(impl_->instances.back());
    delete impl_;
}

host::XtraInstance* Host::NewInstance() {
    auto* x = static_cast<host::XtraInstance*>(std::calloc(1, sizeof(host::XtraInstance)));
    if (!x) std::abort();
    x->header.ops = &Impl::kHeaderOps;
    x->header.refCount = 1;
    x->header.callback = &impl_->host.callbackService;
    x->header.allocator = &impl_->host.memory;
    x->header.hostData = impl_;
    impl_->instances.push_back(x);
    impl_->lastCreate = xtra::CreateInstance(&x->header);
    return x;
}

nyx::HostCode Host::LastCreateCode() const { return impl_->lastCreate; }

void Host::DestroyInstance(host::XtraInstance* x) {
    if (!x) return;
    for (size_t i = 0; i < impl_->instances.size(); ++i)
        if (impl_->instances[i] == x) {
            impl_->instances.erase(impl_->instances.begin() + static_cast<std::ptrdiff_t>(i));
            xtra::DestroyInstance(&x->header);
            std::free(x);
            return;
        }
}

nyx::Value Host::Void() { return kVoidValue; }
nyx::Value Host::Int(int32_t n) { return impl_->Make(stage::LValue::Int(n)); }
nyx::Value Host::Float(double d) { return impl_->Make(stage::LValue::Flt(d)); }
nyx::Value Host::Str(const std::string& text) { return impl_->Make(stage::LValue::Str(text)); }
nyx::Value Host::List(const std::vector<Item>& items) { return impl_->Make(Build(Item(items))); }

nyx::Value Host::IntList(const std::vector<int32_t>& items) { return IntList(items.data(), items.size()); }

nyx::Value Host::FloatList(const std::vector<double>& items) { return FloatList(items.data(), items.size()); }

nyx::Value Host::IntList(const int32_t* items, size_t n) {
    stage::LValue list = stage::LValue::NewList();
    list.list->items.AppendIntegers(items, n);  // numbers need no counts: one block, filled
    return impl_->Make(std::move(list));
}

nyx::Value Host::FloatList(const double* items, size_t n) {
    stage::LValue list = stage::LValue::NewList();
    list.list->items.AppendFloats(items, n);
    return impl_->Make(std::move(list));
}

struct KeptList::Impl {
    stage::LValue list = stage::LValue::NewList();
    stage::LItems& items() { return list.list->items; }
    // The list to fill anew: this one emptied, or a new one while a host's
    // value still holds this one.
    stage::LItems& Fresh() {
        if (list.list->refs > 1) list = stage::LValue::NewList();
        else items().clear();
        return items();
    }
};

KeptList::KeptList() : impl_(new Impl) {}
KeptList::~KeptList() { delete impl_; }
size_t KeptList::size() const { return impl_->items().size(); }
bool KeptList::InUse() const { return impl_->list.list->refs > 1; }
void KeptList::AssignIntegers(const int32_t* items, size_t n) { impl_->Fresh().AppendIntegers(items, n); }
void KeptList::AssignFloats(const double* items, size_t n) { impl_->Fresh().AppendFloats(items, n); }
void KeptList::SetEveryInteger(size_t first, size_t step, int32_t v) {
    impl_->items().SetNumbers(first, step, stage::Kind::Integer, stage::LValue::IntWord(v));
}
void KeptList::SetEveryFloat(size_t first, size_t step, double v) {
    impl_->items().SetNumbers(first, step, stage::Kind::Float, stage::LValue::FloatWord(v));
}

nyx::Value Host::Share(KeptList& list) {
    nyx::Value out;
    impl_->host.values.PutCopy(list.impl_->list, &out);
    return out;
}

void Host::Release(nyx::Value& v) { impl_->Release(&v); }

nyx::Value Host::Call(host::LingoHandler handler, host::XtraInstance* x, std::initializer_list<nyx::Value> args,
                      nyx::HostCode* code) {
    struct Context {
        host::LingoHandler handler;
        host::XtraInstance* x;
    } context{handler, x};
    auto call = [](void* c, nyx::CallRecord* rec) {
        auto* ctx = static_cast<Context*>(c);
        return ctx->handler(ctx->x, rec);
    };
    return Run(args, code, call, &context, 0);
}

nyx::Value Host::Run(std::initializer_list<nyx::Value> args, nyx::HostCode* code, Caller call, void* context,
                     uint32_t selector) {
    return impl_->Run(args, code, call, context, selector);
}

Host::Kind Host::KindOf(const nyx::Value& v) const {
    const stage::LValue* x = impl_->Read(v);
    if (!x) return Kind::kVoid;
    switch (x->kind) {
        case stage::Kind::Integer: return Kind::kInt;
        case stage::Kind::Float: return Kind::kFloat;
        case stage::Kind::String: return Kind::kString;
        case stage::Kind::List: return Kind::kList;
        default: return Kind::kVoid;
    }
}

int32_t Host::AsInt(const nyx::Value& v) const {
    const stage::LValue* x = impl_->Read(v);
    return x ? IntOf(*x) : 0;
}

double Host::AsFloat(const nyx::Value& v) const {
    const stage::LValue* x = impl_->Read(v);
    return x ? FloatOf(*x) : std::nan("");
}

std::string Host::AsString(const nyx::Value& v) const {
    const stage::LValue* x = impl_->Read(v);
    return x && x->kind == stage::Kind::String ? x->s() : std::string();
}

std::vector<int32_t> Host::AsIntList(const nyx::Value& v) const { return ItemsOf(impl_->ListOf(v), IntOf); }
std::vector<double> Host::AsFloatList(const nyx::Value& v) const { return ItemsOf(impl_->ListOf(v), FloatOf); }

int32_t Host::ListCount(const nyx::Value& v) const {
    const stage::LList* l = impl_->ListOf(v);
    return l ? static_cast<int32_t>(l->items.size()) : -1;
}

namespace {

// Reads v with `read` (a member of Host), then releases it.
template <class T>
T Take(Host* host, T (Host::*read)(const nyx::Value&) const, nyx::Value v) {
    T got = (host->*read)(v);
    host->Release(v);
    return got;
}

}  // namespace

int32_t Host::TakeInt(nyx::Value v) { return Take(this, &Host::AsInt, v); }
double Host::TakeFloat(nyx::Value v) { return Take(this, &Host::AsFloat, v); }
std::string Host::TakeString(nyx::Value v) { return Take(this, &Host::AsString, v); }
std::vector<int32_t> Host::TakeIntList(nyx::Value v) { return Take(this, &Host::AsIntList, v); }
std::vector<double> Host::TakeFloatList(nyx::Value v) { return Take(this, &Host::AsFloatList, v); }

std::string Host::TakeMessages() {
    std::string m;
    m.swap(impl_->messages);
    return m;
}

size_t Host::LiveBlocks() const { return impl_->host.memory.LiveBlocks(); }
size_t Host::LiveValues() const { return impl_->host.values.Live(); }
void Host::FailAllocation(uint64_t nth) {
    impl_->host.memory.SetFailAt(nth == 0 ? 0 : impl_->host.memory.Allocations() + nth);
}
uint64_t Host::Allocations() const { return impl_->host.memory.Allocations(); }
size_t Host::BlockSize(const void* block) const {
    uint32_t size = 0;
    return impl_->host.memory.BlockSize(block, &size) ? size : 0;
}
size_t Host::BadFrees() const { return impl_->host.memory.BadFrees(); }
size_t Host::BadReleases() const { return impl_->host.BadReleases(); }
int32_t Host::ServiceRefs() const { return impl_->host.ServiceRefsHeld(); }

void Host::RefuseService(const nyx::Guid& iid, nyx::HostCode code) { impl_->host.RefuseService(iid, code); }

void Host::FailFileOp(const std::string& op, nyx::HostCode code) {
    static const std::pair<const char*, stage::FileOp> kOps[] = {
        {"SetPath", stage::FileOp::SetPath}, {"GetStream", stage::FileOp::GetStream},
        {"Exists", stage::FileOp::Exists},   {"Create", stage::FileOp::Create},
        {"Delete", stage::FileOp::Delete},   {"Open", stage::FileOp::Open},
        {"Write", stage::FileOp::Write}};
    for (const auto& o : kOps)
        if (op == o.first) {
            impl_->host.FailFileOp(o.second, code);
            return;
        }
    std::fprintf(stderr, "testhost: FailFileOp of an unknown operation \"%s\"\n", op.c_str());
    std::abort();
}

void Host::FailRegistrar(nyx::HostCode addEntry, nyx::HostCode put) { impl_->host.registrar.FailWith(addEntry, put); }
int32_t Host::RegistrarPuts() const { return impl_->host.registrar.Puts(); }

nyx::HostCallback* Host::Callback() { return &impl_->host.callbackService; }
nyx::HostAllocator* Host::Allocator() { return &impl_->host.memory; }
nyx::HostValues* Host::Values() { return &impl_->host.valuesService; }
nyx::HostLists* Host::Lists() { return &impl_->host.listsService; }
nyx::HostMessages* Host::Messages() { return &impl_->host.messagesService; }
nyx::HostRegistrar* Host::Registrar() { return &impl_->host.registrar; }

std::string Host::RegisteredText() const {
    std::string text;
    impl_->host.registrar.LastItem("msgTable", &text);
    return text;
}

}  // namespace testhost
