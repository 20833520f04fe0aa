// The shared part of the two interface objects: owner, reference count and
// the QueryInterface/AddRef/Release rules of interfaces.h, plus the
// factory that allocates an object from the owner's host allocator. The
// interface objects of interfaces.h build on it.
#pragma once

#include <cstdint>
#include <new>

#include "nyx/host.h"

namespace xtra {

// Counter behind LiveObjects(); plain integer, host thread only.
void CountObject(int delta);

template <typename Interface>
struct InterfaceObject : Interface {
    nyx::HostObjectHeader* owner;
    uint32_t refCount;

    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override {
        return owner->ops->QueryInterface(owner, iid, out);
    }
    uint32_t NYX_STDCALL AddRef() override {
        owner->ops->AddRef(owner);
        return ++refCount;
    }
    uint32_t NYX_STDCALL Release() override {
        nyx::HostObjectHeader* const o = owner;
        const uint32_t left = --refCount;
        if (left == 0) {
            nyx::HostAllocator* const allocator = o->allocator;
            this->~InterfaceObject();
            allocator->Free(this);
            CountObject(-1);
            o->ops->Release(o);  // the reference held for the object's lifetime
        }
        o->ops->Release(o);  // the reference that went with this count
        return left;
    }

protected:
    ~InterfaceObject() = default;
};

// The one interface factory: allocates and sets up one T for `owner`:
// refCount 1, two references on the owner, one more live object.
// 0x80040002 with *out = null when the host allocator refuses; no owner or
// no place for the result is a bad argument.
template <typename T>
nyx::HostCode NewInterface(nyx::HostObjectHeader* owner, void** out) {
    if (!out) return nyx::kErrBadArgument;
    *out = nullptr;
    if (!owner) return nyx::kErrBadArgument;
    if (!owner->allocator) return nyx::kErrOutOfMemory;
    void* block = owner->allocator->Alloc(sizeof(T));
    if (!block) return nyx::kErrOutOfMemory;
    T* object = new (block) T();
    object->owner = owner;
    object->refCount = 1;
    owner->ops->AddRef(owner);
    owner->ops->AddRef(owner);
    CountObject(+1);
    *out = static_cast<nyx::Unknown*>(object);
    return nyx::kOk;
}

// NewInterface<T> as the constructor a class description lists
// (class_table.h, run by DllGetInterface).
template <typename T>
nyx::HostCode NYX_STDCALL MakeInterface(nyx::HostObjectHeader* owner, void** out) {
    return NewInterface<T>(owner, out);
}

}  // namespace xtra
