// What each edition gives the shell of src/xtra: its class table, its
// Register and the constructor of its scripting object. Defined once per
// edition (first/classes.cpp, first/register.cpp or second/...) and in
// scripting.cpp, which is compiled per edition over its method list.
#pragma once

#include "nyx/host.h"
#include "xtra/class_table.h"

namespace editions {

const xtra::ClassTable& Classes();

// Stores the edition's method table text under "msgTable".
nyx::HostCode Register(nyx::HostObjectHeader* owner, nyx::HostRegistrar* registrar, void* xtraDictionary);

// 0 and the new scripting object in *out, or 0x80040002 with *out = null.
nyx::HostCode NYX_STDCALL NewScriptingInterface(nyx::HostObjectHeader* owner, void** out);

}  // namespace editions
