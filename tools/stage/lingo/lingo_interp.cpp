#include "stage/lingo/lingo_interp.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "stage/host/format.h"
#include "stage/lingo/lingo_builtins.h"

namespace stage {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool NumberOf(const LValue& v, double* d, bool* isInt, int32_t* i) {
    switch (v.kind) {
        case Kind::Void: *isInt = true; *i = 0; *d = 0; return true;
        case Kind::Integer: *isInt = true; *i = v.i; *d = v.i; return true;
        case Kind::Float: *isInt = false; *d = v.d; return true;
        case Kind::String: {
            const char* s = v.s().c_str();
            char* end = nullptr;
            long long n = std::strtoll(s, &end, 10);
            if (end != s && *end == '\0' && n >= INT32_MIN && n <= INT32_MAX) {
                *isInt = true;
                *i = static_cast<int32_t>(n);
                *d = static_cast<double>(n);
                return true;
            }
            double x = std::strtod(s, &end);
            if (end != s && *end == '\0') {
                *isInt = false;
                *d = x;
                return true;
            }
            return false;
        }
        default: return false;
    }
}

bool Equal(const LValue& a, const LValue& b, int depth) {
    if (depth > kMaxDepth) return false;
    double x, y;
    bool ai, bi;
    int32_t i, j;
    if (a.kind == Kind::List || b.kind == Kind::List) {
        if (a.kind != b.kind) return false;
        if (a.list == b.list) return true;
        if (a.list->items.size() != b.list->items.size()) return false;
        for (size_t k = 0; k < a.list->items.size(); ++k)
            if (!Equal(a.list->items[k], b.list->items[k], depth + 1)) return false;
        return true;
    }
    if (a.kind == Kind::Void || b.kind == Kind::Void) return a.kind == b.kind;
    if (a.kind == Kind::Instance || b.kind == Kind::Instance) return a.kind == b.kind && a.object() == b.object();
    if (a.kind == Kind::XtraRef || b.kind == Kind::XtraRef) return a.kind == b.kind && a.xtra() == b.xtra();
    if (a.kind == Kind::Symbol || b.kind == Kind::Symbol) return a.kind == b.kind && SameName(a.s(), b.s());
    if (a.kind == Kind::String && b.kind == Kind::String) return SameName(a.s(), b.s());
    if (NumberOf(a, &x, &ai, &i) && NumberOf(b, &y, &bi, &j)) return x == y;
    return false;
}

}  // namespace

uint64_t Interpreter::NewEpoch() {
    static uint64_t last = 0;
    return ++last;
}

LValue* Interpreter::Variable(const std::string& name, VarCache* cache, bool create) {
    if (cache->epoch == epoch_) return cache->slot;
    LValue* slot;
    if (create) {
        slot = &vars_[name];
    } else {
        auto it = vars_.find(name);
        if (it == vars_.end()) return nullptr;  // not cached: it may be assigned later
        slot = &it->second;
    }
    cache->epoch = epoch_;
    cache->slot = slot;
    return slot;
}

bool Interpreter::Fail(int line, const std::string& message) {
    if (error_.empty()) error_ = (program_ ? program_->file : std::string("?")) + ":" + std::to_string(line) + ": " + message;
    return false;
}

bool Interpreter::Run(const Program& program, std::string* error) {
    program_ = &program;
    error_.clear();
    Flow f = ExecBlock(program.statements);
    program_ = nullptr;
    if (f == kError) {
        *error = error_;
        return false;
    }
    return true;
}

Interpreter::Flow Interpreter::ExecBlock(const Block& block) {
    for (const Stmt& s : block) {
        Flow f = Exec(s);
        if (f != kNormal) return f;
    }
    return kNormal;
}

Interpreter::Flow Interpreter::Exec(const Stmt& s) {
    LValue v;
    switch (s.type) {
        case Stmt::Nothing: return kNormal;
        case Stmt::Put:
            if (!Eval(*s.a, &v)) return kError;
            stage_->Put(v);
            return kNormal;
        case Stmt::Assign:
            if (!Eval(*s.a, &v)) return kError;
            *Variable(s.name, &s.var, true) = std::move(v);
            return kNormal;
        case Stmt::Eval: return Eval(*s.a, &v) ? kNormal : kError;
        case Stmt::SetThe: {
            if (!Eval(*s.a, &v)) return kError;
            if (s.name != "floatprecision") return Fail(s.line, "Property cannot be set: the " + s.name), kError;
            double d;
            bool isInt;
            int32_t i;
            if (!NumberOf(v, &d, &isInt, &i) || std::isnan(d)) return Fail(s.line, "Integer expected"), kError;
            long p = isInt ? i : std::lround(d);
            stage_->host.floatPrecision = static_cast<int>(p < -15 ? -15 : p > 15 ? 15 : p);
            return kNormal;
        }
        case Stmt::ExitRepeat: return kExitRepeat;
        case Stmt::NextRepeat: return kNextRepeat;
        case Stmt::If: {
            bool t;
            if (!Eval(*s.a, &v) || !Truth(v, s.line, &t)) return kError;
            return ExecBlock(t ? s.body : s.elseBody);
        }
        case Stmt::RepeatWhile:
            for (;;) {
                bool t;
                if (!Eval(*s.a, &v) || !Truth(v, s.line, &t)) return kError;
                if (!t) return kNormal;
                Flow f = ExecBlock(s.body);
                if (f == kError) return kError;
                if (f == kExitRepeat) return kNormal;
            }
        case Stmt::RepeatWith: {
            LValue a, b;
            if (!Eval(*s.a, &a) || !Eval(*s.b, &b)) return kError;
            double x, y;
            bool xi, yi;
            int32_t i, j;
            if (!NumberOf(a, &x, &xi, &i) || !NumberOf(b, &y, &yi, &j) || std::isnan(x) || std::isnan(y))
                return Fail(s.line, "Integer expected"), kError;
            long long from = xi ? i : std::llround(std::fmax(std::fmin(x, 2e9), -2e9));
            long long to = yi ? j : std::llround(std::fmax(std::fmin(y, 2e9), -2e9));
            long long step = s.down ? -1 : 1;
            for (long long k = from; s.down ? k >= to : k <= to; k += step) {
                *Variable(s.name, &s.var, true) = LValue::Int(static_cast<int32_t>(k));
                Flow f = ExecBlock(s.body);
                if (f == kError) return kError;
                if (f == kExitRepeat) break;
            }
            return kNormal;
        }
    }
    return kNormal;
}

bool Interpreter::Truth(const LValue& v, int line, bool* out) {
    double d;
    bool isInt;
    int32_t i;
    if (v.kind == Kind::String || v.kind == Kind::List || !NumberOf(v, &d, &isInt, &i))
        return Fail(line, "Integer expected");
    *out = d != 0.0;
    return true;
}

bool Interpreter::Eval(const Expr& e, LValue* out) {
    switch (e.type) {
        case Expr::Literal: *out = e.value; return true;
        case Expr::Variable: {
            const LValue* v = Variable(e.name, &e.var, false);
            if (!v) return Fail(e.line, "Variable used before assigned a value: " + e.name);
            *out = *v;
            return true;
        }
        case Expr::ListLiteral: {
            LValue list = LValue::NewList();
            list.list->items.reserve(e.args.size());
            for (const ExprPtr& a : e.args) {
                LValue item;
                if (!Eval(*a, &item)) return false;
                list.list->items.push_back(std::move(item));
            }
            *out = std::move(list);
            return true;
        }
        case Expr::TheProperty:
            if (e.name == "floatprecision") {
                *out = LValue::Int(stage_->host.floatPrecision);
                return true;
            }
            if (e.name == "milliseconds" || e.name == "ticks") {
                using namespace std::chrono;
                static const steady_clock::time_point start = steady_clock::now();
                long long ms = duration_cast<milliseconds>(steady_clock::now() - start).count();
                *out = LValue::Int(static_cast<int32_t>(e.name == "ticks" ? ms * 60 / 1000 : ms));
                return true;
            }
            return Fail(e.line, "Property not found: #" + e.name);
        case Expr::XtraRef: {
            LValue name;
            if (!Eval(*e.args[0], &name)) return false;
            if (name.kind != Kind::String) return Fail(e.line, "String expected after xtra");
            Plugin* p = stage_->FindXtra(name.s());
            if (!p) return Fail(e.line, "Xtra not found: \"" + name.s() + "\"");
            *out = LValue::Xtra(p, p->table.xtraName);
            return true;
        }
        case Expr::Unary: {
            LValue v;
            if (!Eval(*e.args[0], &v)) return false;
            if (e.op == Op::Not) {
                bool t;
                if (!Truth(v, e.line, &t)) return false;
                *out = LValue::Int(t ? 0 : 1);
                return true;
            }
            return Arithmetic(Op::Sub, LValue::Int(0), v, e.line, 0, out);  // Negate
        }
        case Expr::Binary: {
            LValue a, b;
            if (!Eval(*e.args[0], &a)) return false;
            if (e.op == Op::And || e.op == Op::Or) {
                bool ta, tb;
                if (!Truth(a, e.line, &ta)) return false;
                if (e.op == Op::And && !ta) return *out = LValue::Int(0), true;
                if (e.op == Op::Or && ta) return *out = LValue::Int(1), true;
                if (!Eval(*e.args[1], &b) || !Truth(b, e.line, &tb)) return false;
                *out = LValue::Int(tb ? 1 : 0);
                return true;
            }
            if (!Eval(*e.args[1], &b)) return false;
            return EvalBinary(e.op, a, b, e.line, out);
        }
        case Expr::Index: {
            LValue target, index;
            if (!Eval(*e.args[0], &target) || !Eval(*e.args[1], &index)) return false;
            std::string why;
            if (!ItemAt(target, index, out, &why)) return Fail(e.line, why);
            return true;
        }
        case Expr::Call: return EvalCall(e, out);
        case Expr::DotCall:
        case Expr::DotProperty: return EvalDot(e, out);
    }
    return Fail(e.line, "internal error: unknown expression");
}

bool Interpreter::EvalBinary(Op op, const LValue& a, const LValue& b, int line, LValue* out) {
    switch (op) {
        case Op::Concat:
        case Op::ConcatSpace: {
            int p = stage_->host.floatPrecision;
            *out = LValue::Str(StringOf(a, p) + (op == Op::ConcatSpace ? " " : "") + StringOf(b, p));
            return true;
        }
        case Op::Eq:
        case Op::Ne: *out = LValue::Int((op == Op::Eq) == Equal(a, b, 0) ? 1 : 0); return true;
        case Op::Lt:
        case Op::Le:
        case Op::Gt:
        case Op::Ge: return Compare(op, a, b, line, out);
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div:
        case Op::Mod: return Arithmetic(op, a, b, line, 0, out);
        default: return Fail(line, std::string("internal error: '") + OpText(op) + "' is not a binary operator");
    }
}

// < <= > >=: two strings by their text without case, anything else as
// numbers.
bool Interpreter::Compare(Op op, const LValue& a, const LValue& b, int line, LValue* out) {
    bool r;
    if (a.kind == Kind::String && b.kind == Kind::String) {
        int c = Lower(a.s()).compare(Lower(b.s()));
        r = op == Op::Lt ? c < 0 : op == Op::Le ? c <= 0 : op == Op::Gt ? c > 0 : c >= 0;
    } else {
        double x, y;
        bool xi, yi;
        int32_t i, j;
        if (!NumberOf(a, &x, &xi, &i) || !NumberOf(b, &y, &yi, &j)) return Fail(line, "Integer expected");
        r = op == Op::Lt ? x < y : op == Op::Le ? x <= y : op == Op::Gt ? x > y : x >= y;
    }
    *out = LValue::Int(r ? 1 : 0);
    return true;
}

// + - * / mod: two integers wrap around at 32 bits and truncate; otherwise
// doubles (a float / 0 is an infinity, not an error).
bool Interpreter::Arithmetic(Op op, const LValue& a, const LValue& b, int line, int depth, LValue* out) {
    if (a.kind == Kind::List || b.kind == Kind::List) {
        // Element by element, as Lingo does (to the shorter list's length).
        if (depth > kMaxDepth) return Fail(line, "List nested too deeply");
        LValue r = LValue::NewList();
        size_t n = a.kind == Kind::List && b.kind == Kind::List
                       ? std::min(a.list->items.size(), b.list->items.size())
                       : (a.kind == Kind::List ? a.list->items.size() : b.list->items.size());
        r.list->items.reserve(n);
        for (size_t k = 0; k < n; ++k) {
            LValue item;
            const LValue& x = a.kind == Kind::List ? a.list->items[k] : a;
            const LValue& y = b.kind == Kind::List ? b.list->items[k] : b;
            if (!Arithmetic(op, x, y, line, depth + 1, &item)) return false;
            r.list->items.push_back(std::move(item));
        }
        *out = std::move(r);
        return true;
    }
    double x, y;
    bool xi, yi;
    int32_t i = 0, j = 0;
    if (!NumberOf(a, &x, &xi, &i) || !NumberOf(b, &y, &yi, &j)) return Fail(line, "Integer expected");
    if (xi && yi) {
        uint32_t ui = static_cast<uint32_t>(i), uj = static_cast<uint32_t>(j);
        switch (op) {
            case Op::Add: *out = LValue::Int(static_cast<int32_t>(ui + uj)); return true;
            case Op::Sub: *out = LValue::Int(static_cast<int32_t>(ui - uj)); return true;
            case Op::Mul:
                *out = LValue::Int(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(i) * j)));
                return true;
            default:  // Div, Mod
                if (j == 0) return Fail(line, "Division by zero");
                if (i == INT32_MIN && j == -1) *out = LValue::Int(op == Op::Div ? INT32_MIN : 0);
                else *out = LValue::Int(op == Op::Div ? i / j : i % j);
                return true;
        }
    }
    switch (op) {
        case Op::Add: *out = LValue::Flt(x + y); break;
        case Op::Sub: *out = LValue::Flt(x - y); break;
        case Op::Mul: *out = LValue::Flt(x * y); break;
        case Op::Div: *out = LValue::Flt(x / y); break;
        default: *out = LValue::Flt(std::fmod(x, y)); break;  // Mod
    }
    return true;
}

bool Interpreter::NewObject(const std::vector<LValue>& args, int line, LValue* out) {
    if (args.empty() || args[0].kind != Kind::XtraRef || !args[0].xtra())
        return Fail(line, "new needs an Xtra: new(xtra \"NAME\")");
    Plugin* p = args[0].xtra();
    std::string why;
    std::shared_ptr<LingoInstance> li = NewLingoInstance(&stage_->host, p, &why);
    if (!li) return Fail(line, "cannot create an instance of " + p->table.xtraName + ": " + why);
    LValue obj = LValue::Object(li, p->table.xtraName);
    // Selector 0 is "new": Director calls it with the remaining arguments.
    const Method* m = p->table.Find("new");
    if (m) {
        std::vector<LValue> rest(args.begin() + 1, args.end());
        LValue ignored;
        if (!CallMethod(obj, m, rest, line, &ignored)) return false;
    }
    *out = std::move(obj);
    return true;
}

const Method* Interpreter::FindMethod(const Expr& e, const MethodTable& table) {
    if (e.methodTable != &table) {
        e.method = table.Find(e.name);
        e.methodTable = &table;
    }
    return static_cast<const Method*>(e.method);
}

bool Interpreter::CallMethod(const LValue& target, const Method* m, const LValue* args, size_t argCount, int line,
                             LValue* out) {
    LingoInstance* li = target.object();
    if (!li || !li->scripting) return Fail(line, "the instance of " + target.s() + " no longer exists");
    StageHost& host = stage_->host;
    const size_t count = 1 + std::max(argCount, m->params.size());
    // The call's values and a copy of them (what the stage must release
    // afterwards), on the stack for the usual few.
    constexpr size_t kOnStack = 16;
    nyx::Value stackValues[2 * kOnStack];
    std::vector<nyx::Value> heapValues;
    nyx::Value* values = stackValues;
    if (count > kOnStack) {
        heapValues.resize(2 * count);
        values = heapValues.data();
    }
    nyx::Value* made = values + count;
    for (size_t k = 0; k < count; ++k) values[k] = nyx::Value{0, {0, 0, 0}};
    values[0] = host.values.Make(target);
    for (size_t k = 0; k < argCount; ++k) values[k + 1] = host.values.Make(args[k]);
    for (size_t k = 0; k < count; ++k) made[k] = values[k];
    nyx::CallRecord call;
    call.selector = m->selector;
    call.result = nyx::Value{0, {0, 0, 0}};
    call.argCount = static_cast<int32_t>(count);
    call.args = values;
    nyx::Value* saved = host.currentResult;
    host.currentResult = &call.result;
    nyx::HostCode code = li->scripting->Call(&call);
    host.currentResult = saved;
    const LValue* r = host.values.Lookup(&call.result);
    if (!r) {
        host.diag.Report(target.s() + "." + m->name + " left a released or unknown value as its result");
        *out = LValue();
    } else {
        *out = *r;
        host.values.Release(&call.result);
    }
    for (size_t k = 0; k < count; ++k) {
        if (made[k].kind == 0) continue;
        if (!host.values.Release(&made[k]))
            host.diag.Report(target.s() + "." + m->name + " released argument " + std::to_string(k) +
                             ", which belongs to the host");
    }
    if (code != nyx::kOk) return Fail(line, "Xtra error " + HexCode(code) + " from #" + m->name);
    return true;
}

bool Interpreter::EvalCall(const Expr& e, LValue* out) {
    std::vector<LValue> args;
    for (const ExprPtr& a : e.args) {
        LValue v;
        if (!Eval(*a, &v)) return false;
        args.push_back(std::move(v));
    }
    if (SameName(e.name, "new")) return NewObject(args, e.line, out);
    if (!args.empty() && args[0].kind == Kind::Instance && args[0].object()) {
        const Method* m = FindMethod(e, args[0].object()->plugin->table);
        if (m) {
            std::vector<LValue> rest(args.begin() + 1, args.end());
            return CallMethod(args[0], m, rest, e.line, out);
        }
    }
    return CallStageHandler(e, args, out);
}

// A handler of the stage's own (count, plot, ...): unknown names and refused
// arguments stop the script with a message naming the line.
bool Interpreter::CallStageHandler(const Expr& e, std::vector<LValue>& args, LValue* out) {
    if (!e.builtin) e.builtin = FindBuiltin(e.name);
    if (!e.builtin) return Fail(e.line, "Handler not defined: #" + e.name);
    std::string why;
    if (!CallBuiltin(*e.builtin, stage_, e.name, args, out, &why)) return Fail(e.line, why);
    return true;
}

bool Interpreter::EvalDot(const Expr& e, LValue* out) {
    LValue target;
    if (!Eval(*e.args[0], &target)) return false;
    if (target.kind == Kind::Instance && target.object() && e.args.size() <= 9) {
        // The usual method call: its few arguments on the stack.
        LValue args[8];
        const size_t n = e.args.size() - 1;
        for (size_t k = 0; k < n; ++k)
            if (!Eval(*e.args[k + 1], &args[k])) return false;
        const Method* m = FindMethod(e, target.object()->plugin->table);
        if (!m) return Fail(e.line, "Handler not defined: #" + e.name);
        return CallMethod(target, m, args, n, e.line, out);
    }
    std::vector<LValue> args;
    for (size_t k = 1; k < e.args.size(); ++k) {
        LValue v;
        if (!Eval(*e.args[k], &v)) return false;
        args.push_back(std::move(v));
    }
    if (target.kind == Kind::Instance && target.object()) {
        const Method* m = FindMethod(e, target.object()->plugin->table);
        if (!m) return Fail(e.line, "Handler not defined: #" + e.name);
        return CallMethod(target, m, args, e.line, out);
    }
    if (target.kind == Kind::XtraRef && SameName(e.name, "new")) {
        args.insert(args.begin(), target);
        return NewObject(args, e.line, out);
    }
    if (e.type == Expr::DotProperty && target.kind == Kind::List && SameName(e.name, "count")) {
        *out = LValue::Int(static_cast<int32_t>(target.list->items.size()));
        return true;
    }
    if (e.type == Expr::DotProperty) return Fail(e.line, "Property not found: #" + e.name);
    args.insert(args.begin(), target);
    return CallStageHandler(e, args, out);
}

}  // namespace stage
