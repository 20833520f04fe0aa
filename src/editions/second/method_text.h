// The second edition's method table text: the version line (formatted at
// registration) followed by the fixed lines, each ended by a line feed.
#pragma once

#include <cstdint>

#include "editions/second/methods.h"
#include "nyx/version.h"

namespace editions {

// Pattern and fields of the version line ("... version 8.5.2.r1"); the
// fields come from the build's one version (nyx/version.h).
constexpr const char* kVersionPattern2 = "xtra NyxScript2 -- version %s.%s.%s.r%s\n";
constexpr const char* kVersionFields2[4] = {NYX_VERSION_MAJOR, NYX_VERSION_MINOR, NYX_VERSION_PATCH,
                                            NYX_VERSION_REVISION};
// Length of the formatted line, for the size check below.
constexpr uint32_t kVersionLineLength2 = sizeof("xtra NyxScript2 -- version " NYX_VERSION_TEXT "\n") - 1;

#define NYX_METHOD_LINE_(selector, name, line, subsystem) line "\n"
// "new object me", the comment line and the 52 method lines.
constexpr char kFixedText2[] = "new object me\n-- NyxScript2 Xtra --\n" NYX_METHODS_2(NYX_METHOD_LINE_);
#undef NYX_METHOD_LINE_

// Bytes Register allocates for the whole text (terminator included).
constexpr uint32_t kTableBytes2 = 2620;
static_assert(kVersionLineLength2 + sizeof(kFixedText2) <= kTableBytes2, "method table fits its block");

}  // namespace editions
