// The two interface objects an instance hands to its host. The shell gives
// their behaviour; each edition (src/editions) instantiates them with its
// own Register and its own method list.
//
// Each object is allocated from its owner's HostAllocator and holds
// `owner` and `refCount`. A new object starts with refCount 1 and takes two
// references on its owner (one for the counted reference, one for its own
// lifetime); AddRef adds one on the owner and one to refCount; Release drops
// one of each, and when refCount reaches 0 the object is freed, liveObjects
// drops, and the lifetime reference on the owner is returned as well.
// QueryInterface is forwarded to the owner's header operations.
#pragma once

#include <cstdint>

#include "host/instance.h"
#include "nyx/host.h"
#include "xtra/interface_object.h"

namespace xtra {

// Interface objects alive in this module (DllCanUnloadNow).
uint32_t LiveObjects();

// An edition's Register: stores its method table text under "msgTable" in
// the host's registry; `owner` is the instance the host made for it.
using RegisterRoutine = nyx::HostCode (*)(nyx::HostObjectHeader* owner, nyx::HostRegistrar* registrar,
                                          void* xtraDictionary);

template <RegisterRoutine Routine>
struct RegistrationObject final : InterfaceObject<nyx::RegistrationInterface> {
    nyx::HostCode NYX_STDCALL Register(nyx::HostRegistrar* registrar, void* xtraDictionary) override {
        return Routine(owner, registrar, xtraDictionary);
    }
};

// The one dispatcher: runs the handler of call->selector from `handlers`
// (entry s - 1 serves selector s, `count` entries). Selector 0 (`new`) runs
// nothing; any other selector answers as the edition says
// (edition::kUnknownSelectorText, edition::kUnknownSelectorCode). An
// exception from a handler (only an allocation failure can raise one) ends
// the call with 0x80040002.
nyx::HostCode Dispatch(host::XtraInstance* self, const host::LingoHandler* handlers, uint32_t count, nyx::CallRecord* call);

// The scripting object's shell: QueryInterface, AddRef, Release, Call. An
// edition derives its object from it and adds the operation slots after
// Call that its table has (src/editions/scripting.cpp).
template <const host::LingoHandler* Handlers, uint32_t Count>
struct ScriptingObject : InterfaceObject<nyx::ScriptingInterface> {
    host::XtraInstance* Instance() { return reinterpret_cast<host::XtraInstance*>(this->owner); }

    nyx::HostCode NYX_STDCALL Call(nyx::CallRecord* call) override {
        return Dispatch(Instance(), Handlers, Count, call);
    }
};

}  // namespace xtra
