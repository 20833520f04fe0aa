// The second edition's one class: the scripting class with its
// registration and scripting interfaces, in that order.
#include "editions/second/ids.h"
#include "editions/shell.h"
#include "host/instance.h"
#include "nyx/ids.h"
#include "xtra/lifecycle.h"
#include "xtra/interfaces.h"

namespace editions {
namespace {

const xtra::ClassDesc kClasses[] = {
    {&editions::edition2::kClsidScripting,
     editions::edition2::kClassVersion,
     static_cast<uint32_t>(sizeof(host::XtraInstance)),
     &xtra::CreateInstance,
     &xtra::DestroyInstance,
     {{&nyx::kIidRegistration, editions::edition2::kInterfaceVersion, &xtra::MakeInterface<xtra::RegistrationObject<&Register>>},
      {&nyx::kIidScripting, editions::edition2::kInterfaceVersion, &NewScriptingInterface}},
     2},
};

const xtra::ClassTable kTable = {kClasses, 1};

}  // namespace

const xtra::ClassTable& Classes() { return kTable; }

}  // namespace editions
