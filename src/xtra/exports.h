// The work of the five exported entry points over an edition's class table
// (class_table.h). Each edition exports them (src/editions/exports.cpp),
// handing its table in; nothing here can throw, so nothing is caught.
#pragma once

#include <cstdint>

#include "nyx/host.h"
#include "xtra/class_table.h"

namespace xtra {

nyx::HostCode GetClassObject();
// 0 when no interface object is alive and no port is open.
nyx::HostCode CanUnloadNow();
nyx::HostCode GetClassForm(const ClassTable& table, const nyx::Guid* classId, uint32_t* instanceSize,
                           nyx::CreateRoutine* create, nyx::DestroyRoutine* destroy);
nyx::HostCode GetInterface(const ClassTable& table, nyx::HostObjectHeader* instance, const nyx::Guid* classId,
                           const nyx::Guid* iid, void** out);
nyx::HostCode GetClassInfo(const ClassTable& table, nyx::HostAllocator* allocator, nyx::ClassInfo** out);

}  // namespace xtra
