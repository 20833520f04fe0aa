#include "stage/lingo/lingo_parser.h"

#include <cmath>

#include "stage/lingo/lingo_lexer.h"
#include "stage/loader/method_table.h"

namespace stage {
namespace {

class Parser {
public:
    Parser(const std::vector<Token>& toks, const std::string& file) : t_(toks), file_(file) {}

    bool Program(Block* out) {
        while (!AtEnd()) {
            if (Peek().type == Token::Newline) {
                ++p_;
                continue;
            }
            if (IsWord("end") || IsWord("else")) return Fail("unexpected " + Lower(Peek().text));
            Stmt s;
            if (!Statement(&s)) return false;
            out->push_back(std::move(s));
        }
        return true;
    }

    std::string error;
    bool incomplete = false;

private:
    const std::vector<Token>& t_;
    std::string file_;
    size_t p_ = 0;
    int depth_ = 0;

    static std::string Lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    const Token& Peek(size_t k = 0) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    bool AtEnd() const { return Peek().type == Token::End; }
    bool IsWord(const char* w, size_t k = 0) const {
        return Peek(k).type == Token::Ident && SameName(Peek(k).text, w);
    }
    bool IsOp(const char* op, size_t k = 0) const { return Peek(k).type == Token::Op && Peek(k).text == op; }
    bool AtLineEnd() const { return Peek().type == Token::Newline || Peek().type == Token::End; }

    bool Fail(const std::string& what) {
        if (error.empty()) {
            const Token& tok = Peek();
            if (tok.type == Token::End) incomplete = depth_ > 0;
            error = file_ + ":" + std::to_string(tok.line) + ": Script error: " + what;
        }
        return false;
    }
    std::string Describe(const Token& tok) const {
        switch (tok.type) {
            case Token::Newline: return "end of line";
            case Token::End: return "end of script";
            case Token::String: return "\"" + tok.text + "\"";
            case Token::Symbol: return "#" + tok.text;
            default: return "'" + tok.text + "'";
        }
    }
    bool ExpectWord(const char* w) {
        if (!IsWord(w)) return Fail(std::string("expected '") + w + "' but found " + Describe(Peek()));
        ++p_;
        return true;
    }
    bool ExpectOp(const char* op) {
        if (!IsOp(op)) return Fail(std::string("expected '") + op + "' but found " + Describe(Peek()));
        ++p_;
        return true;
    }
    bool ExpectLineEnd() {
        if (!AtLineEnd()) return Fail("unexpected " + Describe(Peek()) + " after the statement");
        if (Peek().type == Token::Newline) ++p_;
        return true;
    }
    bool Enter() {
        if (++depth_ > kMaxNesting) return Fail("nesting too deep");
        return true;
    }

    // Statements up to (not including) a line that starts with one of the
    // words `a` or `b`.
    bool BlockUntil(Block* out, const char* a, const char* b) {
        if (!Enter()) return false;
        for (;;) {
            if (AtEnd()) return Fail(std::string("missing 'end") + (a ? "" : "") + "'");
            if (Peek().type == Token::Newline) {
                ++p_;
                continue;
            }
            if (IsWord(a) || (b && IsWord(b))) break;
            Stmt s;
            if (!Statement(&s)) return false;
            out->push_back(std::move(s));
        }
        --depth_;
        return true;
    }

    bool Statement(Stmt* s) {
        s->line = Peek().line;
        if (IsWord("repeat")) {
            ++p_;
            if (IsWord("with")) {
                ++p_;
                if (Peek().type != Token::Ident) return Fail("expected a variable name after 'repeat with'");
                s->type = Stmt::RepeatWith;
                s->name = Lower(Peek().text);
                ++p_;
                if (!ExpectOp("=") || !Expression(&s->a)) return false;
                if (IsWord("down")) {
                    ++p_;
                    s->down = true;
                }
                if (!ExpectWord("to") || !Expression(&s->b)) return false;
            } else if (IsWord("while")) {
                ++p_;
                s->type = Stmt::RepeatWhile;
                if (!Expression(&s->a)) return false;
            } else {
                return Fail("expected 'with' or 'while' after 'repeat'");
            }
            ++depth_;
            if (!ExpectLineEnd()) return false;
            --depth_;
            if (!BlockUntil(&s->body, "end", nullptr)) return false;
            ++p_;
            if (!ExpectWord("repeat")) return false;
            return ExpectLineEnd();
        }
        if (IsWord("if")) {
            ++p_;
            return IfRest(s);
        }
        if (!Simple(s)) return false;
        return ExpectLineEnd();
    }

    // After "if": condition, "then", and either a one-line form or a block
    // closed by "end if" (with "else if" chains sharing that "end if").
    bool IfRest(Stmt* s) {
        s->type = Stmt::If;
        if (!Expression(&s->a) || !ExpectWord("then")) return false;
        if (!AtLineEnd()) {
            Stmt one;
            one.line = Peek().line;
            if (!Simple(&one)) return false;
            s->body.push_back(std::move(one));
            if (IsWord("else")) {
                ++p_;
                Stmt other;
                other.line = Peek().line;
                if (!Simple(&other)) return false;
                s->elseBody.push_back(std::move(other));
            }
            return ExpectLineEnd();
        }
        ++depth_;
        ExpectLineEnd();
        --depth_;
        if (!BlockUntil(&s->body, "end", "else")) return false;
        if (IsWord("else")) {
            ++p_;
            if (IsWord("if")) {
                Stmt nested;
                nested.line = Peek().line;
                ++p_;
                if (!Enter() || !IfRest(&nested)) return false;
                --depth_;
                s->elseBody.push_back(std::move(nested));
                return true;
            }
            ++depth_;
            if (!ExpectLineEnd()) return false;
            --depth_;
            if (!BlockUntil(&s->elseBody, "end", nullptr)) return false;
        }
        ++p_;  // end
        if (!ExpectWord("if")) return false;
        return ExpectLineEnd();
    }

    bool Simple(Stmt* s) {
        s->line = Peek().line;
        if (IsWord("put")) {
            ++p_;
            s->type = Stmt::Put;
            return Expression(&s->a);
        }
        if (IsWord("set")) {
            ++p_;
            bool the = IsWord("the");
            if (the) ++p_;
            if (Peek().type != Token::Ident) return Fail("expected a name after 'set'");
            s->type = the ? Stmt::SetThe : Stmt::Assign;
            s->name = Lower(Peek().text);
            ++p_;
            if (IsOp("=") || IsWord("to")) {
                ++p_;
            } else {
                return Fail("expected '=' or 'to' but found " + Describe(Peek()));
            }
            return Expression(&s->a);
        }
        if (IsWord("the") && Peek(1).type == Token::Ident && IsOp("=", 2)) {
            s->type = Stmt::SetThe;
            s->name = Lower(Peek(1).text);
            p_ += 3;
            return Expression(&s->a);
        }
        if (IsWord("exit") || IsWord("next")) {
            s->type = IsWord("exit") ? Stmt::ExitRepeat : Stmt::NextRepeat;
            ++p_;
            return ExpectWord("repeat");
        }
        if (IsWord("global")) {
            s->type = Stmt::Nothing;
            while (!AtLineEnd()) ++p_;
            return true;
        }
        static const char* const kReserved[] = {"end", "else", "then", "to", "repeat", "if"};
        for (const char* w : kReserved)
            if (IsWord(w)) return Fail("unexpected '" + Lower(Peek().text) + "'");
        if (Peek().type == Token::Ident && IsOp("=", 1)) {
            s->type = Stmt::Assign;
            s->name = Lower(Peek().text);
            p_ += 2;
            return Expression(&s->a);
        }
        // Command form: "Name arg, arg" calls the handler Name.
        if (Peek().type == Token::Ident && !IsConstant(Peek().text)) {
            const Token& next = Peek(1);
            bool startsArg = next.type == Token::Integer || next.type == Token::Float || next.type == Token::String ||
                             next.type == Token::Symbol || (next.type == Token::Ident && !IsBinaryWord(next.text));
            if (startsArg || next.type == Token::Newline || next.type == Token::End) {
                s->type = Stmt::Eval;
                ExprPtr call(new Expr);
                call->type = Expr::Call;
                call->line = Peek().line;
                call->name = Peek().text;
                ++p_;
                if (startsArg && !Arguments(&call->args, nullptr)) return false;
                s->a = std::move(call);
                return true;
            }
        }
        s->type = Stmt::Eval;
        if (!Expression(&s->a)) return false;
        Expr::Type k = s->a->type;
        if (k != Expr::Call && k != Expr::DotCall) return Fail("a statement cannot be only an expression");
        return true;
    }

    static bool IsConstant(const std::string& name) {
        static const char* const kNames[] = {"void", "true", "false", "empty", "quote", "return", "tab", "space", "pi"};
        for (const char* n : kNames)
            if (SameName(name, n)) return true;
        return false;
    }

    // Comma-separated expressions up to `close` (or to the line end when
    // close is null).
    bool Arguments(std::vector<ExprPtr>* out, const char* close) {
        if (close && IsOp(close)) {
            ++p_;
            return true;
        }
        for (;;) {
            ExprPtr e;
            if (!Expression(&e)) return false;
            out->push_back(std::move(e));
            if (IsOp(",")) {
                ++p_;
                continue;
            }
            if (close) return ExpectOp(close);
            return true;
        }
    }

    ExprPtr Make(Expr::Type type, int line) {
        ExprPtr e(new Expr);
        e->type = type;
        e->line = line;
        return e;
    }

    bool Binary(ExprPtr* left, Op op, ExprPtr right, int line) {
        ExprPtr e = Make(Expr::Binary, line);
        e->op = op;
        e->args.push_back(std::move(*left));
        e->args.push_back(std::move(right));
        *left = std::move(e);
        return true;
    }

    bool Expression(ExprPtr* out) {
        if (!Enter()) return false;
        bool ok = Binaries(1, out);
        --depth_;
        return ok;
    }

    // The binary operator of binding level `level` at the current token.
    bool BinaryOpAt(int level, Op* op) const {
        for (const OpInfo& o : kOpTable) {
            if (o.level == level && (o.word ? IsWord(o.text) : IsOp(o.text))) {
                *op = o.op;
                return true;
            }
        }
        return false;
    }
    static bool IsBinaryWord(const std::string& name) {
        for (const OpInfo& o : kOpTable)
            if (o.word && o.level > 0 && SameName(name, o.text)) return true;
        return false;
    }

    // An expression of the operators of `level` and every tighter one; the
    // operators of one level group from the left.
    bool Binaries(int level, ExprPtr* out) {
        if (level == kNotLevel) return Not(out);
        if (level > kTightestBinaryLevel) return Unary(out);
        if (!Binaries(level + 1, out)) return false;
        Op op;
        while (BinaryOpAt(level, &op)) {
            int line = Peek().line;
            ++p_;
            ExprPtr r;
            if (!Binaries(level + 1, &r)) return false;
            Binary(out, op, std::move(r), line);
        }
        return true;
    }
    bool Not(ExprPtr* out) {
        if (IsWord("not")) {
            ExprPtr e = Make(Expr::Unary, Peek().line);
            e->op = Op::Not;
            ++p_;
            ExprPtr inner;
            if (!Enter() || !Not(&inner)) return false;
            --depth_;
            e->args.push_back(std::move(inner));
            *out = std::move(e);
            return true;
        }
        return Binaries(kNotLevel + 1, out);
    }
    bool Unary(ExprPtr* out) {
        if (IsOp("-") || IsOp("+")) {
            bool minus = IsOp("-");
            int line = Peek().line;
            ++p_;
            ExprPtr inner;
            if (!Enter() || !Unary(&inner)) return false;
            --depth_;
            if (!minus) {
                *out = std::move(inner);
                return true;
            }
            // Fold "-literal" so that -2147483648 stays an integer.
            if (inner->type == Expr::Literal && inner->value.kind == Kind::Float) {
                inner->value.d = -inner->value.d;
                if (inner->value.d == -2147483648.0 && inner->wholeText) inner->value = LValue::Int(INT32_MIN);
                *out = std::move(inner);
                return true;
            }
            if (inner->type == Expr::Literal && inner->value.kind == Kind::Integer) {
                inner->value.i = static_cast<int32_t>(0u - static_cast<uint32_t>(inner->value.i));
                *out = std::move(inner);
                return true;
            }
            ExprPtr e = Make(Expr::Unary, line);
            e->op = Op::Negate;
            e->args.push_back(std::move(inner));
            *out = std::move(e);
            return true;
        }
        return Postfix(out);
    }
    bool Postfix(ExprPtr* out) {
        if (!Primary(out)) return false;
        for (;;) {
            if (IsOp(".")) {
                ++p_;
                if (Peek().type != Token::Ident) return Fail("expected a name after '.'");
                ExprPtr e = Make(Expr::DotProperty, Peek().line);
                e->name = Peek().text;
                ++p_;
                e->args.push_back(std::move(*out));
                if (IsOp("(")) {
                    ++p_;
                    e->type = Expr::DotCall;
                    if (!Arguments(&e->args, ")")) return false;
                }
                *out = std::move(e);
            } else if (IsOp("[")) {
                ExprPtr e = Make(Expr::Index, Peek().line);
                ++p_;
                e->args.push_back(std::move(*out));
                ExprPtr index;
                if (!Expression(&index) || !ExpectOp("]")) return false;
                e->args.push_back(std::move(index));
                *out = std::move(e);
            } else {
                return true;
            }
        }
    }
    bool Primary(ExprPtr* out) {
        const Token& tok = Peek();
        int line = tok.line;
        switch (tok.type) {
            case Token::Integer: {
                *out = Make(Expr::Literal, line);
                (*out)->value = LValue::Int(static_cast<int32_t>(tok.integer));
                ++p_;
                return true;
            }
            case Token::Float: {
                *out = Make(Expr::Literal, line);
                (*out)->value = LValue::Flt(tok.number);
                // 2147483648 written as an integer: "-2147483648" folds back to one.
                if (tok.text.find_first_of(".eE") == std::string::npos) (*out)->wholeText = true;
                ++p_;
                return true;
            }
            case Token::String:
                *out = Make(Expr::Literal, line);
                (*out)->value = LValue::Str(tok.text);
                ++p_;
                return true;
            case Token::Symbol:
                *out = Make(Expr::Literal, line);
                (*out)->value = LValue::Sym(tok.text);
                ++p_;
                return true;
            case Token::Op:
                if (tok.text == "(") {
                    ++p_;
                    return Expression(out) && ExpectOp(")");
                }
                if (tok.text == "[") {
                    ++p_;
                    *out = Make(Expr::ListLiteral, line);
                    return Arguments(&(*out)->args, "]");
                }
                return Fail("unexpected " + Describe(tok));
            case Token::Ident: break;
            default: return Fail("expected a value but found " + Describe(tok));
        }
        std::string name = tok.text;
        if (SameName(name, "the")) {
            ++p_;
            if (Peek().type != Token::Ident) return Fail("expected a property name after 'the'");
            *out = Make(Expr::TheProperty, line);
            (*out)->name = Lower(Peek().text);
            ++p_;
            return true;
        }
        if (SameName(name, "xtra")) {
            ++p_;
            *out = Make(Expr::XtraRef, line);
            ExprPtr arg;
            if (IsOp("(")) {
                ++p_;
                if (!Expression(&arg) || !ExpectOp(")")) return false;
            } else if (!Primary(&arg)) {
                return false;
            }
            (*out)->args.push_back(std::move(arg));
            return true;
        }
        static const char* const kReserved[] = {"then", "else", "end", "to", "down", "and", "or", "mod", "repeat", "if"};
        for (const char* w : kReserved)
            if (SameName(name, w)) return Fail("unexpected '" + Lower(name) + "'");
        ++p_;
        if (IsOp("(")) {
            ++p_;
            *out = Make(Expr::Call, line);
            (*out)->name = name;
            return Arguments(&(*out)->args, ")");
        }
        if (IsConstant(name)) {
            *out = Make(Expr::Literal, line);
            std::string n = Lower(name);
            LValue& v = (*out)->value;
            if (n == "void") v = LValue();
            else if (n == "true") v = LValue::Int(1);
            else if (n == "false") v = LValue::Int(0);
            else if (n == "empty") v = LValue::Str("");
            else if (n == "quote") v = LValue::Str("\"");
            else if (n == "return") v = LValue::Str("\r");
            else if (n == "tab") v = LValue::Str("\t");
            else if (n == "space") v = LValue::Str(" ");
            else v = LValue::Flt(3.14159265358979323846);
            return true;
        }
        *out = Make(Expr::Variable, line);
        (*out)->name = Lower(name);
        return true;
    }
};

}  // namespace

bool ParseProgram(const std::string& text, const std::string& file, Program* out, std::string* error,
                  bool* incomplete) {
    *incomplete = false;
    out->file = file;
    out->statements.clear();
    std::vector<Token> toks;
    std::string why;
    int line = 0;
    if (!Tokenize(text, &toks, &why, &line)) {
        *error = file + ":" + std::to_string(line) + ": Script error: " + why;
        return false;
    }
    Parser parser(toks, file);
    if (!parser.Program(&out->statements)) {
        *error = parser.error;
        *incomplete = parser.incomplete;
        return false;
    }
    return true;
}

}  // namespace stage
