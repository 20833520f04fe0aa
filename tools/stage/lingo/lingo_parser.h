// Parses the stage's Lingo subset (see README.md) into a Program.
//
// Lines are statements; "--" starts a comment; names and keywords are
// case-insensitive. On a syntax error the result is false and *error is
// "FILE:LINE: message". *incomplete is set when the text ended inside an
// open repeat or if block (the message window then reads more lines).
// Nesting is limited (kMaxNesting) so no input can exhaust the stack.
#pragma once

#include <string>

#include "stage/lingo/lingo_ast.h"

namespace stage {

constexpr int kMaxNesting = 200;

bool ParseProgram(const std::string& text, const std::string& file, Program* out, std::string* error,
                  bool* incomplete);

}  // namespace stage
