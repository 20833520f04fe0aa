// The stage's value: what Lingo variables hold and what a host value handle
// refers to. Lists are shared by reference (as Lingo lists are); every other
// kind is copied. Instances and Xtra references point at stage records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stage {

struct LList;
struct LingoInstance;
struct Plugin;

enum class Kind : uint32_t {
    Void = 0,
    Integer = 1,
    Float = 2,
    String = 3,
    Symbol = 4,
    List = 5,
    Instance = 6,  // an object made with new(xtra "NAME")
    XtraRef = 7,   // the value of xtra "NAME"
};

struct LValue {
    Kind kind = Kind::Void;
    int32_t i = 0;
    double d = 0.0;
    std::string s;                          // String, Symbol (name without '#')
    std::shared_ptr<LList> list;            // List
    std::shared_ptr<LingoInstance> object;  // Instance
    Plugin* xtra = nullptr;                 // XtraRef

    static LValue Int(int32_t n);
    static LValue Flt(double x);
    static LValue Str(std::string text);
    static LValue Sym(std::string name);
    static LValue NewList();
};

struct LList {
    std::vector<LValue> items;
};

const char* KindName(Kind k);

}  // namespace stage
