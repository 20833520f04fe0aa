// The parsed form of the stage's Lingo subset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "value.h"

namespace stage {

// Where a variable's value lives, kept by the expression or statement that
// names it: valid while the interpreter's variables keep the epoch they
// had when it was found (variables are only ever all cleared at once).
struct VarCache {
    uint64_t epoch = 0;
    LValue* slot = nullptr;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    enum Type {
        Literal,     // value
        Variable,    // name
        Call,        // name(args)
        DotCall,     // args[0].name(args[1..])
        DotProperty, // args[0].name
        Index,       // args[0][args[1]]
        ListLiteral, // [args...]
        TheProperty, // the name
        XtraRef,     // xtra args[0]
        Unary,       // op args[0]: '-', '!' (not)
        Binary,      // args[0] op args[1]
    } type = Literal;
    int line = 0;
    LValue value;
    std::string name;
    std::string op;  // "+", "-", "*", "/", "mod", "&", "&&", "=", "<>", "<", "<=", ">", ">=", "and", "or"
    std::vector<ExprPtr> args;
    // The method a call named last time, and the table it was found in: a
    // call that reaches the same Xtra again needs no lookup by name.
    mutable const void* methodTable = nullptr;
    mutable const void* method = nullptr;
    mutable VarCache var;  // Variable
};

struct Stmt;
using Block = std::vector<Stmt>;

struct Stmt {
    enum Type {
        Put,          // put a
        Assign,       // name = a
        SetThe,       // the name = a
        Eval,         // a (a call; the result is dropped)
        RepeatWith,   // repeat with name = a [down] to b: body
        RepeatWhile,  // repeat while a: body
        If,           // if a then body else elseBody
        ExitRepeat,
        NextRepeat,
        Nothing,      // global declarations
    } type = Nothing;
    int line = 0;
    std::string name;
    ExprPtr a, b;
    bool down = false;
    Block body, elseBody;
    mutable VarCache var;  // Assign, RepeatWith
};

struct Program {
    std::string file;  // for messages: "script.ls", "-e"
    Block statements;
};

}  // namespace stage
