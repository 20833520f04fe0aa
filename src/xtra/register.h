// Register of this edition: stores the method table text under "msgTable"
// in the host's registry. Defined once per edition
// (src/editions/first/register.cpp, src/editions/second/register.cpp);
// `owner` is the instance the host made for it.
#pragma once

#include "nyx/host.h"

namespace xtra {

nyx::HostCode RegisterXtra(nyx::HostObjectHeader* owner, nyx::HostRegistrar* registrar, void* xtraDictionary);

}  // namespace xtra
