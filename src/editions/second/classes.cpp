// The second edition's one class: the scripting class with its
// registration and scripting interfaces, in that order.
#include "editions/second/ids.h"
#include "host/instance.h"
#include "nyx/ids.h"
#include "xtra/class_table.h"
#include "xtra/instance.h"
#include "xtra/interfaces.h"

namespace xtra {
namespace {

const ClassDesc kClasses[] = {
    {&edition2::kClsidScripting,
     edition2::kClassVersion,
     static_cast<uint32_t>(sizeof(XtraInstance)),
     &CreateInstance,
     &DestroyInstance,
     {{&nyx::kIidRegistration, edition2::kInterfaceVersion, &NewRegistrationInterface},
      {&nyx::kIidScripting, edition2::kInterfaceVersion, &NewScriptingInterface}},
     2},
};

const ClassTable kTable = {kClasses, 1};

}  // namespace

const ClassTable& Classes() { return kTable; }

}  // namespace xtra
