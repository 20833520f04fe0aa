// The stage's own global handlers, beside the Xtra methods (as Director has
// built-in ones): list helpers, conversions, time, files, plots and exports.
// See README.md for each. They are one table, found by name without case;
// the interpreter keeps the entry a call found, so a call looks its
// handler up once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stage/host/value.h"
#include "stage/loader/stage.h"

namespace stage {

// One call of a stage handler.
struct BuiltinCall {
    Stage* stage;
    const std::string& name;  // as the script wrote it
    std::vector<LValue>& args;
    LValue* out;         // VOID on entry
    std::string* error;  // why the script stops, when the handler answers false
};

struct Builtin {
    const char* name;
    // Fewer arguments stop the script with "NAME needs N argument(s)", NAME
    // as defined here or, when namedAsCalled, as the script wrote it.
    uint8_t minArgs;
    bool namedAsCalled;
    bool (*call)(const BuiltinCall& c);
};

// The handler called `name` (without case); null when there is none.
const Builtin* FindBuiltin(const std::string& name);

// Checks the argument count and runs the handler; false (and *error) when
// the script must stop. `name` is the name as the script wrote it.
bool CallBuiltin(const Builtin& handler, Stage* stage, const std::string& name, std::vector<LValue>& args,
                 LValue* out, std::string* error);

// An integer or a float as a double; false for any other kind.
bool AsNumber(const LValue& v, double* out);

// getAt(list, index), which list[index] also is.
bool ItemAt(const LValue& list, const LValue& index, LValue* out, std::string* error);

}  // namespace stage
