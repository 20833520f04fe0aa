#include "value.h"

namespace stage {

LValue LValue::Int(int32_t n) {
    LValue v;
    v.kind = Kind::Integer;
    v.i = n;
    return v;
}

LValue LValue::Flt(double x) {
    LValue v;
    v.kind = Kind::Float;
    v.d = x;
    return v;
}

LValue LValue::Str(std::string text) {
    LValue v;
    v.kind = Kind::String;
    v.s = std::move(text);
    return v;
}

LValue LValue::Sym(std::string name) {
    LValue v;
    v.kind = Kind::Symbol;
    v.s = std::move(name);
    return v;
}

LValue LValue::NewList() {
    LValue v;
    v.kind = Kind::List;
    v.list = std::make_shared<LList>();
    return v;
}

const char* KindName(Kind k) {
    switch (k) {
        case Kind::Void: return "void";
        case Kind::Integer: return "integer";
        case Kind::Float: return "float";
        case Kind::String: return "string";
        case Kind::Symbol: return "symbol";
        case Kind::List: return "list";
        case Kind::Instance: return "instance";
        case Kind::XtraRef: return "xtra";
    }
    return "unknown";
}

}  // namespace stage
