// A minimal scripting Xtra for the stage's tests. Each method exercises one
// thing the stage must notice or pass through:
//   Good        result 7
//   Args        result = the call record's argument count (me included)
//   Say         Print1 with "%ld", "%d" and "%%"
//   Leak        allocates a host block and keeps it
//   LeakValue   makes a host value and never releases it
//   DoubleFree  frees one block twice
//   Pin         keeps DllCanUnloadNow from returning 0
//   Fail        returns the host code 0x80040006
// Built without FAKE_FULL it lacks the DllCanUnloadNow export.
#include <cstring>
#include <new>

#include "nyx/host.h"
#include "nyx/ids.h"

namespace {

const nyx::Guid kClass = {0x0F0E0D0C, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
const char kTable[] =
    "xtra FakeXtra -- for the stage tests\n"
    "new object me\n"
    "-- methods --\n"
    "Good object me\n"
    "Args object me, integer a, integer b, integer c\n"
    "Say object me\n"
    "Leak object me\n"
    "LeakValue object me\n"
    "DoubleFree object me\n"
    "Pin object me\n"
    "Fail object me\n";

int g_live = 0;
int g_pinned = 0;

struct Instance {
    nyx::HostObjectHeader header;
    nyx::HostValues* values;
    nyx::HostMessages* messages;
};

template <typename Base, typename Self>
struct Iface : Base {
    Instance* owner;
    int refs = 1;
    explicit Iface(Instance* o) : owner(o) {
        owner->header.ops->AddRef(&owner->header);
        ++g_live;
    }
    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override {
        return owner->header.ops->QueryInterface(&owner->header, iid, out);
    }
    uint32_t NYX_STDCALL AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t NYX_STDCALL Release() override {
        int left = --refs;
        if (left == 0) {
            owner->header.ops->Release(&owner->header);
            --g_live;
            delete static_cast<Self*>(this);
        }
        return static_cast<uint32_t>(left);
    }
};

struct Registration final : Iface<nyx::RegistrationInterface, Registration> {
    using Iface::Iface;
    nyx::HostCode NYX_STDCALL Register(nyx::HostRegistrar* registrar, void* dict) override {
        nyx::RegistryEntry* entry = nullptr;
        nyx::HostCode code = registrar->AddEntry(dict, &kClass, &nyx::kIidScripting, &entry);
        if (code != nyx::kOk) return code;
        return entry->Put(nyx::kRegistryTypeText, kTable, 0, "msgTable");
    }
};

struct Scripting final : Iface<nyx::ScriptingInterface, Scripting> {
    using Iface::Iface;
    nyx::HostCode NYX_STDCALL Call(nyx::CallRecord* call) override {
        Instance* x = owner;
        nyx::HostAllocator* mem = x->header.allocator;
        switch (call->selector) {
            case 1: return x->values->FromInteger(7, &call->result);
            case 2: return x->values->FromInteger(call->argCount, &call->result);
            case 3: return x->messages->Print1("n=%ld %d %%\n", 5);
            case 4: mem->Alloc(16); return nyx::kOk;
            case 5: {
                nyx::Value v = {0, {0, 0, 0}};
                return x->values->FromInteger(1, &v);
            }
            case 6: {
                void* p = mem->Alloc(8);
                mem->Free(p);
                mem->Free(p);
                return nyx::kOk;
            }
            case 7: ++g_pinned; return nyx::kOk;
            case 8: return nyx::kErrPathNotFound;
            default: return nyx::kOk;
        }
    }
};

nyx::HostCode NYX_STDCALL Create(nyx::HostObjectHeader* h) {
    Instance* x = reinterpret_cast<Instance*>(h);
    nyx::HostCode code = h->callback->QueryInterface(&nyx::kIidHostValues, reinterpret_cast<void**>(&x->values));
    if (code != nyx::kOk) return code;
    return h->callback->QueryInterface(&nyx::kIidHostMessages, reinterpret_cast<void**>(&x->messages));
}

void NYX_STDCALL Destroy(nyx::HostObjectHeader* h) {
    Instance* x = reinterpret_cast<Instance*>(h);
    if (x->values) x->values->Release();
    if (x->messages) x->messages->Release();
}

bool Matches(const nyx::Guid* id) { return !id || nyx::SameGuid(*id, kClass); }

}  // namespace

NYX_EXPORT nyx::HostCode NYX_STDCALL DllGetClassForm(const nyx::Guid* classId, uint32_t* size,
                                                     nyx::CreateRoutine* create, nyx::DestroyRoutine* destroy) {
    if (!Matches(classId)) return nyx::kErrNoClass;
    *size = sizeof(Instance);
    *create = Create;
    *destroy = Destroy;
    return nyx::kOk;
}

NYX_EXPORT nyx::HostCode NYX_STDCALL DllGetInterface(nyx::HostObjectHeader* instance, const nyx::Guid* classId,
                                                     const nyx::Guid* iid, void** out) {
    if (!Matches(classId)) return nyx::kErrNoClass;
    Instance* x = reinterpret_cast<Instance*>(instance);
    if (nyx::SameGuid(*iid, nyx::kIidRegistration)) *out = static_cast<nyx::Unknown*>(new Registration(x));
    else if (nyx::SameGuid(*iid, nyx::kIidScripting)) *out = static_cast<nyx::Unknown*>(new Scripting(x));
    else return nyx::kErrNoInterface;
    return nyx::kOk;
}

NYX_EXPORT nyx::HostCode NYX_STDCALL DllGetClassInfo(nyx::HostAllocator* allocator, nyx::ClassInfo** out) {
    nyx::ClassInfo* t = static_cast<nyx::ClassInfo*>(allocator->Alloc(4 * sizeof(nyx::ClassInfo)));
    if (!t) return nyx::kErrOutOfMemory;
    std::memset(t, 0, 4 * sizeof(nyx::ClassInfo));
    const nyx::Guid ids[3] = {nyx::kIidClassItself, nyx::kIidRegistration, nyx::kIidScripting};
    for (int k = 0; k < 3; ++k) t[k] = {kClass, 0x00010002, ids[k], 1};
    *out = t;
    return nyx::kOk;
}

NYX_EXPORT nyx::HostCode NYX_STDCALL DllGetClassObject(const nyx::Guid*, const nyx::Guid*, void**) {
    return nyx::kErrNoClass;
}

#ifdef FAKE_FULL
NYX_EXPORT nyx::HostCode NYX_STDCALL DllCanUnloadNow() {
    return (g_live == 0 && g_pinned == 0) ? nyx::kOk : nyx::kErrObjectsAlive;
}
#endif
