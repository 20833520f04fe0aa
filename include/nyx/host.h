// Host services and the interfaces an Xtra hands to its host.
//
// COM-style: each interface is an abstract struct whose first three
// operations are QueryInterface, AddRef and Release, every operation is pure
// virtual and NYX_STDCALL, there are no data members and no virtual
// destructor (it would add slots). The slot order below is the order of the
// host's documentation and must not change.
//
// The host implements HostCallback .. RegistryEntry; the Xtra implements
// RegistrationInterface and ScriptingInterface.
#pragma once

#include "nyx/abi.h"

namespace nyx {

struct Unknown {
    virtual HostCode NYX_STDCALL QueryInterface(const Guid* iid, void** out) = 0;
    virtual uint32_t NYX_STDCALL AddRef() = 0;
    virtual uint32_t NYX_STDCALL Release() = 0;

protected:
    ~Unknown() = default;  // never deleted through the interface
};

struct HostStream;
struct RegistryEntry;

// The instance's way back to the host: other host interfaces by id, and
// objects of host classes.
struct HostCallback : Unknown {
    virtual HostCode NYX_STDCALL CreateObject(const Guid* classId, const Guid* iid, void** out) = 0;
};

// Host memory. Alloc returns null on failure; blocks are not zero-filled
// unless the caller clears them.
struct HostAllocator : Unknown {
    virtual void* NYX_STDCALL Alloc(uint32_t bytes) = 0;
    virtual void NYX_STDCALL Free(void* block) = 0;
};

// Director values. Every From* writes a new value into *out, which then
// belongs to the caller (stored as a result or released with ReleaseValue).
// ToString always terminates the text within `size` bytes (size >= 1).
struct HostValues : Unknown {
    virtual HostCode NYX_STDCALL ToInteger(const Value* v, int32_t* out) = 0;
    virtual HostCode NYX_STDCALL ToFloat(const Value* v, double* out) = 0;
    virtual HostCode NYX_STDCALL ToString(const Value* v, char* buffer, uint32_t size) = 0;
    virtual HostCode NYX_STDCALL FromInteger(int32_t n, Value* out) = 0;
    virtual HostCode NYX_STDCALL FromFloat(double d, Value* out) = 0;
    virtual HostCode NYX_STDCALL FromString(const char* text, Value* out) = 0;
    virtual HostCode NYX_STDCALL ReleaseValue(Value* v) = 0;
};

// Linear lists. Append adds its own reference to the item: the caller still
// releases the value it appended. GetAt positions count from 1; the value
// written belongs to the caller. Count of a value that is not a list is 0.
struct HostLists : Unknown {
    virtual HostCode NYX_STDCALL NewList(Value* out) = 0;
    virtual HostCode NYX_STDCALL Append(Value* list, const Value* item) = 0;
    virtual int32_t NYX_STDCALL Count(const Value* list) = 0;
    virtual HostCode NYX_STDCALL GetAt(const Value* list, int32_t position, Value* out) = 0;
};

// The message window. Print shows the text as it is (never as a format).
// Print1/Print2 format `format` with one or two 32-bit numbers; the host
// understands only the conversion "%ld" (and "%%"), nothing else.
struct HostMessages : Unknown {
    virtual HostCode NYX_STDCALL Print(const char* text) = 0;
    virtual HostCode NYX_STDCALL Print1(const char* format, int32_t a) = 0;
    virtual HostCode NYX_STDCALL Print2(const char* format, int32_t a, int32_t b) = 0;
};

// A file of the host's file services: SetPath names it, the other
// operations act on that path. Exists returns 0 when the file exists.
// Create returns kErrPathNotFound when the folder does not exist.
struct HostFile : Unknown {
    virtual HostCode NYX_STDCALL SetPath(const char* path) = 0;
    virtual HostCode NYX_STDCALL GetStream(uint32_t bufferSize, HostStream** out) = 0;
    virtual HostCode NYX_STDCALL Exists() = 0;
    virtual HostCode NYX_STDCALL Create() = 0;
    virtual HostCode NYX_STDCALL Delete() = 0;
};

// A byte stream on a HostFile, alive for one save. Open(1, 0) opens the
// file for writing; Write reports the bytes written through *written.
struct HostStream : Unknown {
    virtual HostCode NYX_STDCALL Open(int32_t mode, int32_t flags) = 0;
    virtual HostCode NYX_STDCALL Write(const void* bytes, uint32_t length, uint32_t* written) = 0;
};

// Registration: AddEntry makes the Xtra's entry in the host's registry
// dictionary; Put stores one keyed item in it (type 9 = zero-terminated text
// when size is 0).
struct HostRegistrar : Unknown {
    virtual HostCode NYX_STDCALL AddEntry(void* xtraDictionary, const Guid* classId, const Guid* iid,
                                          RegistryEntry** out) = 0;
};

struct RegistryEntry : Unknown {
    virtual HostCode NYX_STDCALL Put(uint32_t type, const void* data, uint32_t size, const char* key) = 0;
};

constexpr uint32_t kRegistryTypeText = 9;

// ---- What the Xtra implements ------------------------------------------

struct RegistrationInterface : Unknown {
    virtual HostCode NYX_STDCALL Register(HostRegistrar* registrar, void* xtraDictionary) = 0;
};

struct ScriptingInterface : Unknown {
    virtual HostCode NYX_STDCALL Call(CallRecord* call) = 0;
};

// ---- The host's object header --------------------------------------------
//
// Every instance the host allocates for an Xtra class starts with this
// header, filled by the host before the create routine runs; the rest of the
// instance is zero-filled. The operation table is the host's own
// QueryInterface/AddRef/Release for the instance (C layout, COM order).

struct HostObjectHeader;

struct HostObjectOps {
    HostCode(NYX_STDCALL* QueryInterface)(HostObjectHeader* self, const Guid* iid, void** out);
    uint32_t(NYX_STDCALL* AddRef)(HostObjectHeader* self);
    uint32_t(NYX_STDCALL* Release)(HostObjectHeader* self);
};

struct HostObjectHeader {
    const HostObjectOps* ops;
    int32_t refCount;
    HostCallback* callback;
    HostAllocator* allocator;
    void* hostData;     // the host's bookkeeping for this instance
    uint32_t reserved;  // zero
};
#if NYX_ABI_32
static_assert(sizeof(HostObjectHeader) == 24, "host object header is 24 bytes (32-bit)");
#endif

// ---- Exports -------------------------------------------------------------

using CreateRoutine = HostCode(NYX_STDCALL*)(HostObjectHeader* instance);
using DestroyRoutine = void(NYX_STDCALL*)(HostObjectHeader* instance);

using DllGetClassFormFn = HostCode(NYX_STDCALL*)(const Guid* classId, uint32_t* instanceSize,
                                                 CreateRoutine* create, DestroyRoutine* destroy);
using DllGetInterfaceFn = HostCode(NYX_STDCALL*)(HostObjectHeader* instance, const Guid* classId,
                                                 const Guid* iid, void** out);
using DllGetClassInfoFn = HostCode(NYX_STDCALL*)(HostAllocator* allocator, ClassInfo** out);
using DllGetClassObjectFn = HostCode(NYX_STDCALL*)(const Guid* classId, const Guid* iid, void** out);
using DllCanUnloadNowFn = HostCode(NYX_STDCALL*)();

}  // namespace nyx
