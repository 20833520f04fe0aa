// The five exports as the host sees them (declared here the way a host
// would, from the ABI types only).
#pragma once

#include "nyx/host.h"

extern "C" {
nyx::HostCode NYX_STDCALL DllGetClassForm(const nyx::Guid* classId, uint32_t* instanceSize,
                                          nyx::CreateRoutine* create, nyx::DestroyRoutine* destroy);
nyx::HostCode NYX_STDCALL DllGetInterface(nyx::HostObjectHeader* instance, const nyx::Guid* classId,
                                          const nyx::Guid* iid, void** out);
nyx::HostCode NYX_STDCALL DllGetClassInfo(nyx::HostAllocator* allocator, nyx::ClassInfo** out);
nyx::HostCode NYX_STDCALL DllGetClassObject(const nyx::Guid* classId, const nyx::Guid* iid, void** out);
nyx::HostCode NYX_STDCALL DllCanUnloadNow();
}

// Ids written out here from the published values, not taken from the code.
namespace ids {
constexpr nyx::Guid kClass2 = {0xF491416E, 0xE80C, 0x471F, {0x95, 0x7C, 0xE8, 0x59, 0x50, 0x36, 0x1A, 0xC9}};
constexpr nyx::Guid kClassItself = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr nyx::Guid kRegistration = {0xAC3E7803, 0x0002, 0x8FE5, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
constexpr nyx::Guid kScripting = {0xAC401FB6, 0x0001, 0xF9B0, {0x00, 0x00, 0x08, 0x00, 0x07, 0x2C, 0x63, 0x26}};
constexpr nyx::Guid kOther = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr nyx::Guid kZero = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
}  // namespace ids

inline bool operator==(const nyx::Guid& a, const nyx::Guid& b) { return nyx::SameGuid(a, b); }
