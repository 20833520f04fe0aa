// The first edition's class table: the registration class first (so a
// class form without an id reports it), then the scripting class. Each
// class offers only its own interface.
#include "editions/first/ids.h"
#include "editions/shell.h"
#include "host/instance.h"
#include "nyx/ids.h"
#include "xtra/lifecycle.h"
#include "xtra/interfaces.h"

namespace editions {
namespace {

// The registration class has no fields of its own: nothing to create or destroy.
nyx::HostCode NYX_STDCALL CreateNothing(nyx::HostObjectHeader*) { return nyx::kOk; }
void NYX_STDCALL DestroyNothing(nyx::HostObjectHeader*) {}

const xtra::ClassDesc kClasses[] = {
    {&editions::edition1::kClsidRegistration,
     editions::edition1::kVersion,
     static_cast<uint32_t>(sizeof(nyx::HostObjectHeader)),
     &CreateNothing,
     &DestroyNothing,
     {{&nyx::kIidRegistration, editions::edition1::kVersion, &xtra::MakeInterface<xtra::RegistrationObject<&Register>>}, {nullptr, 0, nullptr}},
     1},
    {&editions::edition1::kClsidScripting,
     editions::edition1::kVersion,
     static_cast<uint32_t>(sizeof(host::XtraInstance)),
     &xtra::CreateInstance,
     &xtra::DestroyInstance,
     {{&nyx::kIidScripting, editions::edition1::kVersion, &NewScriptingInterface}, {nullptr, 0, nullptr}},
     1},
};

const xtra::ClassTable kTable = {kClasses, 2};

}  // namespace

const xtra::ClassTable& Classes() { return kTable; }

}  // namespace editions
