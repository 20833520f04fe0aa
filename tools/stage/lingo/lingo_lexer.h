// Tokens of the stage's Lingo subset. "--" comments are dropped; a "¬"
// (Windows-1252 0xAC or UTF-8) before a line end joins the lines.
#pragma once

#include <string>
#include <vector>

namespace stage {

struct Token {
    enum Type { Ident, Integer, Float, String, Symbol, Op, Newline, End } type = End;
    std::string text;  // identifier, string contents, symbol name, operator
    long long integer = 0;
    double number = 0.0;
    int line = 0;
};

// False with "LINE: message" in *error for a character or string the
// language does not have.
bool Tokenize(const std::string& text, std::vector<Token>* out, std::string* error, int* errorLine);

}  // namespace stage
