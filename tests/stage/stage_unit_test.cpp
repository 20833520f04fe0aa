// The stage's parts in-process: value display and JSON, the parser, the
// interpreter's operators and handlers, the method table reader, the host value services and the gnuplot scripts.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/printable.h"
#include "stage/console/options.h"
#include "stage/host/format.h"
#include "stage/host/stage_host.h"
#include "stage/lingo/lingo_interp.h"
#include "stage/lingo/lingo_parser.h"
#include "stage/loader/method_table.h"
#include "stage/loader/stage.h"
#include "stage/plot/plot.h"

namespace stage {
namespace {

LValue List(std::initializer_list<LValue> items) {
    LValue l = LValue::NewList();
    l.list->items = items;
    return l;
}

TEST(Display, MessageWindowForms) {
    struct Case {
        LValue v;
        int precision;
        const char* want;
    } cases[] = {
        {LValue::Flt(2.5), 4, "2.5000"},
        {LValue::Flt(2.5), 0, "2"},  // round half to even, as printf does
        {LValue::Flt(-0.125), 2, "-0.12"},
        {LValue::Flt(1.5), -4, "1.5"},
        {LValue::Flt(3.0), -4, "3.0"},
        {LValue::Flt(1.0 / 3), 20, "0.333333333333333"},
        {LValue::Flt(NAN), 4, "NAN"},
        {LValue::Flt(-INFINITY), 4, "-INF"},
        {LValue::Int(-7), 4, "-7"},
        {LValue::Str("a\"b"), 4, "\"a\"b\""},
        {LValue(), 4, "<Void>"},
        {LValue::Sym("go"), 4, "#go"},
        {List({LValue::Int(1), LValue::Flt(2.5), LValue::Str("a")}), 4, "[1, 2.5000, \"a\"]"},
        {List({List({}), List({LValue()})}), 1, "[[], [<Void>]]"},
    };
    for (const Case& c : cases) EXPECT_EQ(DisplayValue(c.v, c.precision), c.want) << c.want;
}

TEST(Display, SelfContainingListStopsAtTheDepthLimit) {
    LValue l = LValue::NewList();
    l.list->items.push_back(l);  // a cycle
    std::string d = DisplayValue(l, 4);
    EXPECT_NE(d.find("[...]"), std::string::npos);
    EXPECT_NE(JsonValue(l).find("\"[...]\""), std::string::npos);
    l.list->items.clear();  // break the cycle
}

TEST(Json, FloatsRoundTripAndAlwaysLookLikeFloats) {
    const double values[] = {2.5, 0.1, 1.0 / 3, 1e300, -1e-300, 5e-324, 123456789012345678.0, 3.0, -0.0};
    for (double x : values) {
        std::string s = JsonFloat(x);
        EXPECT_EQ(std::strtod(s.c_str(), nullptr), x) << s;
        EXPECT_NE(s.find_first_of(".e"), std::string::npos) << s;
    }
    EXPECT_EQ(JsonFloat(2.5), "2.5");
    EXPECT_EQ(JsonFloat(3.0), "3.0");
    EXPECT_EQ(JsonFloat(NAN), "NaN");
    EXPECT_EQ(JsonFloat(INFINITY), "Infinity");
    EXPECT_EQ(JsonFloat(-INFINITY), "-Infinity");
}

TEST(Json, StringsAreDecodedFromWindows1252AndEscaped) {
    EXPECT_EQ(JsonString("Ma\xDF \x80 \x81"), "\"Ma\xC3\x9F \xE2\x82\xAC \xC2\x81\"");
    EXPECT_EQ(JsonString("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u0001\"");
    EXPECT_EQ(JsonValue(List({LValue(), LValue::Int(1), LValue::Str("x")})), "[null, 1, \"x\"]");
}

// The count of a string's or list's box: how many values share it.
uint32_t Refs(const LValue& v) {
    if (v.kind == Kind::List) return v.list->refs;
    if (v.kind == Kind::String || v.kind == Kind::Symbol) return v.text->refs;
    return 0;
}

TEST(Values, CopiesShareBoxesAndMovesLeaveVoid) {
    LValue s = LValue::Str("text");
    {
        LValue t = s;
        EXPECT_EQ(Refs(s), 2u);
        EXPECT_EQ(t.s(), "text");
        LValue u = std::move(t);
        EXPECT_EQ(t.kind, Kind::Void);
        EXPECT_EQ(Refs(s), 2u);
        u = LValue::Int(3);  // the old box loses its reference
        EXPECT_EQ(Refs(s), 1u);
        EXPECT_EQ(u.i, 3);
    }
    EXPECT_EQ(Refs(s), 1u);
    s = s;  // self-assignment keeps the box
    EXPECT_EQ(s.s(), "text");
    EXPECT_EQ(Refs(s), 1u);
    // Lists are shared: a change through one name shows through the other.
    LValue a = LValue::NewList();
    LValue b = a;
    b.list->items.push_back(LValue::Flt(0.5));
    ASSERT_EQ(a.list->items.size(), 1u);
    EXPECT_EQ(a.list->items[0].d, 0.5);
    // Kinds without text read as empty text, and an instance only as an instance.
    EXPECT_EQ(LValue::Int(1).s(), "");
    EXPECT_EQ(a.object(), nullptr);
    EXPECT_EQ(a.xtra(), nullptr);
}

TEST(Values, GrowingListsKeepTheirItemsAndReleaseThemAtTheEnd) {
    LValue shared = LValue::Str("shared");
    {
        LValue l = LValue::NewList();
        LItems& items = l.list->items;
        const int n = 100000;  // many growths of the block
        for (int k = 0; k < n; ++k) {
            if (k % 3 == 0) items.push_back(LValue::Int(k));
            else if (k % 3 == 1) items.push_back(LValue::Flt(k + 0.25));
            else items.push_back(shared);
        }
        ASSERT_EQ(items.size(), static_cast<size_t>(n));
        EXPECT_EQ(Refs(shared), 1u + n / 3);
        bool same = true;
        for (int k = 0; k < n && same; ++k) {
            const LValue& v = items[k];
            if (k % 3 == 0) same = v.kind == Kind::Integer && v.i == k;
            else if (k % 3 == 1) same = v.kind == Kind::Float && v.d == k + 0.25;
            else same = v.kind == Kind::String && v.text == shared.text;
            if (!same) ADD_FAILURE() << "item " << k << " changed";
        }
        // A list inside a list goes with its holder.
        LValue inner = List({shared, shared});
        items.push_back(inner);
        EXPECT_EQ(Refs(inner), 2u);
        inner = LValue();
        EXPECT_EQ(Refs(shared), 1u + n / 3 + 2);
    }
    EXPECT_EQ(Refs(shared), 1u);
}

TEST(Values, AppendingAListsOwnItemWhileTheBlockMoves) {
    for (size_t start : {2u, 15u, 16u, 17u, 24u}) {
        LValue l = LValue::NewList();
        LItems& items = l.list->items;
        for (size_t k = 0; k < start; ++k) items.push_back(LValue::Str("item " + std::to_string(k)));
        // Copies and moves of the first item, each possibly at a full block.
        for (int round = 0; round < 20; ++round) items.push_back(items[0]);
        items.push_back(std::move(items[start - 1]));
        ASSERT_EQ(items.size(), start + 21);
        for (size_t k = start; k < start + 20; ++k) EXPECT_EQ(items[k].s(), "item 0") << start << " " << k;
        EXPECT_EQ(items[start + 20].s(), "item " + std::to_string(start - 1));
        EXPECT_EQ(Refs(items[0]), 21u);
    }
}

TEST(Parser, SyntaxErrorsNameFileAndLine) {
    struct Case {
        const char* text;
        const char* want;
        bool incomplete;
    } cases[] = {
        {"put 1\nput (1 +\n", "f.ls:2: Script error:", false},
        {"put 1\n\nx = = 2\n", "f.ls:3: Script error:", false},
        {"repeat with i = 1 to 3\nput i\n", "f.ls:3: Script error: missing 'end'", true},
        {"if 1 then\nput 1\nelse\n", "f.ls:4:", true},
        {"end repeat\n", "f.ls:1: Script error: unexpected end", false},
        {"put \"open\n", "f.ls:1: Script error: unterminated string", false},
        {"put 1 $ 2\n", "f.ls:1: Script error: unexpected character", false},
        {"put 12abc\n", "f.ls:1:", false},
        {"1 + 2\n", "f.ls:1: Script error: a statement cannot be only an expression", false},
    };
    for (const Case& c : cases) {
        Program p;
        std::string error;
        bool incomplete = false;
        EXPECT_FALSE(ParseProgram(c.text, "f.ls", &p, &error, &incomplete)) << c.text;
        EXPECT_EQ(error.compare(0, std::strlen(c.want), c.want), 0) << c.text << " -> " << error;
        EXPECT_EQ(incomplete, c.incomplete) << c.text;
    }
}

TEST(Messages, PrintableEscapesWhatATerminalWouldObey) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"plain text, C:\\Users\\me", "plain text, C:\\Users\\me"},
        {"\x1b[2J\x07", "\\x1b[2J\\x07"},                      // escape sequence, bell
        {std::string("a\0b\n\r\t\x7f", 7), "a\\x00b\\x0a\\x0d\\x09\\x7f"},  // NUL, line ends, DEL
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},  // UTF-8 kept
        {"\xe9t\xe9", "\\xe9t\\xe9"},                            // Windows-1252, not UTF-8
        {"\xc2\x9b" "1m \x9b", "\\xc2\\x9b1m \\x9b"},            // C1 control (CSI), UTF-8 and raw
        {"\xc0\xaf \xe0\x80\xaf \xed\xa0\x80", "\\xc0\\xaf \\xe0\\x80\\xaf \\xed\\xa0\\x80"},  // overlong, surrogate
        {"\xe2\x82", "\\xe2\\x82"},                              // cut short
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},          // beyond U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(nyxtools::Printable(c.text), c.shown) << c.shown;
}

TEST(Parser, DeepNestingIsAnErrorNotACrash) {
    std::string deep(100000, '(');
    Program p;
    std::string error;
    bool incomplete;
    EXPECT_FALSE(ParseProgram("put " + deep + "1\n", "f", &p, &error, &incomplete));
    EXPECT_NE(error.find("nesting too deep"), std::string::npos);
    std::string lists(100000, '[');
    EXPECT_FALSE(ParseProgram("put " + lists + "\n", "f", &p, &error, &incomplete));
}

TEST(Parser, AcceptsTheSubset) {
    const char* text =
        "-- comment\n"
        "x = new(xtra \"NyxScript2\") -- trailing comment\n"
        "put DoAM(x, [1, 2, [3, 4.5e-1], \"s\", VOID, #sym, -2147483648])\n"
        "put x.DoAM([])\n"
        "SetLimits x, 1, 1, 3\n"
        "set the floatPrecision = 2\n"
        "the floatPrecision = 3\n"
        "set y to 2\n"
        "repeat with i = 10 down to 1\n  if i mod 2 = 0 then next repeat\n  put i & \"!\" && y\nend repeat\n"
        "repeat while y < 3\n y = y + 1\n if y > 5 then\n exit repeat\n else if y = 4 then\n put 4\n else\n"
        " put 0\n end if\nend repeat\n"
        "put not (1 < 2 and 2 >= 3 or 1 <> 1)\n"
        "put [1,2][2] + [3].count\n";
    Program p;
    std::string error;
    bool incomplete;
    ASSERT_TRUE(ParseProgram(text, "f", &p, &error, &incomplete)) << error;
    EXPECT_EQ(p.statements.size(), 11u);
    const Stmt& put = p.statements[1];
    ASSERT_EQ(put.type, Stmt::Put);
    ASSERT_EQ(put.a->type, Expr::Call);
    const Expr& list = *put.a->args[1];
    ASSERT_EQ(list.args.size(), 7u);
    EXPECT_EQ(list.args[6]->value.kind, Kind::Integer);
    EXPECT_EQ(list.args[6]->value.i, INT32_MIN);
    EXPECT_EQ(p.statements[3].type, Stmt::Eval);  // command form
    EXPECT_EQ(p.statements[3].a->args.size(), 4u);
}

// Runs `text` (a script that sets r) on a stage with no plug-ins: r as JSON,
// or "error: " and the message that stopped the script.
class Lingo : public ::testing::Test {
protected:
    std::string Result(const std::string& text) {
        Program p;
        std::string error;
        bool incomplete = false;
        if (!ParseProgram(text, "f", &p, &error, &incomplete)) return "syntax: " + error;
        interp_.ClearVariables();
        stage_.host.floatPrecision = 4;
        if (!interp_.Run(p, &error)) return "error: " + error;
        const LValue* r = interp_.Find("r");
        return r ? JsonValue(*r) : "unset";
    }
    struct Case {
        const char* text;  // an expression (r = it), or a script with a newline
        const char* want;
    };
    void Check(const Case* begin, const Case* end) {
        for (const Case* c = begin; c != end; ++c) {
            const std::string text = std::strchr(c->text, '\n') ? c->text : std::string("r = ") + c->text + "\n";
            EXPECT_EQ(Result(text), c->want) << c->text;
        }
    }
    Stage stage_;
    Interpreter interp_{&stage_};
};

TEST_F(Lingo, Arithmetic) {
    const Case cases[] = {
        {"3 + 4", "7"},
        {"5 - 7", "-2"},
        {"6 * 7", "42"},
        {"1.5 + 2", "3.5"},
        {"2 - 0.5", "1.5"},
        {"1.5 * 2", "3.0"},
        {"\"3\" + 4", "7"},
        {"\"2.5\" * 2", "5.0"},
        {"\" 3\" + 1", "4"},
        {"\"3 \" + 1", "error: f:1: Integer expected"},
        {"\"abc\" + 1", "error: f:1: Integer expected"},
        {"1 - #a", "error: f:1: Integer expected"},
        {"VOID + 1", "1"},
        {"\"4000000000\" + 0", "4e+09"},
        // 32-bit wrap-around
        {"2147483647 + 1", "-2147483648"},
        {"-2147483648 - 1", "2147483647"},
        {"65536 * 65536", "0"},
        {"100000 * 100000", "1410065408"},
        {"2147483647 + 1.0", "2147483648.0"},
        {"2147483648", "2147483648.0"},
        {"-2147483648", "-2147483648"},
        {"-2147483648.0", "-2147483648.0"},
        // division and mod: integers truncate, zero stops the script
        {"7 / 2", "3"},
        {"-7 / 2", "-3"},
        {"7 / -2", "-3"},
        {"7 / 2.0", "3.5"},
        {"7 / 0", "error: f:1: Division by zero"},
        {"7 / VOID", "error: f:1: Division by zero"},
        {"7.0 / 0", "Infinity"},
        {"-7 / 0.0", "-Infinity"},
        {"0.0 / 0", "NaN"},
        {"-2147483648 / -1", "-2147483648"},
        {"7 mod 3", "1"},
        {"-7 mod 3", "-1"},
        {"7 mod -3", "1"},
        {"7 MOD 3", "1"},
        {"7 mod 0", "error: f:1: Division by zero"},
        {"-2147483648 mod -1", "0"},
        {"7.5 mod 2", "1.5"},
        {"7 mod 2.5", "2.0"},
        {"7 mod 0.0", "NaN"},
        {"\"7\" mod \"3\"", "1"},
        // unary minus: literals fold, the rest is 0 - x
        {"-(3)", "-3"},
        {"x = 5\nr = -x\n", "-5"},
        {"x = -2147483648\nr = -x\n", "-2147483648"},
        {"x = 2.5\nr = -x\n", "-2.5"},
        {"-\"5\"", "-5"},
        {"-\"x\"", "error: f:1: Integer expected"},
        {"- -2147483648", "-2147483648"},
        {"-[1, 2.5]", "[-1, -2.5]"},
        {"+\"5\"", "\"5\""},
        // precedence and associativity
        {"2 + 3 * 4", "14"},
        {"10 - 4 - 3", "3"},
        {"100 / 10 / 5", "2"},
        {"2 * 7 mod 4", "2"},
        {"(2 + 3) * 4", "20"},
        {"-2 * -3", "6"},
    };
    Check(std::begin(cases), std::end(cases));
}

TEST_F(Lingo, ArithmeticOnLists) {
    const Case cases[] = {
        {"[1, 2, 3] + 1", "[2, 3, 4]"},
        {"10 - [1, 2.5]", "[9, 7.5]"},
        {"[1, 2] * [3, 4, 5]", "[3, 8]"},
        {"[6, 7] / [2]", "[3]"},
        {"[7, 8] mod 3", "[1, 2]"},
        {"[1, [2, 3]] + 1", "[2, [3, 4]]"},
        {"[] + 1", "[]"},
        {"[1, 2] / 0", "error: f:1: Division by zero"},
        {"[1, \"a\"] + 1", "error: f:1: Integer expected"},
        {"l = 1\nrepeat with k = 1 to 70\nl = [l]\nend repeat\nr = l + 1\n", "error: f:5: List nested too deeply"},
        {"l = 1\nrepeat with k = 1 to 60\nl = [l]\nend repeat\nr = count(l + 1)\n", "1"},
        {"[1, 2] & 3", "\"[1, 2]3\""},
    };
    Check(std::begin(cases), std::end(cases));
}

TEST_F(Lingo, Concatenation) {
    const Case cases[] = {
        {"\"a\" & \"b\"", "\"ab\""},
        {"\"a\" && \"b\"", "\"a b\""},
        {"1 & 2", "\"12\""},
        {"1 && 2", "\"1 2\""},
        {"1.5 & \"x\"", "\"1.5000x\""},
        {"#sym & VOID", "\"#sym\""},
        {"\"\" && \"\"", "\" \""},
        {"1 + 2 & 3 * 4", "\"312\""},
        {"\"a\" & \"b\" && \"c\" & \"d\"", "\"ab cd\""},
        {"set the floatPrecision = 1\nr = 2.26 & \"\"\n", "\"2.3\""},
    };
    Check(std::begin(cases), std::end(cases));
}

TEST_F(Lingo, Comparisons) {
    const Case cases[] = {
        {"1 = 1", "1"},
        {"1 = 1.0", "1"},
        {"1 <> 2", "1"},
        {"1 <> 1", "0"},
        {"2 < 3", "1"},
        {"3 < 2", "0"},
        {"2 <= 2", "1"},
        {"2.5 > 3", "0"},
        {"3 >= 2.5", "1"},
        {"-2147483648 < 2147483647", "1"},
        {"0.0 / 0 = 0.0 / 0", "0"},
        {"0.0 / 0 < 1", "0"},
        // strings: without case; < <= > >= compare text, = also numbers
        {"\"abc\" = \"ABC\"", "1"},
        {"\"abc\" <> \"abd\"", "1"},
        {"\"abc\" < \"abd\"", "1"},
        {"\"B\" > \"a\"", "1"},
        {"\"b\" <= \"B\"", "1"},
        {"\"a\" >= \"ab\"", "0"},
        {"\"10\" < \"9\"", "1"},
        {"\"10\" < 9", "0"},
        {"\"2\" = 2", "1"},
        {"\"2.0\" = 2", "1"},
        {"\"x\" = 0", "0"},
        {"\"abc\" < 1", "error: f:1: Integer expected"},
        // symbols, VOID, lists
        {"#a = #A", "1"},
        {"#a = \"a\"", "0"},
        {"VOID = 0", "0"},
        {"VOID = VOID", "1"},
        {"VOID < 1", "1"},
        {"[1, 2] = [1, 2.0]", "1"},
        {"[1, 2] = [1, 2, 3]", "0"},
        {"[1] = 1", "0"},
        {"[1] < [2]", "error: f:1: Integer expected"},
        {"#a < #b", "error: f:1: Integer expected"},
        // comparisons bind looser than & and arithmetic, and chain left to right
        {"\"a\" & 1 = \"a1\"", "1"},
        {"1 + 1 = 2", "1"},
        {"1 < 2 = 1", "1"},
        {"3 > 2 > 1", "0"},
    };
    Check(std::begin(cases), std::end(cases));
}

TEST_F(Lingo, LogicShortCircuits) {
    const Case cases[] = {
        {"1 and 0", "0"},
        {"2 and 3", "1"},
        {"0 or 0", "0"},
        {"0 or 0.5", "1"},
        {"1 AND 1 Or 0", "1"},
        {"not 0", "1"},
        {"not 2.5", "0"},
        {"not VOID", "1"},
        {"NOT 1", "0"},
        {"not not 3", "1"},
        {"not \"1\"", "error: f:1: Integer expected"},
        {"not [1]", "error: f:1: Integer expected"},
        {"1 and \"x\"", "error: f:1: Integer expected"},
        {"\"x\" or 1", "error: f:1: Integer expected"},
        // the right side is evaluated only when it decides
        {"0 and nothing", "0"},
        {"1 or nothing", "1"},
        {"0 and \"x\"", "0"},
        {"1 and nothing", "error: f:1: Variable used before assigned a value: nothing"},
        {"0 or nothing", "error: f:1: Variable used before assigned a value: nothing"},
        // not binds looser than comparisons, and tighter than and; and tighter than or
        {"not 1 = 2", "1"},
        {"not 0 and 0", "0"},
        {"1 or 0 and 0", "1"},
        {"0 and 0 or 1", "1"},
    };
    Check(std::begin(cases), std::end(cases));
}

TEST_F(Lingo, StageHandlers) {
    const Case cases[] = {
        {"count([1, 2])", "2"},
        {"COUNT(5)", "0"},
        {"[1, 2, 3].count", "3"},
        {"[1, 2].count()", "2"},
        {"count()", "error: f:1: count needs 1 argument"},
        {"COUNT()", "error: f:1: count needs 1 argument"},
        {"getAt([4, 5], 2)", "5"},
        {"[4, 5][1.9]", "4"},
        {"getAt([4, 5], 3)", "error: f:1: Index out of range: 3 (the list has 2 items)"},
        {"[4, 5][0]", "error: f:1: Index out of range: 0 (the list has 2 items)"},
        {"GetAt(1, 1)", "error: f:1: getAt needs a list and a position"},
        {"[1][\"1\"]", "error: f:1: getAt needs a list and a position"},
        {"getat([1])", "error: f:1: getAt needs 2 arguments"},
        {"l = [1]\nappend l, 2\nAdd(l, \"x\")\nr = l\n", "[1, 2, \"x\"]"},
        {"append([1], 2)", "null"},
        {"ADD([1])", "error: f:1: ADD needs 2 arguments"},
        {"append(1, 2)", "error: f:1: append needs a list"},
        {"string(1.5)", "\"1.5000\""},
        {"String([1, #a])", "\"[1, #a]\""},
        {"integer(2.5)", "3"},
        {"integer(-2.5)", "-3"},
        {"integer(\"2.5\")", "3"},
        {"integer(\"x\")", "null"},
        {"integer(3000000000.0)", "null"},
        {"Integer()", "error: f:1: Integer needs 1 argument"},
        {"float(2)", "2.0"},
        {"float(\"1e3\")", "1e+03"},
        {"abs(-3)", "3"},
        {"abs(-2147483648)", "2147483648.0"},
        {"abs(-2.5)", "2.5"},
        {"sqrt(16)", "4.0"},
        {"SQRT(\"4\")", "error: f:1: SQRT needs a number"},
        {"[voidP(VOID), listP([]), integerP(1), floatP(1.0), stringP(\"\"), objectP(1)]", "[1, 1, 1, 1, 1, 0]"},
        {"[voidP(0), listP(1), integerP(1.0), floatP(1), stringP(#s), objectP(xtra \"none\")]",
         "error: f:1: Xtra not found: \"none\""},
        {"[voidP(0), listP(1), integerP(1.0), floatP(1), stringP(#s)]", "[0, 0, 0, 0, 0]"},
        {"STRINGP()", "error: f:1: STRINGP needs 1 argument"},
        {"integerP(milliseconds())", "1"},
        {"sleep(0)", "null"},
        {"sleep(-1)", "error: f:1: sleep needs a number of milliseconds"},
        {"Sleep()", "error: f:1: sleep needs 1 argument"},
        {"fileExists(1)", "error: f:1: fileExists needs a file name"},
        {"READFILE()", "error: f:1: READFILE needs 1 argument"},
        {"fileExists(\"\")", "0"},
        {"readFile(\"\")", "null"},
        {"nosuch(1)", "error: f:1: Handler not defined: #nosuch"},
        {"[1].nosuch(1)", "error: f:1: Handler not defined: #nosuch"},
        {"[1].nosuch", "error: f:1: Property not found: #nosuch"},
        {"new(1)", "error: f:1: new needs an Xtra: new(xtra \"NAME\")"},
    };
    Check(std::begin(cases), std::end(cases));
}

// The picture and export handlers answer 0 (with a line on standard error)
// when their arguments are refused; they never stop the script.
TEST_F(Lingo, PictureAndExportHandlersAnswerZeroOnBadArguments) {
    const char* const names[] = {"plot", "PlotXY", "histogram", "BARS", "plotPanels", "exportEDF", "EXPORTCSV"};
    for (const char* name : names) {
        EXPECT_EQ(Result(std::string("r = ") + name + "(1)\n"), "0") << name;
        EXPECT_EQ(Result(std::string("r = ") + name + "()\n"), "0") << name;
    }
}

TEST(MethodTable, SelectorsCountMethodLinesOnly) {
    const std::string text =
        "xtra Demo -- version 1\n"
        "new object me\n"
        "-- comment line\n"
        "  \n"
        "One object me, integer a, float b -- two params, comment, with, commas\n"
        "Two object me --\n"
        "*Glob integer n\n";
    MethodTable t;
    std::string error;
    ASSERT_TRUE(ParseMethodTable(text, &t, &error)) << error;
    EXPECT_EQ(t.xtraName, "Demo");
    ASSERT_EQ(t.methods.size(), 4u);
    const Method* one = t.Find("ONE");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->selector, 1u);
    ASSERT_EQ(one->params.size(), 2u);
    EXPECT_EQ(one->params[1].kind, "float");
    EXPECT_EQ(t.Find("two")->params.size(), 0u);
    EXPECT_EQ(t.Find("new")->selector, 0u);
    EXPECT_EQ(t.Find("glob")->selector, 3u);
    EXPECT_FALSE(ParseMethodTable("new object me\n", &t, &error));
    EXPECT_FALSE(ParseMethodTable("", &t, &error));
}

class HostServices : public ::testing::Test {
protected:
    StageHost host;
    nyx::HostValues* v = &host.valuesService;
    nyx::HostLists* l = &host.listsService;
};

TEST_F(HostServices, ConversionsSetEveryOutput) {
    struct Case {
        LValue value;
        int32_t integer;
        bool intOk;
        double real;
        bool floatOk;
    } cases[] = {
        {LValue::Int(-3), -3, true, -3.0, true},
        {LValue::Flt(2.5), 3, true, 2.5, true},
        {LValue::Flt(-2.5), -3, true, -2.5, true},
        {LValue::Flt(1e12), INT32_MAX, false, 1e12, true},
        {LValue::Flt(NAN), 0, false, NAN, true},
        {LValue::Str(" 42 "), 42, true, 42.0, true},
        {LValue::Str("4x"), 0, false, 0.0, false},
        {LValue::Str("99999999999"), 0, false, 99999999999.0, true},
        {LValue(), 0, false, 0.0, false},
        {List({LValue::Int(1)}), 0, false, 0.0, false},
    };
    for (const Case& c : cases) {
        nyx::Value h = host.values.Make(c.value);
        int32_t n = 12345;
        double d = 12345.0;
        EXPECT_EQ(v->ToInteger(&h, &n) == nyx::kOk, c.intOk) << DisplayValue(c.value, 4);
        EXPECT_EQ(n, c.integer) << DisplayValue(c.value, 4);
        EXPECT_EQ(v->ToFloat(&h, &d) == nyx::kOk, c.floatOk) << DisplayValue(c.value, 4);
        if (std::isnan(c.real)) EXPECT_TRUE(std::isnan(d));
        else EXPECT_EQ(d, c.real) << DisplayValue(c.value, 4);
        EXPECT_EQ(v->ReleaseValue(&h), nyx::kOk);
    }
    EXPECT_EQ(host.values.Live(), 0u);
    EXPECT_EQ(host.diag.Count(), 0);
}

TEST_F(HostServices, ToStringCutsAndTerminates) {
    nyx::Value h = {0, {0, 0, 0}};
    ASSERT_EQ(v->FromString("abcdef", &h), nyx::kOk);
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    v->ToString(&h, buf, 4);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'x');  // nothing written past the size
    v->ToString(&h, buf, 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(v->ToString(&h, buf, 0), nyx::kErrBadArgument);
    v->ReleaseValue(&h);
    nyx::Value f = host.values.Make(LValue::Flt(1.0 / 3));
    host.floatPrecision = 2;
    v->ToString(&f, buf, sizeof buf);
    EXPECT_STREQ(buf, "0.33");
    v->ReleaseValue(&f);
}

// ToString of a list formats only as far as the buffer reaches: whatever
// the size, the buffer holds the first size - 1 bytes of string()'s whole
// text, terminated, and nothing is written past it.
TEST_F(HostServices, ToStringOfAListIsThePrefixOfItsWholeText) {
    LValue big = LValue::NewList();
    for (int k = 0; k < 20000; ++k) big.list->items.push_back(k % 3 ? LValue::Flt(k / 7.0) : LValue::Int(-k));
    LValue nested = List({LValue::Int(1), List({LValue::Flt(2.5), List({LValue::Str("a b"), LValue::Sym("s")})}),
                          LValue::Str("tail"), LValue(), List({})});
    LValue self = LValue::NewList();
    self.list->items.push_back(LValue::Int(7));
    self.list->items.push_back(self);  // a list holding itself prints "[...]" at the depth limit
    struct Case {
        const char* name;
        const LValue* value;
        int precision;
    } cases[] = {{"numbers", &big, 4}, {"numbers, precision -3", &big, -3}, {"nested", &nested, 2},
                 {"itself", &self, 4}};
    for (const Case& c : cases) {
        host.floatPrecision = c.precision;
        const std::string whole = StringOf(*c.value, c.precision);
        ASSERT_GT(whole.size(), 30u) << c.name;
        nyx::Value h = host.values.Make(*c.value);
        const size_t sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 26, 27, 28, 64, 255, 256, 1000,
                                whole.size() - 1, whole.size(), whole.size() + 1, whole.size() + 2};
        for (size_t size : sizes) {
            std::vector<char> buf(size + 4, 'x');
            ASSERT_EQ(v->ToString(&h, buf.data(), static_cast<uint32_t>(size)), nyx::kOk) << c.name;
            const size_t n = std::min(size - 1, whole.size());
            EXPECT_EQ(std::string(buf.data()), whole.substr(0, n)) << c.name << ", size " << size;
            EXPECT_EQ(std::string(buf.data() + size, 4), "xxxx") << c.name << ", size " << size;
        }
        EXPECT_EQ(v->ReleaseValue(&h), nyx::kOk);
        // The cut text is the whole text's prefix and stops soon after the limit.
        for (size_t limit : {size_t{0}, size_t{1}, size_t{9}, size_t{40}}) {
            const std::string cut = StringOf(*c.value, c.precision, limit);
            EXPECT_EQ(cut, whole.substr(0, cut.size())) << c.name << ", limit " << limit;
            EXPECT_GE(cut.size(), std::min(limit, whole.size())) << c.name << ", limit " << limit;
            if (c.value == &big) {
                EXPECT_LT(cut.size(), limit + 40) << "stops at the limit";
            }
        }
    }
    self.list->items.clear();  // break the cycle
    EXPECT_EQ(host.values.Live(), 0u);
    EXPECT_EQ(host.diag.Count(), 0);
}

// Handles held for long among many short-lived ones: the table goes round
// and grows past the held ones without disturbing them.
TEST_F(HostServices, HeldHandlesSurviveManyShortOnes) {
    std::vector<nyx::Value> held;
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 300; ++k) {
            nyx::Value h = {0, {0, 0, 0}};
            ASSERT_EQ(v->FromInteger(static_cast<int32_t>(held.size()), &h), nyx::kOk);
            held.push_back(h);
            for (int j = 0; j < 7; ++j) {
                nyx::Value t = {0, {0, 0, 0}};
                ASSERT_EQ(v->FromFloat(j + 0.5, &t), nyx::kOk);
                for (const nyx::Value& o : held) ASSERT_FALSE(o.word[0] == t.word[0] && o.word[1] == t.word[1]);
                ASSERT_EQ(v->ReleaseValue(&t), nyx::kOk);
            }
        }
        // Every other held one goes, leaving holes for the next round.
        for (size_t k = 0; k < held.size(); k += 2) {
            if (held[k].kind != 0) {
                ASSERT_EQ(v->ReleaseValue(&held[k]), nyx::kOk);
            }
        }
        EXPECT_EQ(host.values.Live(), static_cast<size_t>(std::count_if(held.begin(), held.end(), [](const nyx::Value& h) {
                      return h.kind != 0;
                  })));
    }
    for (size_t k = 0; k < held.size(); ++k) {
        if (held[k].kind == 0) continue;
        int32_t n = -1;
        EXPECT_EQ(v->ToInteger(&held[k], &n), nyx::kOk);
        EXPECT_EQ(n, static_cast<int32_t>(k));
        EXPECT_EQ(v->ReleaseValue(&held[k]), nyx::kOk);
    }
    EXPECT_EQ(host.values.Live(), 0u);
    EXPECT_EQ(host.diag.Count(), 0);
}

TEST_F(HostServices, DeadHandlesAreReportedNotTrusted) {
    nyx::Value h = {0, {0, 0, 0}};
    v->FromInteger(5, &h);
    nyx::Value copy = h;
    EXPECT_EQ(v->ReleaseValue(&h), nyx::kOk);
    EXPECT_EQ(h.kind, 0u);  // the released slot reads as VOID
    double d = -1;
    EXPECT_NE(v->ToFloat(&copy, &d), nyx::kOk);  // its slot is free
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(host.diag.Count(), 1);
    // New handles go round the table: make and release until one lands in
    // the dead handle's slot, which then holds a live value of a new
    // generation.
    nyx::Value reuse = {0, {0, 0, 0}};
    for (int k = 0; k < 10000 && reuse.word[0] != copy.word[0]; ++k) {
        v->ReleaseValue(&reuse);
        v->FromInteger(6, &reuse);
    }
    ASSERT_EQ(reuse.word[0], copy.word[0]);
    EXPECT_NE(reuse.word[1], copy.word[1]);
    int32_t n = -1;
    EXPECT_NE(v->ToInteger(&copy, &n), nyx::kOk);
    EXPECT_EQ(n, 0);
    EXPECT_NE(v->ReleaseValue(&copy), nyx::kOk);
    EXPECT_EQ(host.diag.Count(), 3);
    EXPECT_EQ(v->ToInteger(&reuse, &n), nyx::kOk);  // the live one is untouched
    EXPECT_EQ(n, 6);
    nyx::Value garbage = {3, {77, 1, 0}};
    EXPECT_EQ(l->Count(&garbage), 0);
    EXPECT_EQ(host.diag.Count(), 4);
    v->ReleaseValue(&reuse);
}

TEST_F(HostServices, ResultSlotIsReleasedBeforeItIsOverwritten) {
    nyx::Value result = {0, {0, 0, 0}};
    host.currentResult = &result;
    v->FromInteger(0, &result);
    l->NewList(&result);
    v->FromFloat(1.5, &result);
    EXPECT_EQ(host.values.Live(), 1u);
    // An ordinary out slot is not released: that value is the caller's.
    nyx::Value other = {0, {0, 0, 0}};
    v->FromInteger(1, &other);
    v->FromInteger(2, &other);
    EXPECT_EQ(host.values.Live(), 3u);
    host.currentResult = nullptr;
    EXPECT_EQ(host.diag.Count(), 0);
}

TEST_F(HostServices, ListsCopyOnAppendAndGetAt) {
    nyx::Value list = {0, {0, 0, 0}}, item = {0, {0, 0, 0}}, got = {0, {0, 0, 0}};
    l->NewList(&list);
    v->FromInteger(9, &item);
    EXPECT_EQ(l->Append(&list, &item), nyx::kOk);
    v->ReleaseValue(&item);  // the list keeps its own
    EXPECT_EQ(l->Count(&list), 1);
    EXPECT_EQ(l->GetAt(&list, 1, &got), nyx::kOk);
    int32_t n = 0;
    v->ToInteger(&got, &n);
    EXPECT_EQ(n, 9);
    v->ReleaseValue(&got);
    for (int32_t bad : {0, 2, -1, INT32_MIN}) {
        got = {5, {5, 5, 5}};
        EXPECT_EQ(l->GetAt(&list, bad, &got), nyx::kErrBadArgument);
        EXPECT_EQ(got.kind, 0u);
    }
    nyx::Value notList = host.values.Make(LValue::Str("x"));
    EXPECT_EQ(l->Count(&notList), 0);
    EXPECT_EQ(l->Append(&notList, &list), nyx::kErrBadArgument);
    v->ReleaseValue(&notList);
    v->ReleaseValue(&list);
    EXPECT_EQ(host.values.Live(), 0u);
    EXPECT_EQ(host.diag.Count(), 0);
}

TEST_F(HostServices, ItemOfTheResultListIntoTheResultSlot) {
    // GetAt whose list is the running call's result and whose output is that
    // same slot: the item must be taken before the slot (the list's last
    // reference) is released.
    nyx::Value result = {0, {0, 0, 0}}, item = {0, {0, 0, 0}};
    host.currentResult = &result;
    l->NewList(&result);
    v->FromString("kept", &item);
    l->Append(&result, &item);
    v->ReleaseValue(&item);
    EXPECT_EQ(l->GetAt(&result, 1, &result), nyx::kOk);
    char buf[16];
    v->ToString(&result, buf, sizeof buf);
    EXPECT_STREQ(buf, "kept");
    EXPECT_EQ(host.values.Live(), 1u);
    v->ReleaseValue(&result);
    host.currentResult = nullptr;
    EXPECT_EQ(host.values.Live(), 0u);
    EXPECT_EQ(host.diag.Count(), 0);
}

TEST_F(HostServices, ListsBuiltAndReadItemByItem) {
    // What a handler does with a long result and a long argument: every
    // made value released after its Append, every read one after GetAt.
    nyx::Value list = {0, {0, 0, 0}};
    l->NewList(&list);
    const int32_t n = 50000;
    for (int32_t k = 0; k < n; ++k) {
        nyx::Value item = {0, {0, 0, 0}};
        if (k % 2) v->FromFloat(k / 2.0, &item);
        else v->FromInteger(k, &item);
        ASSERT_EQ(l->Append(&list, &item), nyx::kOk);
        v->ReleaseValue(&item);
    }
    EXPECT_EQ(host.values.Live(), 1u);  // only the list
    ASSERT_EQ(l->Count(&list), n);
    double sum = 0, want = 0;
    for (int32_t k = 1; k <= n; ++k) {
        nyx::Value item = {0, {0, 0, 0}};
        ASSERT_EQ(l->GetAt(&list, k, &item), nyx::kOk);
        double d = 0;
        v->ToFloat(&item, &d);
        v->ReleaseValue(&item);
        sum += d;
        want += (k - 1) % 2 ? (k - 1) / 2.0 : k - 1;
    }
    EXPECT_EQ(sum, want);
    v->ReleaseValue(&list);
    EXPECT_EQ(host.values.Live(), 0u);
    EXPECT_EQ(host.diag.Count(), 0);
}

// The services behave the same with numbers in either form; only what the
// checks can tell differs (value_table.h).
TEST(HostNumbers, EveryServiceTakesBothFormsAndReportsWhatItCan) {
    for (bool immediate : {false, true}) {
        StageHost host;
        host.values.SetImmediateNumbers(immediate);
        nyx::HostValues* v = &host.valuesService;
        nyx::HostLists* l = &host.listsService;
        const char* form = immediate ? "immediate" : "checked";
        nyx::Value list = {0, {0, 0, 0}};
        ASSERT_EQ(l->NewList(&list), nyx::kOk);
        for (int32_t k = 0; k < 300; ++k) {  // past the table's first round and the list's first block
            nyx::Value item = {0, {0, 0, 0}};
            ASSERT_EQ(k % 3 ? v->FromFloat(k + 0.25, &item) : v->FromInteger(-k, &item), nyx::kOk);
            EXPECT_EQ(item.word[0] == 0, immediate) << form << ": a slot only when checked";
            ASSERT_EQ(l->Append(&list, &item), nyx::kOk);
            ASSERT_EQ(v->ReleaseValue(&item), nyx::kOk);
            EXPECT_EQ(item.kind, 0u);
        }
        EXPECT_EQ(host.values.Live(), 1u) << form;
        ASSERT_EQ(l->Count(&list), 300);
        for (int32_t k = 1; k <= 300; ++k) {
            nyx::Value item = {0, {0, 0, 0}};
            ASSERT_EQ(l->GetAt(&list, k, &item), nyx::kOk);
            const bool isFloat = (k - 1) % 3 != 0;
            double d = -1;
            int32_t n = -1;
            char text[32];
            EXPECT_EQ(v->ToFloat(&item, &d), nyx::kOk);
            EXPECT_EQ(v->ToInteger(&item, &n), nyx::kOk);
            EXPECT_EQ(v->ToString(&item, text, sizeof text), nyx::kOk);
            if (isFloat) {
                EXPECT_EQ(d, k - 1 + 0.25) << form << " " << k;
                EXPECT_EQ(n, k - 1) << form << " " << k;
                EXPECT_EQ(std::string(text), FormatFloat(k - 1 + 0.25, host.floatPrecision)) << form;
            } else {
                EXPECT_EQ(d, -(k - 1)) << form << " " << k;
                EXPECT_EQ(std::string(text), std::to_string(-(k - 1))) << form;
            }
            // A number appended from a number read: a copy, kind and word.
            ASSERT_EQ(l->Append(&list, &item), nyx::kOk);
            ASSERT_EQ(v->ReleaseValue(&item), nyx::kOk);
        }
        ASSERT_EQ(l->Count(&list), 600);
        EXPECT_EQ(host.values.Lookup(&list)->list->items[599].d, 299.25);
        EXPECT_EQ(host.values.Lookup(&list)->list->items[300].i, 0);
        // A number made aside and handed over as the call's result.
        nyx::Value result = {0, {0, 0, 0}};
        host.currentResult = &result;
        nyx::Value made = {0, {0, 0, 0}};
        ASSERT_EQ(v->FromInteger(41, &made), nyx::kOk);
        result = made;
        const LValue* r = host.values.Lookup(&result);
        ASSERT_NE(r, nullptr) << form;
        EXPECT_EQ(r->kind, Kind::Integer);
        EXPECT_EQ(r->i, 41);
        // Storing over it releases it first.
        ASSERT_EQ(v->FromInteger(42, &result), nyx::kOk);
        EXPECT_EQ(host.values.Lookup(&result)->i, 42);
        EXPECT_TRUE(host.values.Release(&result));
        host.currentResult = nullptr;
        EXPECT_EQ(host.diag.Count(), 0) << form;
        // A leaked number is reported at the exit checks; releasing it a
        // second time through a copy is a misuse in both forms.
        nyx::Value leaked = {0, {0, 0, 0}};
        ASSERT_EQ(v->FromFloat(0.5, &leaked), nyx::kOk);
        ASSERT_EQ(v->ReleaseValue(&list), nyx::kOk);
        const int before = host.diag.Count();
        EXPECT_FALSE(host.CheckAtExit()) << form;
        EXPECT_EQ(host.values.LiveSummary(), "1 float") << form;
        nyx::Value copy = leaked;
        EXPECT_EQ(v->ReleaseValue(&leaked), nyx::kOk);
        EXPECT_EQ(v->ReleaseValue(&copy), nyx::kErrBadArgument) << form;
        EXPECT_EQ(host.diag.Count(), before + 2) << form;  // the leak, the second release
        EXPECT_EQ(host.values.Live(), 0u);
    }
}

TEST_F(HostServices, MessagesExpandOnlyPercentLd) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    host.messageOut = f;
    nyx::HostMessages* m = &host.messagesService;
    m->Print("100% %ld %s\n");
    m->Print1("a=%ld b=%ld %% %d %s %\n", -5);
    m->Print2("%ld,%ld,%ld\n", 1, 2);
    std::rewind(f);
    char buf[200] = {0};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    host.messageOut = stdout;
    EXPECT_EQ(std::string(buf, n), "100% %ld %s\na=-5 b=%ld % %d %s %\n1,2,%ld\n");
}

TEST_F(HostServices, AllocatorTracksBlocksAndFailsTheNthAllocation) {
    nyx::HostAllocator* a = &host.memory;
    host.memory.SetFailAt(host.memory.Allocations() + 2);
    void* p = a->Alloc(10);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(a->Alloc(10), nullptr);
    void* q = a->Alloc(0);
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(host.memory.LiveBlocks(), 2u);
    a->Free(p);
    a->Free(q);
    EXPECT_EQ(host.diag.Count(), 0);
    a->Free(p);
    int stackByte = 0;
    a->Free(&stackByte);
    EXPECT_EQ(host.diag.Count(), 2);
    EXPECT_TRUE(host.CheckAtExit());
    a->Alloc(3);
    EXPECT_FALSE(host.CheckAtExit());
}

TEST(Plot, ScriptQuotesEveryText) {
    PlotRequest r;
    r.file = "it's \"a\" ; `rm` $(x).png";
    r.title = "T\xDF'\n";
    PlotSeries s;
    s.name = "EEG";
    s.xs = {1, 2};
    s.ys = {3, NAN};
    r.series.push_back(s);
    r.marks = {1.5};
    std::string script, error;
    ASSERT_TRUE(GnuplotScript(r, &script, &error)) << error;
    EXPECT_NE(script.find("set output 'it''s \"a\" ; `rm` $(x).png'\n"), std::string::npos) << script;
    EXPECT_NE(script.find("set title 'T\xC3\x9F'' '\n"), std::string::npos) << script;
    EXPECT_NE(script.find("2 NaN\n"), std::string::npos);
    EXPECT_NE(script.find("title 'EEG'"), std::string::npos);
    r.file = "a\nb.png";
    EXPECT_FALSE(GnuplotScript(r, &script, &error));
    r.file = "a.png";
    r.series.clear();
    EXPECT_FALSE(GnuplotScript(r, &script, &error));
}

TEST(Plot, SpectrumInDecibelsOverTheBandsWithItsPeakMarked) {
    SpectrumRequest r;
    r.file = "s.png";
    r.title = "EEG";
    r.yLabel = "amplitude (dB re 1 count)";
    r.reference = 64;
    PlotSeries s;
    for (int hz = 1; hz <= 64; ++hz) {
        s.xs.push_back(hz);
        s.ys.push_back(hz == 10 ? 64 * 60.0 : hz == 20 ? 0.0 : 64 * 0.25);
    }
    r.series.push_back(s);
    AxisRange y;
    const std::vector<PlotSeries> db = SpectrumInDb(r, &y);
    ASSERT_EQ(db.size(), 1u);
    EXPECT_NEAR(db[0].ys[9], 20 * std::log10(60.0), 1e-9) << "10 Hz: amplitude 60 counts";
    EXPECT_NEAR(db[0].ys[0], 20 * std::log10(0.25), 1e-9) << "the floor: amplitude 0.25";
    EXPECT_EQ(y.lo, -20) << "the floor's whole 10 dB below";
    EXPECT_EQ(db[0].ys[19], y.lo) << "a zero lies on the lowest line";
    EXPECT_GE(y.hi, db[0].ys[9] + 8) << "room above the peak for its label";

    std::string script, error;
    ASSERT_TRUE(GnuplotSpectrumScript(r, &script, &error)) << error;
    for (const char* part : {"set xrange [1:64]\n", "set ylabel 'amplitude (dB re 1 count)'",
                             "rect from 1, graph 0 to 4, graph 1", "rect from 4, graph 0 to 8, graph 1",
                             "rect from 8, graph 0 to 13, graph 1", "rect from 13, graph 0 to 30, graph 1",
                             "set label 'delta'", "set label 'theta'", "set label 'alpha'", "set label 'beta'",
                             "set label 'peak 10 Hz' at 10, ", "unset key\n"})
        EXPECT_NE(script.find(part), std::string::npos) << part << "\n" << script;

    // A deep floor is cut 90 dB below the top; two named series get a legend.
    r.series[0].ys[0] = 1e-9;
    PlotSeries other = s;
    other.name = "windowed";
    r.series[0].name = "plain";
    r.series.push_back(other);
    SpectrumInDb(r, &y);
    EXPECT_EQ(y.lo, std::floor((20 * std::log10(60.0) - 90) / 10) * 10);
    ASSERT_TRUE(GnuplotSpectrumScript(r, &script, &error)) << error;
    EXPECT_NE(script.find("set key inside right top opaque"), std::string::npos) << script;
    EXPECT_NE(script.find("title 'windowed'"), std::string::npos) << script;

    r.reference = 0;
    EXPECT_FALSE(GnuplotSpectrumScript(r, &script, &error));
    EXPECT_NE(error.find("reference"), std::string::npos) << error;
    r.reference = 1;
    r.series.clear();
    EXPECT_FALSE(GnuplotSpectrumScript(r, &script, &error));
}

TEST(Plot, HistogramBins) {
    PlotSeries s = HistogramBins({1.0, 1.5, 2.2, -0.5, NAN, 10.0}, 1.0);
    ASSERT_EQ(s.xs.size(), 4u);
    EXPECT_EQ(s.xs[0], -0.5);
    EXPECT_EQ(s.ys[0], 1.0);
    EXPECT_EQ(s.xs[1], 1.5);
    EXPECT_EQ(s.ys[1], 2.0);
    EXPECT_EQ(s.xs[3], 10.5);
}

TEST(Plot, BarsCoverEveryCountFromZero) {
    PlotRequest r = BarsRequest({0, 10, 2}, 1);
    ASSERT_EQ(r.series.size(), 1u);
    EXPECT_EQ(r.series[0].xs, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(r.xRange.lo, 0.5);
    EXPECT_EQ(r.xRange.hi, 3.5);
    EXPECT_EQ(r.xTicStart, 1);
    EXPECT_EQ(r.xTicStep, 1);
    EXPECT_EQ(r.yRange.lo, 0);
    EXPECT_GT(r.yRange.hi, 10);  // room for the label above the tallest bar
    EXPECT_EQ(BarsRequest({0, 0}, 1).yRange.hi, 1);  // nothing counted: still a range
    EXPECT_EQ(BarsRequest(std::vector<double>(100, 1.0), 0).xTicStep, 3);  // at most 40 labels
    r.file = "h.png";
    std::string script, error;
    ASSERT_TRUE(GnuplotScript(r, &script, &error)) << error;
    EXPECT_NE(script.find("set xrange [0.5:3.5]\n"), std::string::npos) << script;
    EXPECT_NE(script.find("set xtics 1,1\n"), std::string::npos) << script;
    EXPECT_NE(script.find("with boxes"), std::string::npos);
}

TEST(Plot, PaddedRangeNeverClips) {
    struct Case {
        std::vector<double> values;
        double lo, hi;
    } cases[] = {
        {{40, 230, 41}, 30.5, 239.5},
        {{100, 100}, 99, 101},
        {{NAN, -5, INFINITY, 5}, -5.5, 5.5},
        {{}, 0, 1},
        {{NAN}, 0, 1},
    };
    for (const Case& c : cases) {
        AxisRange r = PaddedRange(c.values);
        EXPECT_DOUBLE_EQ(r.lo, c.lo) << c.values.size();
        EXPECT_DOUBLE_EQ(r.hi, c.hi) << c.values.size();
    }
}

TEST(Plot, PanelsShareTheTimeAxisAndQuoteEveryText) {
    PanelRequest r;
    r.file = "it's.png";
    r.title = "six 'channels'";
    r.xLabel = "time (s)";
    for (int k = 0; k < 3; ++k) {
        PlotPanel p;
        p.series.name = k == 0 ? "E'EG" : "P" + std::to_string(k);
        p.series.xs = {k * 1.0, 10.0 + k};
        p.series.ys = {40, 230};
        p.yLabel = "counts";
        if (k == 1) p.yRange = {0, 255};
        r.panels.push_back(p);
    }
    std::string script, error;
    ASSERT_TRUE(GnuplotPanelsScript(r, &script, &error)) << error;
    EXPECT_NE(script.find("set output 'it''s.png'\n"), std::string::npos) << script;
    EXPECT_NE(script.find("set multiplot title 'six ''channels'''\n"), std::string::npos) << script;
    EXPECT_NE(script.find("'E''EG'"), std::string::npos);
    EXPECT_NE(script.find("size 1000,560"), std::string::npos) << script;  // 3 x 150 + title + x axis
    EXPECT_NE(script.find("set xrange [0:12]\n"), std::string::npos) << script;  // one range over all
    EXPECT_NE(script.find("set yrange [0:255]\n"), std::string::npos);
    EXPECT_EQ(script.find("set yrange [40:230]"), std::string::npos);  // never clipped to the data
    EXPECT_NE(script.find("set yrange [30.5:239.5]\n"), std::string::npos) << script;
    // Only the lowest panel carries the x label, after the last panel's margins.
    size_t label = script.find("set xlabel 'time (s)'");
    ASSERT_NE(label, std::string::npos);
    EXPECT_EQ(script.find("set xlabel", label + 1), std::string::npos);
    EXPECT_GT(label, script.rfind("set tmargin"));
    r.panels.resize(kMaxPanels + 1, r.panels[0]);
    EXPECT_FALSE(GnuplotPanelsScript(r, &script, &error));
    r.panels.clear();
    EXPECT_FALSE(GnuplotPanelsScript(r, &script, &error));
    r.panels.push_back(PlotPanel{});
    EXPECT_FALSE(GnuplotPanelsScript(r, &script, &error));  // a panel without values
    r.panels[0].series.xs = {1};
    r.panels[0].series.ys = {1};
    r.file = "a\rb.png";
    EXPECT_FALSE(GnuplotPanelsScript(r, &script, &error));
}

#if !defined(_WIN32)
TEST(Plot, GnuplotWritesAPng) {
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot missing";
    PlotRequest r;
    r.file = "/tmp/nyx-stage-unit-plot.png";
    std::remove(r.file.c_str());
    r.title = "sine";
    PlotSeries s;
    for (int k = 0; k < 50; ++k) {
        s.xs.push_back(k);
        s.ys.push_back(std::sin(k / 5.0));
    }
    r.series.push_back(s);
    std::string error;
    ASSERT_TRUE(RenderPlot(r, &error)) << error;
    FILE* f = std::fopen(r.file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8] = {0};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    EXPECT_EQ(std::memcmp(sig, "\x89PNG\r\n\x1a\n", 8), 0);
    std::remove(r.file.c_str());
}
#endif

// --view takes a file only as --view=FILE, so "--view SCRIPT" keeps SCRIPT
// the script; it mixes with every other option in any order.
TEST(Options, ViewAndItsFile) {
    struct Case {
        std::vector<std::string> args;
        bool ok, view;
        const char* file;
        const char* script;
        const char* port;
    } cases[] = {
        {{"a.ls"}, true, false, "", "a.ls", ""},
        {{"--view", "a.ls"}, true, true, "", "a.ls", ""},
        {{"a.ls", "--view"}, true, true, "", "a.ls", ""},
        {{"--view=rec/NyxData.txt", "--sim", "COM1", "a.ls"}, true, true, "rec/NyxData.txt", "a.ls", ""},
        {{"--view", "--view-port", "0", "-e", "put 1"}, true, true, "", "", "0"},
        {{"--view-port"}, false, false, "", "", ""},
        {{"--view", "a.ls", "b.ls"}, false, true, "", "", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"nyx-stage"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        Options o;
        std::string error;
        const bool ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), &o, &error);
        EXPECT_EQ(ok, c.ok) << words[1] << ": " << error;
        if (!ok || !c.ok) continue;
        EXPECT_EQ(o.view, c.view) << words[1];
        EXPECT_EQ(o.viewFile, c.file) << words[1];
        EXPECT_EQ(o.script, c.script) << words[1];
        EXPECT_EQ(o.viewPort, c.port) << words[1];
    }
}

}  // namespace
}  // namespace stage
