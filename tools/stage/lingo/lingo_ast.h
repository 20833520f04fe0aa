// The parsed form of the stage's Lingo subset.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stage/host/value.h"

namespace stage {

// Where a variable's value lives, kept by the expression or statement that
// names it: valid while the interpreter's variables keep the epoch they
// had when it was found (variables are only ever all cleared at once).
struct VarCache {
    uint64_t epoch = 0;
    LValue* slot = nullptr;
};

// The operators, in the order of kOpTable.
enum class Op : uint8_t {
    None,
    Or,
    And,
    Not,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Concat,       // &
    ConcatSpace,  // &&
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Negate,  // unary -
};

// How each operator is written, and how tightly it binds as a binary
// operator (1 loosest; 0: prefix only). Level 3 is the prefix "not": it
// binds looser than the comparisons and tighter than "and". Words match
// without case, symbols exactly.
struct OpInfo {
    Op op;
    const char* text;
    bool word;
    int level;
};
inline constexpr int kNotLevel = 3;
inline constexpr int kTightestBinaryLevel = 7;
inline constexpr OpInfo kOpTable[] = {
    {Op::None, "", false, 0},
    {Op::Or, "or", true, 1},
    {Op::And, "and", true, 2},
    {Op::Not, "not", true, 0},
    {Op::Eq, "=", false, 4},
    {Op::Ne, "<>", false, 4},
    {Op::Lt, "<", false, 4},
    {Op::Le, "<=", false, 4},
    {Op::Gt, ">", false, 4},
    {Op::Ge, ">=", false, 4},
    {Op::Concat, "&", false, 5},
    {Op::ConcatSpace, "&&", false, 5},
    {Op::Add, "+", false, 6},
    {Op::Sub, "-", false, 6},
    {Op::Mul, "*", false, 7},
    {Op::Div, "/", false, 7},
    {Op::Mod, "mod", true, 7},
    {Op::Negate, "-", false, 0},
};
constexpr bool OpTableInEnumOrder() {
    for (size_t k = 0; k < sizeof kOpTable / sizeof kOpTable[0]; ++k)
        if (static_cast<size_t>(kOpTable[k].op) != k) return false;
    return static_cast<size_t>(Op::Negate) + 1 == sizeof kOpTable / sizeof kOpTable[0];
}
static_assert(OpTableInEnumOrder(), "kOpTable lists every Op in the enum's order");
inline const char* OpText(Op op) { return kOpTable[static_cast<size_t>(op)].text; }

struct Builtin;  // lingo_builtins.h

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
        Unary,       // op args[0]: Negate, Not
        Binary,      // args[0] op args[1]
    } type = Literal;
    int line = 0;
    LValue value;
    std::string name;
    Op op = Op::None;         // Unary, Binary
    bool wholeText = false;  // a Float literal written without '.' or exponent (2147483648)
    std::vector<ExprPtr> args;
    // The method a call named last time, and the table it was found in: a
    // call that reaches the same Xtra again needs no lookup by name.
    mutable const void* methodTable = nullptr;
    mutable const void* method = nullptr;
    mutable VarCache var;  // Variable
    // The stage handler a Call or DotCall named, found on its first run.
    mutable const Builtin* builtin = nullptr;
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
