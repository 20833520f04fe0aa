// One line of the interactive message window. With line editing and
// history (GNU readline) natively when standard input is a terminal;
// otherwise a plain reader. False at end of input.
#pragma once

#include <string>

namespace stage {

bool ReadConsoleLine(const char* prompt, std::string* line);

}  // namespace stage
