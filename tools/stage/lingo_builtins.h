// The stage's own global handlers, beside the Xtra methods (as Director has
// built-in ones): list helpers, conversions, time, files and plots. See
// README.md for each. *found is false when `name` is not one of them.
#pragma once

#include <string>
#include <vector>

#include "stage.h"
#include "value.h"

namespace stage {

bool CallBuiltin(Stage* stage, const std::string& name, std::vector<LValue>& args, LValue* out, std::string* error,
                 bool* found);

}  // namespace stage
