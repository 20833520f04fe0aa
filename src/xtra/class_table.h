// The fixed description of this edition's classes that DllGetClassForm,
// DllGetInterface and DllGetClassInfo walk: per class its id, version,
// instance size, create and destroy routines and its interfaces in order.
// Each edition defines Classes() once (src/editions/first/classes.cpp,
// src/editions/second/classes.cpp).
#pragma once

#include <cstdint>

#include "nyx/host.h"

namespace xtra {

using InterfaceConstructor = nyx::HostCode(NYX_STDCALL*)(nyx::HostObjectHeader* owner, void** out);

struct InterfaceDesc {
    const nyx::Guid* iid;
    uint32_t version;
    InterfaceConstructor make;
};

struct ClassDesc {
    const nyx::Guid* classId;
    uint32_t version;
    uint32_t instanceSize;
    nyx::CreateRoutine create;
    nyx::DestroyRoutine destroy;
    InterfaceDesc interfaces[2];
    int interfaceCount;
};

struct ClassTable {
    const ClassDesc* classes;
    int count;
};

const ClassTable& Classes();

}  // namespace xtra
