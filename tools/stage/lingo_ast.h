// The parsed form of the stage's Lingo subset.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "value.h"

namespace stage {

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
};

struct Program {
    std::string file;  // for messages: "script.ls", "-e"
    Block statements;
};

}  // namespace stage
