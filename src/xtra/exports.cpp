// The work of the five exported entry points: walks of the edition's class
// table.
#include "xtra/exports.h"

#include <cstring>

#include "nyx/ids.h"
#include "platform/platform.h"
#include "xtra/interfaces.h"

namespace xtra {
namespace {

// No filter selects every class; otherwise the ids must match field by field.
bool Selects(const nyx::Guid* filter, const ClassDesc& c) {
    return !filter || nyx::SameGuid(*filter, *c.classId);
}

const nyx::Guid kZeroGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace

nyx::HostCode GetClassObject() { return nyx::kErrNoClass; }

// A port still open also holds the library: natively its reader thread runs
// the library's code (ports close with their instance, so this is 0 then).
nyx::HostCode CanUnloadNow() {
    return LiveObjects() == 0 && platform::port::PortsOpen() == 0 ? nyx::kOk : nyx::kErrObjectsAlive;
}

nyx::HostCode GetClassForm(const ClassTable& table, const nyx::Guid* classId, uint32_t* instanceSize,
                           nyx::CreateRoutine* create, nyx::DestroyRoutine* destroy) {
    for (int i = 0; i < table.count; ++i) {
        const ClassDesc& c = table.classes[i];
        if (!Selects(classId, c)) continue;
        if (instanceSize) *instanceSize = c.instanceSize;
        if (create) *create = c.create;
        if (destroy) *destroy = c.destroy;
        return nyx::kOk;
    }
    return nyx::kErrNoClass;
}

nyx::HostCode GetInterface(const ClassTable& table, nyx::HostObjectHeader* instance, const nyx::Guid* classId,
                           const nyx::Guid* iid, void** out) {
    if (!iid) return nyx::kErrNoInterface;
    for (int i = 0; i < table.count; ++i) {
        const ClassDesc& c = table.classes[i];
        if (!Selects(classId, c)) continue;
        for (int k = 0; k < c.interfaceCount; ++k)
            if (nyx::SameGuid(*iid, *c.interfaces[k].iid)) {
                if (!instance || !out) return nyx::kErrBadArgument;
                return c.interfaces[k].make(instance, out);
            }
    }
    return nyx::kErrNoInterface;
}

nyx::HostCode GetClassInfo(const ClassTable& table, nyx::HostAllocator* allocator, nyx::ClassInfo** out) {
    if (!out) return nyx::kErrBadArgument;
    *out = nullptr;
    uint32_t records = 0;
    for (int i = 0; i < table.count; ++i) records += 1u + static_cast<uint32_t>(table.classes[i].interfaceCount);
    if (!allocator) return nyx::kErrOutOfMemory;
    auto* info = static_cast<nyx::ClassInfo*>(allocator->Alloc((records + 1u) * sizeof(nyx::ClassInfo)));
    if (!info) return nyx::kErrOutOfMemory;
    // Host blocks are not cleared; every byte but the end marker's two
    // version fields is written below, and those are cleared as well so the
    // table holds no stale memory.
    std::memset(info, 0, (records + 1u) * sizeof(nyx::ClassInfo));
    nyx::ClassInfo* r = info;
    for (int i = 0; i < table.count; ++i) {
        const ClassDesc& c = table.classes[i];
        *r++ = {*c.classId, c.version, nyx::kIidClassItself, 1};
        for (int k = 0; k < c.interfaceCount; ++k) *r++ = {*c.classId, c.version, *c.interfaces[k].iid, c.interfaces[k].version};
    }
    r->classId = kZeroGuid;
    r->interfaceId = kZeroGuid;
    *out = info;
    return nyx::kOk;
}

}  // namespace xtra
