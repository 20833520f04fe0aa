#include "stage/lingo/lingo_lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace stage {
namespace {

bool IdentStart(unsigned char c) { return std::isalpha(c) || c == '_'; }
bool IdentChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

// Length of a line-continuation mark at p (0 when none).
size_t Continuation(const std::string& t, size_t p) {
    if (static_cast<unsigned char>(t[p]) == 0xAC) return 1;
    if (static_cast<unsigned char>(t[p]) == 0xC2 && p + 1 < t.size() && static_cast<unsigned char>(t[p + 1]) == 0xAC)
        return 2;
    return 0;
}

}  // namespace

bool Tokenize(const std::string& t, std::vector<Token>* out, std::string* error, int* errorLine) {
    out->clear();
    int line = 1;
    size_t p = 0;
    auto push = [&](Token::Type type, std::string text) {
        Token tok;
        tok.type = type;
        tok.text = std::move(text);
        tok.line = line;
        out->push_back(std::move(tok));
    };
    while (p < t.size()) {
        unsigned char c = static_cast<unsigned char>(t[p]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++p;
        } else if (c == '\n') {
            push(Token::Newline, "");
            ++line;
            ++p;
        } else if (size_t n = Continuation(t, p)) {
            size_t q = p + n;
            while (q < t.size() && (t[q] == ' ' || t[q] == '\t' || t[q] == '\r')) ++q;
            if (q < t.size() && t[q] == '\n') {
                ++line;
                p = q + 1;
            } else {
                *error = "unexpected character";
                *errorLine = line;
                return false;
            }
        } else if (c == '-' && p + 1 < t.size() && t[p + 1] == '-') {
            while (p < t.size() && t[p] != '\n') ++p;
        } else if (c == '"') {
            size_t q = t.find_first_of("\"\n", p + 1);
            if (q == std::string::npos || t[q] == '\n') {
                *error = "unterminated string";
                *errorLine = line;
                return false;
            }
            push(Token::String, t.substr(p + 1, q - p - 1));
            p = q + 1;
        } else if (c == '#') {
            size_t q = p + 1;
            while (q < t.size() && IdentChar(static_cast<unsigned char>(t[q]))) ++q;
            if (q == p + 1 || !IdentStart(static_cast<unsigned char>(t[p + 1]))) {
                *error = "a symbol needs a name after #";
                *errorLine = line;
                return false;
            }
            push(Token::Symbol, t.substr(p + 1, q - p - 1));
            p = q;
        } else if (std::isdigit(c)) {
            size_t q = p;
            while (q < t.size() && std::isdigit(static_cast<unsigned char>(t[q]))) ++q;
            bool isFloat = false;
            if (q < t.size() && t[q] == '.' && !(q + 1 < t.size() && IdentStart(static_cast<unsigned char>(t[q + 1])))) {
                isFloat = true;
                ++q;
                while (q < t.size() && std::isdigit(static_cast<unsigned char>(t[q]))) ++q;
            }
            if (q < t.size() && (t[q] == 'e' || t[q] == 'E')) {
                size_t r = q + 1;
                if (r < t.size() && (t[r] == '+' || t[r] == '-')) ++r;
                if (r < t.size() && std::isdigit(static_cast<unsigned char>(t[r]))) {
                    isFloat = true;
                    q = r;
                    while (q < t.size() && std::isdigit(static_cast<unsigned char>(t[q]))) ++q;
                }
            }
            if (q < t.size() && IdentChar(static_cast<unsigned char>(t[q]))) {
                *error = "a name cannot start with a digit";
                *errorLine = line;
                return false;
            }
            std::string text = t.substr(p, q - p);
            Token tok;
            tok.line = line;
            tok.text = text;
            errno = 0;
            long long n = isFloat ? 0 : std::strtoll(text.c_str(), nullptr, 10);
            if (!isFloat && errno == 0 && n <= 2147483647LL) {
                tok.type = Token::Integer;
                tok.integer = n;
            } else {
                tok.type = Token::Float;  // an integer too large for 32 bits becomes a float
                tok.number = std::strtod(text.c_str(), nullptr);
            }
            out->push_back(tok);
            p = q;
        } else if (IdentStart(c)) {
            size_t q = p;
            while (q < t.size() && IdentChar(static_cast<unsigned char>(t[q]))) ++q;
            push(Token::Ident, t.substr(p, q - p));
            p = q;
        } else {
            static const char* const kTwo[] = {"<>", "<=", ">=", "&&"};
            bool done = false;
            for (const char* op : kTwo) {
                if (t.compare(p, 2, op) == 0) {
                    push(Token::Op, op);
                    p += 2;
                    done = true;
                    break;
                }
            }
            if (done) continue;
            if (std::string("()[],.:+-*/&=<>").find(static_cast<char>(c)) != std::string::npos && c != 0) {
                push(Token::Op, std::string(1, static_cast<char>(c)));
                ++p;
                continue;
            }
            *error = "unexpected character";
            *errorLine = line;
            return false;
        }
    }
    push(Token::Newline, "");
    push(Token::End, "");
    return true;
}

}  // namespace stage
