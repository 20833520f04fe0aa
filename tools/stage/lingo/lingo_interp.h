// Runs parsed Lingo against a Stage: variables, put, the floatPrecision,
// repeat, if, calls of Xtra methods (through ScriptingInterface::Call with a
// call record), new(xtra "NAME") and the stage's global handlers.
//
// A call passes `me` and the arguments as new host values, padded with VOID
// up to the count the method line declares (more are passed as given); the
// result is read back and every value the stage made is released. A
// nonzero code from Call stops the script. Errors stop the program with
// "FILE:LINE: message" (Director's wording where it has one, e.g. "Handler
// not defined: #Foo").
#pragma once

#include <map>
#include <string>
#include <vector>

#include "stage/lingo/lingo_ast.h"
#include "stage/loader/stage.h"

namespace stage {

class Interpreter {
public:
    explicit Interpreter(Stage* stage) : stage_(stage), epoch_(NewEpoch()) {}
    bool Run(const Program& program, std::string* error);
    void ClearVariables() {
        vars_.clear();
        epoch_ = NewEpoch();
    }
    // The value of a variable (a lower-case name); null when it has none.
    const LValue* Find(const std::string& name) const {
        auto it = vars_.find(name);
        return it == vars_.end() ? nullptr : &it->second;
    }

private:
    enum Flow { kNormal, kError, kExitRepeat, kNextRepeat };

    Flow ExecBlock(const Block& block);
    Flow Exec(const Stmt& s);
    bool Eval(const Expr& e, LValue* out);
    bool EvalCall(const Expr& e, LValue* out);
    bool EvalDot(const Expr& e, LValue* out);
    bool CallStageHandler(const Expr& e, std::vector<LValue>& args, LValue* out);
    // Binary operators but and/or (which the caller short-circuits).
    bool EvalBinary(Op op, const LValue& a, const LValue& b, int line, LValue* out);
    bool Compare(Op op, const LValue& a, const LValue& b, int line, LValue* out);
    bool Arithmetic(Op op, const LValue& a, const LValue& b, int line, int depth, LValue* out);
    bool Truth(const LValue& v, int line, bool* out);
    bool CallMethod(const LValue& target, const Method* m, const LValue* args, size_t argCount, int line,
                    LValue* out);
    bool CallMethod(const LValue& target, const Method* m, const std::vector<LValue>& args, int line, LValue* out) {
        return CallMethod(target, m, args.data(), args.size(), line, out);
    }
    const Method* FindMethod(const Expr& e, const MethodTable& table);
    bool NewObject(const std::vector<LValue>& args, int line, LValue* out);
    bool Fail(int line, const std::string& message);

    // The variable's value, made VOID when create is set and it is new;
    // null when it does not exist and create is not set.
    LValue* Variable(const std::string& name, VarCache* cache, bool create);
    static uint64_t NewEpoch();

    Stage* stage_;
    std::map<std::string, LValue> vars_;  // nodes stay put until cleared
    uint64_t epoch_;                      // unique across interpreters and clears
    const Program* program_ = nullptr;
    std::string error_;
};

}  // namespace stage
