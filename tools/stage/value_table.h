// Host value handles. A nyx::Value the plug-in holds is {kind, slot + 1,
// generation, 0}; the slot holds the stage value. Each handle has exactly one
// owner: Make gives a new one, Release ends it (and writes VOID into the
// slot it was read from), and a handle used after its release is found by
// its generation. Kind 0 is VOID and needs no slot (an all-zero Value is
// VOID, so plug-ins may preset values with zeros).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nyx/abi.h"
#include "value.h"

namespace stage {

class ValueTable {
public:
    // A new handle for v (VOID needs no slot). Throws std::bad_alloc when
    // the table cannot grow.
    nyx::Value Make(LValue v);
    // The stage value behind a handle; null for a dead or malformed handle.
    // VOID handles give a shared VOID.
    const LValue* Lookup(const nyx::Value* h) const;
    LValue* LookupMutable(const nyx::Value* h);
    // False for a dead or malformed handle.
    bool Release(nyx::Value* h);
    size_t Live() const { return live_; }
    // "2 integer, 1 list" for the leak report.
    std::string LiveSummary() const;
    void Clear();

private:
    struct Slot {
        LValue value;
        uint32_t generation = 0;
        bool used = false;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    size_t live_ = 0;
};

}  // namespace stage
