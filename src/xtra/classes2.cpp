// The second edition's one class: the scripting class with its
// registration and scripting interfaces, in that order.
#include "host/instance.h"
#include "nyx/ids.h"
#include "xtra/class_table.h"
#include "xtra/classes2.h"
#include "xtra/instance.h"
#include "xtra/interfaces.h"

namespace xtra {
namespace {

const ClassDesc kClasses[] = {
    {&kClsidNyxScript2,
     kClassVersion2,
     static_cast<uint32_t>(sizeof(XtraInstance)),
     &CreateInstance,
     &DestroyInstance,
     {{&nyx::kIidRegistration, kInterfaceVersion2, &NewRegistrationInterface},
      {&nyx::kIidScripting, kInterfaceVersion2, &NewScriptingInterface}},
     2},
};

const ClassTable kTable = {kClasses, 1};

}  // namespace

const ClassTable& Classes() { return kTable; }

}  // namespace xtra
