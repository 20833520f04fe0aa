// The binary interface between a scripting Xtra and its host: calling
// convention, identifiers, result codes, the opaque value and the call record.
//
// Everything here crosses a DLL boundary. Layouts are fixed for the 32-bit
// Windows build (checked with static_asserts below); the native 64-bit build
// uses the same declarations with its own pointer size.
#pragma once

#include <cstddef>
#include <cstdint>

// One calling-convention macro for every operation that crosses the boundary.
// On 32-bit Windows COM uses __stdcall (and i686 GCC would otherwise use
// thiscall for member functions); everywhere else the platform default is COM's.
#if defined(_WIN32) && !defined(_WIN64)
#define NYX_STDCALL __stdcall
#else
#define NYX_STDCALL
#endif

#if defined(_WIN32)
#define NYX_EXPORT extern "C"
#else
#define NYX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define NYX_ABI_32 1
#else
#define NYX_ABI_32 0
#endif

namespace nyx {

// 32-bit host result codes; 0 is success.
using HostCode = uint32_t;
constexpr HostCode kOk = 0;
constexpr HostCode kErrOutOfMemory = 0x80040002;
constexpr HostCode kErrObjectsAlive = 0x80040003;
constexpr HostCode kErrNoInterface = 0x80040004;
constexpr HostCode kErrNoClass = 0x80040005;
constexpr HostCode kErrPathNotFound = 0x80040006;
// Host-side file failures other than "not found" (our host's own choice).
constexpr HostCode kErrFileIo = 0x80040007;
// A bad argument to a host service (null output, unknown value...).
constexpr HostCode kErrBadArgument = 0x80040008;
// First edition: selector outside its method table.
constexpr HostCode kErrSelectorRange = 0x800407D0;

// 16-byte identifier, laid out like a Windows GUID.
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16, "Guid is 16 bytes");

inline bool SameGuid(const Guid& a, const Guid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i]) return false;
    return true;
}

// Class information record handed out by DllGetClassInfo. 40 bytes,
// little-endian. A record whose classId and interfaceId are all zero ends
// the table.
struct ClassInfo {
    Guid classId;
    uint32_t classVersion;
    Guid interfaceId;
    uint32_t interfaceVersion;
};
static_assert(sizeof(ClassInfo) == 40, "class information record is 40 bytes");
static_assert(offsetof(ClassInfo, classVersion) == 16, "");
static_assert(offsetof(ClassInfo, interfaceId) == 20, "");
static_assert(offsetof(ClassInfo, interfaceVersion) == 36, "");

// A Director value. Opaque to the plug-in: only host operations create,
// read and release it. The host decides what the four words mean.
struct Value {
    uint32_t kind;
    uint32_t word[3];
};
static_assert(sizeof(Value) == 16, "Value is 16 bytes on every target");
static_assert(alignof(Value) == 4, "Value needs no 8-byte alignment");

// One Lingo call. args[0] is `me`; declared parameters follow in order.
struct CallRecord {
    uint32_t selector;
    Value result;      // prepared by the host (VOID); the handler stores one value
    int32_t argCount;  // number of entries at args, `me` included
    Value* args;
};
#if NYX_ABI_32
static_assert(sizeof(CallRecord) == 28, "call record layout (32-bit)");
#endif

}  // namespace nyx
