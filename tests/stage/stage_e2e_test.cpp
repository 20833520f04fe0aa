// The stage as a program: loader errors, exit checks, call records, output
// formats and the real NyxScript2, each run as a child process.
#include <gtest/gtest.h>

#include "stage_runner.h"

using stagetest::FakePath;
using stagetest::RunStage;

namespace {

const int kScriptError = 1, kUsage = 2, kLoadError = 3, kChecks = 4;

class StageProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (stagetest::StagePath().empty()) GTEST_SKIP() << "NYX_BIN is not set";
    }
    // The fake Xtra only, so these tests do not depend on the real ones.
    stagetest::RunResult Fake(const std::string& script, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--no-xtras-folder", "--xtra", FakePath("fake_xtra")};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunStage(args, script);
    }
};

TEST_F(StageProgram, LoaderErrorsAreOneLineAndExitThree) {
    std::string text = stagetest::TempPath("not-a-plugin.x32");
    stagetest::WriteFile(text, "put 1\n");
    struct Case {
        std::string file;
        const char* message;
    } cases[] = {
        {stagetest::TempPath("missing.x32"), "no such plug-in file"},
        {text, "not a plug-in"},
        {FakePath("fake_noexport"), "missing export DllCanUnloadNow"},
    };
    for (const Case& c : cases) {
        stagetest::RunResult r = RunStage({"--no-xtras-folder", "--xtra", c.file, "-e", "put 1"});
        EXPECT_EQ(r.status, kLoadError) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::remove(text.c_str());
}

TEST_F(StageProgram, ExitChecksCatchWhatTheXtraLeftBehind) {
    struct Case {
        const char* method;
        const char* message;
    } cases[] = {
        {"Leak", "1 host memory block(s) not freed (16 bytes)"},
        {"LeakValue", "1 host value(s) not released (1 integer)"},
        {"DoubleFree", "Free of an already freed block"},
        {"Pin", "DllCanUnloadNow returned 0x80040003"},
    };
    for (const Case& c : cases) {
        stagetest::RunResult r = Fake(std::string("x = new(xtra \"FakeXtra\")\n") + c.method + "(x)\nput 1\n");
        EXPECT_EQ(r.status, kChecks) << c.method << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.method << ": " << r.err;
        EXPECT_EQ(r.out, "-- 1\n") << c.method;
    }
    stagetest::RunResult clean = Fake("x = new(xtra \"FakeXtra\")\nput Good(x)\nput x.Good()\n");
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out, "-- 7\n-- 7\n");
    EXPECT_EQ(clean.err, "");
}

TEST_F(StageProgram, CallRecordIsPaddedToTheDeclaredCount) {
    // "Args object me, integer a, integer b, integer c": at least 4 entries.
    stagetest::RunResult r =
        Fake("x = new(xtra \"FakeXtra\")\nput Args(x)\nput Args(x, 1)\nput x.Args(1, 2, 3, 4, 5)\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-- 4\n-- 4\n-- 6\n");
}

TEST_F(StageProgram, PrintSubstitutesOnlyPercentLd) {
    stagetest::RunResult r = Fake("x = new(xtra \"FakeXtra\")\nSay(x)\nput 2\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "n=5 %d %\n-- 2\n");
    // With --json the messages move to standard error.
    stagetest::RunResult j = Fake("x = new(xtra \"FakeXtra\")\nSay(x)\nput 2\n", {"--json"});
    EXPECT_EQ(j.out, "2\n");
    EXPECT_EQ(j.err, "n=5 %d %\n");
}

TEST_F(StageProgram, ScriptErrorsNameTheLine) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"x = new(xtra \"FakeXtra\")\nput 1\nFoo(x)\n", "script3.ls:3: Handler not defined: #Foo"},
        {"put 1\nput (2\n", ":2: Script error: expected ')'"},
        {"repeat with i = 1 to 2\nput i\n", ":3: Script error: missing 'end'"},
        {"put y\n", ":1: Variable used before assigned a value: y"},
        {"x = new(xtra \"FakeXtra\")\nFail(x)\n", ":2: Xtra error 0x80040006 from #Fail"},
        {"put new(xtra \"NoSuchXtra\")\n", ":1: Xtra not found: \"NoSuchXtra\""},
        {"put 1 / 0\n", ":1: Division by zero"},
    };
    for (const Case& c : cases) {
        stagetest::RunResult r = Fake(c.script);
        EXPECT_EQ(r.status, kScriptError) << c.script << r.err;
        std::string want = c.message;
        if (want[0] != ':') want = want.substr(want.find(':'));  // the temporary script's name varies
        EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
    }
}

TEST_F(StageProgram, BadOptionsExitTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "nyx-stage: "},
        {{"--fail-alloc", "x"}, "nyx-stage: "},
        {{"--fail-alloc"}, "nyx-stage: "},
        {{"--sim", "LPT1"}, "--sim needs a port name COM1 .. COM20"},
        {{"--sim", "COM0"}, "--sim needs a port name COM1 .. COM20"},
        {{"--sim", "COM+3"}, "--sim needs a port name COM1 .. COM20"},
        // The Xtras open COM1 .. COM20 only: a device beyond is unreachable.
        {{"--sim", "COM21"}, "--sim COM21: the Xtras open only COM1 .. COM20 (NyxScript, the first edition, COM1 .. COM10)"},
        {{"--sim", "COM256"}, "--sim COM256: the Xtras open only COM1 .. COM20"},
        {{"a.ls", "b.ls"}, "nyx-stage: "},
    };
    for (const Case& c : cases) {
        stagetest::RunResult r = RunStage(c.args, "put 1\n");
        EXPECT_EQ(r.status, kUsage) << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(StageProgram, MessagesShowGarbageEscaped) {
    // A binary file given as a script, a string of control bytes in a
    // script error, and one in a runtime error: the terminal gets \xNN.
    struct Case {
        std::string script, shown;
    } cases[] = {
        {std::string("\x7f" "ELF\x01\x01\x01\0\0\0\x1b[2J", 15), ":1: Script error: unexpected character"},
        {"put 1 \"\x1b]0;owned\x07\xff\"\n", ":1: Script error: unexpected \"\\x1b]0;owned\\x07\\xff\" after the statement"},
        {"x = new(xtra \"\x1b[31mred\")\n", ":1: Xtra not found: \"\\x1b[31mred\""},
    };
    for (const Case& c : cases) {
        stagetest::RunResult r = Fake(c.script);
        EXPECT_EQ(r.status, kScriptError) << r.err;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        for (char ch : r.err) {
            const unsigned char b = static_cast<unsigned char>(ch);
            EXPECT_TRUE((b >= 0x20 && b < 0x7F) || b == '\n') << "raw byte " << static_cast<int>(b) << " in " << r.err;
        }
    }
}

TEST_F(StageProgram, FailAllocNeverCrashes) {
    // Every allocation of a run fails once in turn; each run ends with a
    // message and a defined status, and beyond the last allocation the run
    // succeeds.
    const std::string script = "x = new(xtra \"FakeXtra\")\nput Good(x)\n";
    bool succeeded = false;
    for (int n = 1; n <= 12 && !succeeded; ++n) {
        stagetest::RunResult r = Fake(script, {"--fail-alloc", std::to_string(n)});
        ASSERT_TRUE(r.status == 0 || r.status == kScriptError || r.status == kLoadError) << n << ": " << r.err;
        if (r.status == 0) {
            EXPECT_EQ(r.out, "-- 7\n");
            succeeded = true;
        } else {
            EXPECT_NE(r.err.find("nyx-stage: "), std::string::npos) << n;
        }
    }
    EXPECT_TRUE(succeeded);
}

TEST_F(StageProgram, PutFormatsAndJson) {
    const std::string script =
        "put 2.5\nput [1, 2.5, \"a\"]\nput \"text\"\nput VOID\nput 7\nput [[], [1, [2]]]\nput #sym\n"
        "set the floatPrecision = 2\nput 1 / 3.0\nthe floatPrecision = 0\nput 2.6\nput the floatPrecision\n"
        "put 0.1\nput sqrt(-1)\nput -1e308 * 10\n";
    stagetest::RunResult r = Fake(script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "-- 2.5000\n-- [1, 2.5000, \"a\"]\n-- \"text\"\n-- <Void>\n-- 7\n-- [[], [1, [2]]]\n-- #sym\n"
              "-- 0.33\n-- 3\n-- 0\n-- 0\n-- NAN\n-- -INF\n");
    stagetest::RunResult j = Fake(script + "put \"Stra\xDF" "e\" & QUOTE & \"q\"\n", {"--json"});
    EXPECT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(j.out,
              "2.5\n[1, 2.5, \"a\"]\n\"text\"\nnull\n7\n[[], [1, [2]]]\n\"#sym\"\n"
              "0.3333333333333333\n2.6\n0\n0.1\nNaN\n-Infinity\n"
              "\"Stra\xC3\x9F" "e\\\"q\"\n");
}

TEST_F(StageProgram, RealNyxScript2ThroughTheStage) {
    if (!stagetest::Exists(stagetest::RealXtraPath("NyxScript2"))) GTEST_SKIP() << "NyxScript2 not built";
    const std::string script = "x = new(xtra \"NyxScript2\")\nput DoAM(x, [1, 2, 3, 4])\n";
    stagetest::RunResult r = RunStage({}, script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-- 2.5000\n");
    stagetest::RunResult j = RunStage({"--json"}, script);
    EXPECT_EQ(j.out, "2.5\n");
    stagetest::RunResult t = RunStage({"--method-table", "NyxScript2"});
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.out.compare(0, 37, "xtra NyxScript2 -- version 8.5.2.r1\nn"), 0) << t.out.substr(0, 60);
    EXPECT_EQ(t.out.find('\0'), std::string::npos);
    EXPECT_EQ(t.out.back(), '\n');
    stagetest::RunResult c = RunStage({"--class-info", "NyxScript2"});
    EXPECT_EQ(c.out,
              "{F491416E-E80C-471F-957C-E85950361AC9} 0x080501C0 {00000001-0000-0000-C000-000000000046} 1\n"
              "{F491416E-E80C-471F-957C-E85950361AC9} 0x080501C0 {AC3E7803-0002-8FE5-0000-080007160DC3} 1\n"
              "{F491416E-E80C-471F-957C-E85950361AC9} 0x080501C0 {AC401FB6-0001-F9B0-0000-0800072C6326} 1\n"
              "end\n");
}

TEST_F(StageProgram, RealXtrasSurviveEveryFailedAllocation) {
    if (!stagetest::Exists(stagetest::RealXtraPath("NyxScript2"))) GTEST_SKIP() << "NyxScript2 not built";
    const std::string script =
        "x = new(xtra \"NyxScript2\")\nput DoAM(x, [1, 2, 3, 4])\ny = new(xtra \"NyxScript\")\nput DoAM(y, [2, 4])\n";
    bool succeeded = false;
    for (int n = 1; n <= 60 && !succeeded; ++n) {
        stagetest::RunResult r = RunStage({"--fail-alloc", std::to_string(n)}, script);
        ASSERT_TRUE(r.status == 0 || r.status == kScriptError || r.status == kLoadError) << n << ": " << r.err;
        succeeded = r.status == 0;
        if (succeeded) {
            EXPECT_EQ(r.out, "-- 2.5000\n-- 3.0000\n");
        }
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
