// exportEDF / exportCSV through the program (natively, and nyx-stage.exe
// under Wine): they answer the frames written, or 0 with one
// "nyx-stage: exportXXX:" line, and the script goes on; a partial last
// frame still exports the whole ones. The files' contents are checked by
// the exporter's own tests and by readers of the field (tests/export).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stage_runner.h"

namespace {

// n frames in the plug-in's layout ("%3u " fields, CR LF after every 28th).
std::string Capture(int n, const std::string& tail = "") {
    std::string s;
    char field[8];
    int i = 0;
    for (int k = 0; k < n; ++k) {
        const int f[7] = {k % 200 + 1, 2, 3, 4, 10 + k % 100, (k % 2) ? 0x81 : 0x01, 0};
        for (int v : f) {
            std::snprintf(field, sizeof field, "%3d ", v);
            s += field;
            if (++i % 28 == 0) s += "\r\n";
        }
    }
    return s + tail;
}

std::string Q(const std::string& s) { return "\"" + s + "\""; }

class StageExport : public ::testing::Test {
protected:
    void SetUp() override {
        if (stagetest::StagePath().empty()) GTEST_SKIP() << "NYX_BIN is not set";
        capture = stagetest::TempPath("capture.txt");
        stagetest::WriteFile(capture, Capture(130));
    }
    void TearDown() override {
        for (const std::string& f : made) std::remove(f.c_str());
        std::remove(capture.c_str());
    }
    std::string Out(const std::string& name) {
        made.push_back(stagetest::TempPath(name));
        return made.back();
    }
    stagetest::RunResult Run(const std::string& script) { return stagetest::RunStage({"--no-xtras-folder"}, script); }

    std::string capture;
    std::vector<std::string> made;
};

TEST_F(StageExport, AnswersTheFramesWritten) {
    const std::string csv = Out("s.csv"), edf = Out("s.edf");
    stagetest::RunResult r = Run("put exportCSV(" + Q(capture) + ", " + Q(csv) + ")\nput EXPORTedf(" + Q(capture) +
                                 ", " + Q(edf) + ")\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = stagetest::ReadFile(csv);
    const std::string head = "time,EEG,EMG,EKG,RESP,RESIST 50,RESIST 51,STATUS\n0.0000000,1,2,3,4,10,,1\n";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 100);
    size_t rows = 0;
    for (char c : text) rows += c == '\n';
    EXPECT_EQ(rows, 1u + 130u);
#if defined(_WIN32)
    // No EDFlib for Windows: CSV only, and a line that says so.
    EXPECT_EQ(r.out, "-- 130\n-- 0\n");
    EXPECT_NE(r.err.find("nyx-stage: exportEDF: this build cannot write EDF"), std::string::npos) << r.err;
    EXPECT_FALSE(stagetest::Exists(edf));
#else
    EXPECT_EQ(r.out, "-- 130\n-- 130\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(stagetest::ReadFile(edf).compare(0, 8, "0       "), 0) << "an EDF header";
#endif
}

TEST_F(StageExport, FailuresAnswerZeroWithOneLineAndTheScriptGoesOn) {
    const std::string out = Out("never.csv");
    const std::string notCapture = Out("not-capture.txt");
    stagetest::WriteFile(notCapture, "this is no capture file\r\n");
    struct Case {
        std::string call;
        const char* message;
    } cases[] = {
        {"exportCSV()", "nyx-stage: exportCSV: needs two file names: the capture file and the CSV file"},
        {"exportCSV(" + Q(capture) + ")", "needs two file names"},
        {"exportEDF(1, " + Q(out) + ")", "nyx-stage: exportEDF: needs two file names: the capture file and the EDF file"},
        {"exportCSV(\"\", " + Q(out) + ")", "needs two file names"},
        {"exportCSV(" + Q(capture) + ", " + Q(out) + ", 3)", "needs two file names"},
        {"exportCSV(" + Q(stagetest::TempPath("no-such.txt")) + ", " + Q(out) + ")", "no-such.txt"},
        {"exportCSV(" + Q(notCapture) + ", " + Q(out) + ")", "not a capture file"},
        {"exportCSV(" + Q(capture) + ", " + Q(stagetest::TempPath("no-such-folder/x.csv")) + ")", "cannot write"},
    };
    for (const Case& c : cases) {
        stagetest::RunResult r = Run("put " + c.call + "\nput 7\n");
        EXPECT_EQ(r.status, 0) << c.call << ": " << r.err;
        EXPECT_EQ(r.out, "-- 0\n-- 7\n") << c.call << ": " << r.err;
        EXPECT_EQ(r.err.compare(0, 11, "nyx-stage: "), 0) << c.call << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.call << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_FALSE(stagetest::Exists(out)) << c.call;
    }
}

TEST_F(StageExport, APartialLastFrameStillExportsTheWholeOnes) {
    stagetest::WriteFile(capture, Capture(130, " 17  18 "));
    const std::string csv = Out("p.csv");
    stagetest::RunResult r = Run("put exportCSV(" + Q(capture) + ", " + Q(csv) + ")\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-- 130\n");
    EXPECT_NE(r.err.find("130 whole frames written"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_TRUE(stagetest::Exists(csv));
}

}  // namespace
