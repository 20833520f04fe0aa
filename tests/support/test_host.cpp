// The in-process test host. Values are encoded as
//   kind     0 void, 1 integer, 2 float, 3 string, 4 list
//   word[0]  integer / low half of the double / object handle
//   word[1]  high half of the double
//   word[2]  tracking id of a value the plug-in or the test owns (0: a copy
//            held inside a list, owned by the list)
// Strings and lists are reference-counted objects in a table, so a value
// holds no pointer and is the same on 32- and 64-bit builds.
#include "test_host.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "nyx/ids.h"
#include "xtra/instance.h"

namespace testhost {
namespace {

enum : uint32_t { kVoidKind = 0, kIntKind = 1, kFloatKind = 2, kStringKind = 3, kListKind = 4 };

const nyx::Value kVoidValue = {kVoidKind, {0, 0, 0}};

bool IsObject(const nyx::Value& v) { return v.kind == kStringKind || v.kind == kListKind; }

double DoubleOf(const nyx::Value& v) {
    uint64_t bits = (static_cast<uint64_t>(v.word[1]) << 32) | v.word[0];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Print1/Print2: only "%ld" and "%%" are conversions; everything else is
// copied as it stands, so plug-in text never reaches printf.
std::string Format(const char* format, const int32_t* numbers, int count) {
    std::string out;
    int used = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'd') {
            if (used < count) out += std::to_string(numbers[used++]);
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

struct Host::Impl {
    struct Object {
        int32_t refs = 1;
        bool isList = false;
        std::string text;
        std::vector<nyx::Value> items;  // untracked copies, each holding a reference
    };

    // ---- values ----
    std::unordered_map<uint32_t, Object> objects;
    uint32_t nextObject = 1;
    std::unordered_set<uint32_t> live;
    uint32_t nextId = 1;
    size_t badReleases = 0;

    // ---- memory ----
    std::unordered_map<void*, uint32_t> blocks;
    uint64_t allocations = 0;
    uint64_t failAt = 0;  // allocation number that returns null (0: none)
    size_t badFrees = 0;

    // ---- services ----
    std::string messages;
    std::string registered;
    int32_t puts = 0;
    nyx::HostCode addEntryCode = nyx::kOk, putCode = nyx::kOk;
    std::map<std::string, nyx::HostCode> fileFailures;
    std::vector<std::pair<nyx::Guid, nyx::HostCode>> refused;
    int32_t serviceRefs = 0;
    std::vector<XtraInstance*> instances;
    nyx::HostCode lastCreate = nyx::kOk;

    // Tracked value helpers.
    nyx::Value Track(nyx::Value v) {
        if (nextId == 0) nextId = 1;
        v.word[2] = nextId++;
        live.insert(v.word[2]);
        return v;
    }
    nyx::Value NewObject(Object o, uint32_t kind) {
        const uint32_t handle = nextObject++;
        objects.emplace(handle, std::move(o));
        return Track({kind, {handle, 0, 0}});
    }
    void Ref(const nyx::Value& v) {
        if (IsObject(v)) ++objects.at(v.word[0]).refs;
    }
    void Drop(const nyx::Value& v) {
        if (!IsObject(v)) return;
        auto it = objects.find(v.word[0]);
        if (it == objects.end()) return;
        if (--it->second.refs > 0) return;
        std::vector<nyx::Value> items = std::move(it->second.items);
        objects.erase(it);
        for (const nyx::Value& item : items) Drop(item);
    }
    // A value the caller may use: tracked and alive, or a plain number.
    const Object* ObjectOf(const nyx::Value& v) const {
        if (!IsObject(v)) return nullptr;
        auto it = objects.find(v.word[0]);
        return it == objects.end() ? nullptr : &it->second;
    }
    void Release(nyx::Value* v) {
        if (!v) return;
        if (v->word[2] != 0) {
            if (live.erase(v->word[2]) == 0) {
                ++badReleases;  // released twice, or never given out
                *v = kVoidValue;
                return;
            }
            Drop(*v);
        } else if (IsObject(*v)) {
            ++badReleases;  // a list's own copy: not the caller's to release
        }
        *v = kVoidValue;
    }
    nyx::Value Copy(const nyx::Value& v) {  // new tracked value for the caller
        nyx::Value c = v;
        c.word[2] = 0;
        Ref(c);
        return Track(c);
    }

    nyx::HostCode RefusalOf(const nyx::Guid& iid, bool* refused_out) const {
        for (const auto& r : refused)
            if (nyx::SameGuid(r.first, iid)) {
                *refused_out = true;
                return r.second;
            }
        *refused_out = false;
        return nyx::kOk;
    }
    nyx::HostCode FileFailure(const char* op) const {
        auto it = fileFailures.find(op);
        return it == fileFailures.end() ? nyx::kOk : it->second;
    }

    nyx::Value Build(const Item& item) {
        switch (item.kind) {
            case Item::kInt: return Track({kIntKind, {static_cast<uint32_t>(item.i), 0, 0}});
            case Item::kFloat: return MakeFloat(item.d);
            case Item::kString: {
                Object o;
                o.text = item.s;
                return NewObject(std::move(o), kStringKind);
            }
            case Item::kList: {
                nyx::Value list = NewObject(Object{1, true, {}, {}}, kListKind);
                for (const Item& sub : item.items) {
                    nyx::Value v = Build(sub);
                    AppendTo(list, v);
                    Release(&v);
                }
                return list;
            }
        }
        return kVoidValue;
    }
    nyx::Value MakeFloat(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return Track({kFloatKind, {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), 0}});
    }
    nyx::HostCode AppendTo(const nyx::Value& list, const nyx::Value& item) {
        if (list.kind != kListKind) return nyx::kErrBadArgument;
        auto it = objects.find(list.word[0]);
        if (it == objects.end() || !it->second.isList) return nyx::kErrBadArgument;
        if (IsObject(item) && !ObjectOf(item)) return nyx::kErrBadArgument;
        nyx::Value c = item;
        c.word[2] = 0;
        Ref(c);
        it->second.items.push_back(c);
        return nyx::kOk;
    }

    // ---- service objects ----
    // Each counts the references handed out through QueryInterface so a
    // test can see that the plug-in released what it acquired.
    struct Counted {
        Impl* host;
        uint32_t AddRefImpl() {
            ++host->serviceRefs;
            return 1;
        }
        uint32_t ReleaseImpl() {
            --host->serviceRefs;
            return 1;
        }
    };

    struct Allocator final : nyx::HostAllocator, Counted {
        nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override {
            return host->Query(iid, out);
        }
        uint32_t NYX_STDCALL AddRef() override { return AddRefImpl(); }
        uint32_t NYX_STDCALL Release() override { return ReleaseImpl(); }
        void* NYX_STDCALL Alloc(uint32_t bytes) override {
            ++host->allocations;
            if (host->failAt != 0 && host->allocations == host->failAt) {
                host->failAt = 0;
                return nullptr;
            }
            void* block = std::malloc(bytes ? bytes : 1);
            if (!block) return nullptr;
            std::memset(block, 0xCD, bytes);  // host blocks are not zero-filled
            host->blocks.emplace(block, bytes);
            return block;
        }
        void NYX_STDCALL Free(void* block) override {
            if (!block) return;
            auto it = host->blocks.find(block);
            if (it == host->blocks.end()) {
                ++host->badFrees;
                return;
            }
            host->blocks.erase(it);
            std::free(block);
        }
    };

    struct Values final : nyx::HostValues, Counted {
        nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override {
            return host->Query(iid, out);
        }
        uint32_t NYX_STDCALL AddRef() override { return AddRefImpl(); }
        uint32_t NYX_STDCALL Release() override { return ReleaseImpl(); }
        nyx::HostCode NYX_STDCALL ToInteger(const nyx::Value* v, int32_t* out) override {
            if (!v || !out) return nyx::kErrBadArgument;
            if (v->kind == kIntKind) {
                *out = static_cast<int32_t>(v->word[0]);
                return nyx::kOk;
            }
            if (v->kind == kFloatKind) {
                const double d = DoubleOf(*v);
                if (!(std::fabs(d) < 2147483647.0)) return nyx::kErrBadArgument;
                *out = static_cast<int32_t>(std::lround(d));
                return nyx::kOk;
            }
            return nyx::kErrBadArgument;  // output left as it was
        }
        nyx::HostCode NYX_STDCALL ToFloat(const nyx::Value* v, double* out) override {
            if (!v || !out) return nyx::kErrBadArgument;
            if (v->kind == kIntKind) {
                *out = static_cast<double>(static_cast<int32_t>(v->word[0]));
                return nyx::kOk;
            }
            if (v->kind == kFloatKind) {
                *out = DoubleOf(*v);
                return nyx::kOk;
            }
            return nyx::kErrBadArgument;
        }
        nyx::HostCode NYX_STDCALL ToString(const nyx::Value* v, char* buffer, uint32_t size) override {
            if (!v || !buffer || size == 0) return nyx::kErrBadArgument;
            buffer[0] = '\0';
            std::string text;
            if (v->kind == kStringKind) {
                const Object* o = host->ObjectOf(*v);
                if (!o) return nyx::kErrBadArgument;
                text = o->text;
            } else if (v->kind == kIntKind) {
                text = std::to_string(static_cast<int32_t>(v->word[0]));
            } else if (v->kind == kFloatKind) {
                char tmp[64];
                std::snprintf(tmp, sizeof tmp, "%.4f", DoubleOf(*v));
                text = tmp;
            } else if (v->kind != kVoidKind) {
                return nyx::kErrBadArgument;
            }
            const size_t n = text.size() < size - 1 ? text.size() : size - 1;
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL FromInteger(int32_t n, nyx::Value* out) override {
            if (!out) return nyx::kErrBadArgument;
            *out = host->Track({kIntKind, {static_cast<uint32_t>(n), 0, 0}});
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL FromFloat(double d, nyx::Value* out) override {
            if (!out) return nyx::kErrBadArgument;
            *out = host->MakeFloat(d);
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL FromString(const char* text, nyx::Value* out) override {
            if (!out || !text) return nyx::kErrBadArgument;
            Object o;
            o.text = text;
            *out = host->NewObject(std::move(o), kStringKind);
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL ReleaseValue(nyx::Value* v) override {
            if (!v) return nyx::kErrBadArgument;
            host->Release(v);
            return nyx::kOk;
        }
    };

    struct Lists final : nyx::HostLists, Counted {
        nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override {
            return host->Query(iid, out);
        }
        uint32_t NYX_STDCALL AddRef() override { return AddRefImpl(); }
        uint32_t NYX_STDCALL Release() override { return ReleaseImpl(); }
        nyx::HostCode NYX_STDCALL NewList(nyx::Value* out) override {
            if (!out) return nyx::kErrBadArgument;
            *out = host->NewObject(Object{1, true, {}, {}}, kListKind);
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL Append(nyx::Value* list, const nyx::Value* item) override {
            if (!list || !item) return nyx::kErrBadArgument;
            return host->AppendTo(*list, *item);
        }
        int32_t NYX_STDCALL Count(const nyx::Value* list) override {
            if (!list || list->kind != kListKind) return 0;
            const Object* o = host->ObjectOf(*list);
            return o ? static_cast<int32_t>(o->items.size()) : 0;
        }
        nyx::HostCode NYX_STDCALL GetAt(const nyx::Value* list, int32_t position, nyx::Value* out) override {
            if (!list || !out) return nyx::kErrBadArgument;
            *out = kVoidValue;
            if (list->kind != kListKind) return nyx::kErrBadArgument;
            const Object* o = host->ObjectOf(*list);
            if (!o || position < 1 || static_cast<size_t>(position) > o->items.size()) return nyx::kErrBadArgument;
            *out = host->Copy(o->items[static_cast<size_t>(position) - 1]);
            return nyx::kOk;
        }
    };

    struct Messages final : nyx::HostMessages, Counted {
        nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override {
            return host->Query(iid, out);
        }
        uint32_t NYX_STDCALL AddRef() override { return AddRefImpl(); }
        uint32_t NYX_STDCALL Release() override { return ReleaseImpl(); }
        nyx::HostCode NYX_STDCALL Print(const char* text) override {
            if (!text) return nyx::kErrBadArgument;
            host->messages += text;
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL Print1(const char* format, int32_t a) override {
            if (!format) return nyx::kErrBadArgument;
            host->messages += Format(format, &a, 1);
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL Print2(const char* format, int32_t a, int32_t b) override {
            if (!format) return nyx::kErrBadArgument;
            const int32_t numbers[2] = {a, b};
            host->messages += Format(format, numbers, 2);
            return nyx::kOk;
        }
    };

    // A stream over one real file, alive for one save.
    struct Stream final : nyx::HostStream {
        Impl* host;
        std::string path;
        std::FILE* fp = nullptr;
        int32_t refs = 1;
        nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid*, void** out) override {
            if (out) *out = nullptr;
            return nyx::kErrNoInterface;
        }
        uint32_t NYX_STDCALL AddRef() override {
            ++host->serviceRefs;
            return static_cast<uint32_t>(++refs);
        }
        uint32_t NYX_STDCALL Release() override {
            --host->serviceRefs;
            const int32_t left = --refs;
            if (left == 0) {
                if (fp) std::fclose(fp);
                delete this;
            }
            return static_cast<uint32_t>(left);
        }
        nyx::HostCode NYX_STDCALL Open(int32_t mode, int32_t flags) override {
            if (nyx::HostCode c = host->FileFailure("Open")) return c;
            if (fp) return nyx::kOk;
            fp = std::fopen(path.c_str(), mode == 1 ? "wb" : "rb");
            if (!fp) return errno == ENOENT ? nyx::kErrPathNotFound : nyx::kErrFileIo;
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL Write(const void* bytes, uint32_t length, uint32_t* written) override {
            if (written) *written = 0;
            if (nyx::HostCode c = host->FileFailure("Write")) return c;
            if (!fp || (!bytes && length)) return nyx::kErrFileIo;
            const size_t n = length ? std::fwrite(bytes, 1, length, fp) : 0;
            if (written) *written = static_cast<uint32_t>(n);
            return n == length ? nyx::kOk : nyx::kErrFileIo;
        }
    };

    struct File final : nyx::HostFile {
        Impl* host;
        std::string path;
        int32_t refs = 1;
        nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid*, void** out) override {
            if (out) *out = nullptr;
            return nyx::kErrNoInterface;
        }
        uint32_t NYX_STDCALL AddRef() override {
            ++host->serviceRefs;
            return static_cast<uint32_t>(++refs);
        }
        uint32_t NYX_STDCALL Release() override {
            --host->serviceRefs;
            const int32_t left = --refs;
            if (left == 0) delete this;
            return static_cast<uint32_t>(left);
        }
        nyx::HostCode NYX_STDCALL SetPath(const char* p) override {
            if (nyx::HostCode c = host->FileFailure("SetPath")) return c;
            if (!p) return nyx::kErrBadArgument;
            path = p;
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL GetStream(uint32_t, nyx::HostStream** out) override {
            if (!out) return nyx::kErrBadArgument;
            *out = nullptr;
            if (nyx::HostCode c = host->FileFailure("GetStream")) return c;
            if (path.empty()) return nyx::kErrPathNotFound;
            Stream* s = new Stream;
            s->host = host;
            s->path = path;
            ++host->serviceRefs;
            *out = s;
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL Exists() override {
            if (nyx::HostCode c = host->FileFailure("Exists")) return c;
            std::FILE* fp = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
            if (!fp) return nyx::kErrPathNotFound;
            std::fclose(fp);
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL Create() override {
            if (nyx::HostCode c = host->FileFailure("Create")) return c;
            std::FILE* fp = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
            if (!fp) return (path.empty() || errno == ENOENT) ? nyx::kErrPathNotFound : nyx::kErrFileIo;
            std::fclose(fp);
            return nyx::kOk;
        }
        nyx::HostCode NYX_STDCALL Delete() override {
            if (nyx::HostCode c = host->FileFailure("Delete")) return c;
            if (path.empty() || std::remove(path.c_str()) != 0) return nyx::kErrPathNotFound;
            return nyx::kOk;
        }
    };

    struct Entry final : nyx::RegistryEntry {
        Impl* host;
        nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid*, void** out) override {
            if (out) *out = nullptr;
            return nyx::kErrNoInterface;
        }
        uint32_t NYX_STDCALL AddRef() override { return 1; }
        uint32_t NYX_STDCALL Release() override { return 1; }
        nyx::HostCode NYX_STDCALL Put(uint32_t type, const void* data, uint32_t size, const char* key) override {
            ++host->puts;
            if (host->putCode != nyx::kOk) return host->putCode;
            if (!data || !key) return nyx::kErrBadArgument;
            if (type == nyx::kRegistryTypeText && size == 0 && std::strcmp(key, "msgTable") == 0)
                host->registered = static_cast<const char*>(data);
            return nyx::kOk;
        }
    };

    struct Registrar final : nyx::HostRegistrar {
        Impl* host;
        nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid*, void** out) override {
            if (out) *out = nullptr;
            return nyx::kErrNoInterface;
        }
        uint32_t NYX_STDCALL AddRef() override { return 1; }
        uint32_t NYX_STDCALL Release() override { return 1; }
        nyx::HostCode NYX_STDCALL AddEntry(void*, const nyx::Guid* classId, const nyx::Guid* iid,
                                           nyx::RegistryEntry** out) override {
            if (!out) return nyx::kErrBadArgument;
            *out = nullptr;
            if (host->addEntryCode != nyx::kOk) return host->addEntryCode;
            if (!classId || !iid) return nyx::kErrBadArgument;
            *out = &host->entry;
            return nyx::kOk;
        }
    };

    struct Callback final : nyx::HostCallback, Counted {
        nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override {
            return host->Query(iid, out);
        }
        uint32_t NYX_STDCALL AddRef() override { return AddRefImpl(); }
        uint32_t NYX_STDCALL Release() override { return ReleaseImpl(); }
        nyx::HostCode NYX_STDCALL CreateObject(const nyx::Guid* classId, const nyx::Guid* iid, void** out) override {
            if (!out || !classId || !iid) return nyx::kErrBadArgument;
            *out = nullptr;
            bool refused = false;
            const nyx::HostCode code = host->RefusalOf(*iid, &refused);
            if (refused) return code;
            if (!nyx::SameGuid(*classId, nyx::kClsidHostFile) || !nyx::SameGuid(*iid, nyx::kIidHostFile))
                return nyx::kErrNoClass;
            File* f = new File;
            f->host = host;
            ++host->serviceRefs;
            *out = static_cast<nyx::HostFile*>(f);
            return nyx::kOk;
        }
    };

    Allocator allocator;
    Values values;
    Lists lists;
    Messages messagesService;
    Callback callback;
    Entry entry;
    Registrar registrar;

    Impl() {
        allocator.host = values.host = lists.host = messagesService.host = callback.host = this;
        entry.host = registrar.host = this;
    }

    // The host's QueryInterface, shared by the callback, every service and
    // the instance header: the services by id, each with one reference.
    nyx::HostCode Query(const nyx::Guid* iid, void** out) {
        if (!out) return nyx::kErrBadArgument;
        *out = nullptr;
        if (!iid) return nyx::kErrBadArgument;
        bool refused = false;
        const nyx::HostCode code = RefusalOf(*iid, &refused);
        if (refused) return code;
        nyx::Unknown* found = nullptr;
        if (nyx::SameGuid(*iid, nyx::kIidHostValues)) found = &values;
        else if (nyx::SameGuid(*iid, nyx::kIidHostMessages)) found = &messagesService;
        else if (nyx::SameGuid(*iid, nyx::kIidHostLists)) found = &lists;
        if (!found) return nyx::kErrNoInterface;
        found->AddRef();
        *out = found;
        return nyx::kOk;
    }

    static nyx::HostCode NYX_STDCALL HeaderQuery(nyx::HostObjectHeader* self, const nyx::Guid* iid, void** out) {
        return static_cast<Impl*>(self->hostData)->Query(iid, out);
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
    for (auto& b : impl_->blocks) std::free(b.first);
    delete impl_;
}

XtraInstance* Host::NewInstance() {
    // The instance itself is the host's memory, not a block of the tracked
    // allocator, so FailAllocation counts only the plug-in's own requests.
    auto* x = static_cast<XtraInstance*>(std::calloc(1, sizeof(XtraInstance)));
    if (!x) std::abort();
    x->header.ops = &Impl::kHeaderOps;
    x->header.refCount = 1;
    x->header.callback = &impl_->callback;
    x->header.allocator = &impl_->allocator;
    x->header.hostData = impl_;
    impl_->instances.push_back(x);
    impl_->lastCreate = xtra::CreateInstance(&x->header);
    return x;
}

nyx::HostCode Host::LastCreateCode() const { return impl_->lastCreate; }

void Host::DestroyInstance(XtraInstance* x) {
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
nyx::Value Host::Int(int32_t n) { return impl_->Build(Item(static_cast<int>(n))); }
nyx::Value Host::Float(double d) { return impl_->MakeFloat(d); }
nyx::Value Host::Str(const std::string& text) { return impl_->Build(Item(text)); }
nyx::Value Host::List(const std::vector<Item>& items) { return impl_->Build(Item(items)); }

nyx::Value Host::IntList(const std::vector<int32_t>& items) {
    nyx::Value list = impl_->NewObject(Impl::Object{1, true, {}, {}}, kListKind);
    auto& store = impl_->objects.at(list.word[0]).items;
    store.reserve(items.size());
    for (int32_t n : items) store.push_back({kIntKind, {static_cast<uint32_t>(n), 0, 0}});
    return list;
}

nyx::Value Host::FloatList(const std::vector<double>& items) {
    nyx::Value list = impl_->NewObject(Impl::Object{1, true, {}, {}}, kListKind);
    auto& store = impl_->objects.at(list.word[0]).items;
    store.reserve(items.size());
    for (double d : items) {
        nyx::Value v = impl_->MakeFloat(d);
        impl_->live.erase(v.word[2]);
        v.word[2] = 0;
        store.push_back(v);
    }
    return list;
}

void Host::Release(nyx::Value& v) { impl_->Release(&v); }

nyx::Value Host::Call(LingoHandler handler, XtraInstance* x, std::initializer_list<nyx::Value> args,
                      nyx::HostCode* code) {
    std::vector<nyx::Value> argv;
    argv.push_back(kVoidValue);  // `me`
    argv.insert(argv.end(), args.begin(), args.end());
    nyx::CallRecord rec{};
    rec.selector = 0;
    rec.result = kVoidValue;
    rec.argCount = static_cast<int32_t>(argv.size());
    rec.args = argv.data();
    const nyx::HostCode c = handler(x, &rec);
    if (code) *code = c;
    for (nyx::Value& v : argv) impl_->Release(&v);
    return rec.result;
}

Host::Kind Host::KindOf(const nyx::Value& v) const {
    switch (v.kind) {
        case kIntKind: return Kind::kInt;
        case kFloatKind: return Kind::kFloat;
        case kStringKind: return Kind::kString;
        case kListKind: return Kind::kList;
        default: return Kind::kVoid;
    }
}

int32_t Host::AsInt(const nyx::Value& v) const {
    return v.kind == kIntKind ? static_cast<int32_t>(v.word[0]) : 0;
}

double Host::AsFloat(const nyx::Value& v) const {
    if (v.kind == kFloatKind) return DoubleOf(v);
    if (v.kind == kIntKind) return static_cast<double>(static_cast<int32_t>(v.word[0]));
    return std::nan("");
}

std::string Host::AsString(const nyx::Value& v) const {
    if (v.kind != kStringKind) return std::string();
    const Impl::Object* o = impl_->ObjectOf(v);
    return o ? o->text : std::string();
}

std::vector<int32_t> Host::AsIntList(const nyx::Value& v) const {
    std::vector<int32_t> out;
    const Impl::Object* o = v.kind == kListKind ? impl_->ObjectOf(v) : nullptr;
    if (!o) return out;
    for (const nyx::Value& item : o->items) out.push_back(AsInt(item));
    return out;
}

std::vector<double> Host::AsFloatList(const nyx::Value& v) const {
    std::vector<double> out;
    const Impl::Object* o = v.kind == kListKind ? impl_->ObjectOf(v) : nullptr;
    if (!o) return out;
    for (const nyx::Value& item : o->items) out.push_back(AsFloat(item));
    return out;
}

int32_t Host::ListCount(const nyx::Value& v) const {
    const Impl::Object* o = v.kind == kListKind ? impl_->ObjectOf(v) : nullptr;
    return o ? static_cast<int32_t>(o->items.size()) : -1;
}

std::string Host::TakeMessages() {
    std::string m;
    m.swap(impl_->messages);
    return m;
}

size_t Host::LiveBlocks() const { return impl_->blocks.size(); }
size_t Host::LiveValues() const { return impl_->live.size(); }
void Host::FailAllocation(uint64_t nth) { impl_->failAt = nth == 0 ? 0 : impl_->allocations + nth; }
uint64_t Host::Allocations() const { return impl_->allocations; }
size_t Host::BlockSize(const void* block) const {
    auto it = impl_->blocks.find(const_cast<void*>(block));
    return it == impl_->blocks.end() ? 0 : it->second;
}
size_t Host::BadFrees() const { return impl_->badFrees; }
size_t Host::BadReleases() const { return impl_->badReleases; }
int32_t Host::ServiceRefs() const { return impl_->serviceRefs; }

void Host::RefuseService(const nyx::Guid& iid, nyx::HostCode code) { impl_->refused.emplace_back(iid, code); }
void Host::FailFileOp(const std::string& op, nyx::HostCode code) { impl_->fileFailures[op] = code; }
void Host::FailRegistrar(nyx::HostCode addEntry, nyx::HostCode put) {
    impl_->addEntryCode = addEntry;
    impl_->putCode = put;
}
int32_t Host::RegistrarPuts() const { return impl_->puts; }

nyx::HostCallback* Host::Callback() { return &impl_->callback; }
nyx::HostAllocator* Host::Allocator() { return &impl_->allocator; }
nyx::HostValues* Host::Values() { return &impl_->values; }
nyx::HostLists* Host::Lists() { return &impl_->lists; }
nyx::HostMessages* Host::Messages() { return &impl_->messagesService; }
nyx::HostRegistrar* Host::Registrar() { return &impl_->registrar; }
std::string Host::RegisteredText() const { return impl_->registered; }

}  // namespace testhost
