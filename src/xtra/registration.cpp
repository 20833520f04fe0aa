// RegistrationInterface (shared by both editions) and the module's count of
// live interface objects.
#include "xtra/interface_object.h"
#include "xtra/interfaces.h"
#include "xtra/register.h"

namespace xtra {
namespace {

uint32_t liveObjects = 0;  // starts at 0 when the library loads

struct RegistrationObject final : InterfaceObject<nyx::RegistrationInterface> {
    nyx::HostCode NYX_STDCALL Register(nyx::HostRegistrar* registrar, void* xtraDictionary) override {
        return RegisterXtra(owner, registrar, xtraDictionary);
    }
};

}  // namespace

void CountObject(int delta) { liveObjects += static_cast<uint32_t>(delta); }

uint32_t LiveObjects() { return liveObjects; }

nyx::HostCode NYX_STDCALL NewRegistrationInterface(nyx::HostObjectHeader* owner, void** out) {
    return NewInterface<RegistrationObject>(owner, out);
}

}  // namespace xtra
