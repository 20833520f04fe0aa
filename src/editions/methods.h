// The method list of the edition being built, for its scripting object
// (scripting.cpp):
//   NYX_EDITION_METHODS(X)  X(selector, name, ...) for every method, in
//                           selector order (first/methods.h, second/methods.h)
//   NYX_EDITION_SLOTS(X)    the methods that also get an operation slot of
//                           their own after Call in the ScriptingInterface
//                           table: all of them in NyxScript2, none in the
//                           first edition, whose table ends at Call.
#pragma once

#include "device/edition.h"
#include "editions/first/methods.h"
#include "editions/second/methods.h"

#if NYX_EDITION == 1
#define NYX_EDITION_METHODS(X) NYX_METHODS_1(X)
#define NYX_EDITION_SLOTS(X)
#else
#define NYX_EDITION_METHODS(X) NYX_METHODS_2(X)
#define NYX_EDITION_SLOTS(X) NYX_METHODS_2(X)
#endif
