// The five exported entry points of the edition being built: the shell's
// walks (xtra/exports.h) over this edition's class table.
#include "editions/shell.h"
#include "xtra/exports.h"

NYX_EXPORT nyx::HostCode NYX_STDCALL DllGetClassObject(const nyx::Guid*, const nyx::Guid*, void**) {
    return xtra::GetClassObject();
}

NYX_EXPORT nyx::HostCode NYX_STDCALL DllCanUnloadNow() { return xtra::CanUnloadNow(); }

NYX_EXPORT nyx::HostCode NYX_STDCALL DllGetClassForm(const nyx::Guid* classId, uint32_t* instanceSize,
                                                     nyx::CreateRoutine* create, nyx::DestroyRoutine* destroy) {
    return xtra::GetClassForm(editions::Classes(), classId, instanceSize, create, destroy);
}

NYX_EXPORT nyx::HostCode NYX_STDCALL DllGetInterface(nyx::HostObjectHeader* instance, const nyx::Guid* classId,
                                                     const nyx::Guid* iid, void** out) {
    return xtra::GetInterface(editions::Classes(), instance, classId, iid, out);
}

NYX_EXPORT nyx::HostCode NYX_STDCALL DllGetClassInfo(nyx::HostAllocator* allocator, nyx::ClassInfo** out) {
    return xtra::GetClassInfo(editions::Classes(), allocator, out);
}
