// The registered "msgTable" text, parsed.
//
// Line 1: "xtra NAME ..." (NAME is how Lingo reaches the Xtra). Every other
// non-empty line that does not start with "--" is a method line
// "Name object me, kind param, ... -- comment"; method lines are numbered
// from 0 in order (the selectors), so "new object me" is 0 when it comes
// first. A leading "*" or "+" (global and static handlers) is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stage {

struct MethodParam {
    std::string kind;  // "integer", "float", "string", "any", ...
    std::string name;
};

struct Method {
    std::string name;
    uint32_t selector = 0;
    std::vector<MethodParam> params;  // declared parameters after `me`
};

struct MethodTable {
    std::string xtraName;
    std::vector<Method> methods;
    // Case-insensitive, as Lingo names are; null when absent.
    const Method* Find(const std::string& name) const;
};

bool ParseMethodTable(const std::string& text, MethodTable* out, std::string* error);
bool SameName(const std::string& a, const std::string& b);

}  // namespace stage
