// The picture handlers through the program: bars, stacked panels and line
// plots write whole PNG files (natively, and under Wine through the Linux
// gnuplot); bad arguments print one "nyx-stage: plot:" line, answer 0 and
// let the script go on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "stage_runner.h"

using stagetest::RunStage;

namespace {

bool GnuplotPresent() {
#if defined(_WIN32)
    return stagetest::Exists("Z:/usr/bin/gnuplot") || stagetest::Exists("Z:/usr/local/bin/gnuplot");
#else
    return std::system("command -v gnuplot >/dev/null 2>&1") == 0;
#endif
}

uint32_t BigEndian(const std::string& s, size_t at) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data()) + at;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A whole PNG: signature, IHDR first with the size, chunks that fit, IEND last.
void ExpectPng(const std::string& path, uint32_t width, uint32_t minHeight) {
    std::string d = stagetest::ReadFile(path);
    ASSERT_GT(d.size(), 64u) << path;
    ASSERT_EQ(d.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << path;
    ASSERT_EQ(d.compare(12, 4, "IHDR"), 0) << path;
    EXPECT_EQ(BigEndian(d, 16), width) << path;
    EXPECT_GE(BigEndian(d, 20), minHeight) << path;
    size_t pos = 8;
    std::string last;
    while (pos + 12 <= d.size()) {
        uint32_t length = BigEndian(d, pos);
        last = d.substr(pos + 4, 4);
        ASSERT_LE(pos + 12 + static_cast<size_t>(length), d.size()) << path << ": chunk " << last << " cut off";
        pos += 12 + length;
    }
    EXPECT_EQ(pos, d.size()) << path;
    EXPECT_EQ(last, "IEND") << path;
}

class StagePictures : public ::testing::Test {
protected:
    void SetUp() override {
        if (stagetest::StagePath().empty()) GTEST_SKIP() << "NYX_BIN is not set";
    }
    stagetest::RunResult Run(const std::string& script) { return RunStage({"--no-xtras-folder"}, script); }
};

TEST_F(StagePictures, BarsPanelsAndLinesAreWholePngs) {
    if (!GnuplotPresent()) GTEST_SKIP() << "gnuplot missing";
    std::string bars = stagetest::TempPath("bars.png"), panels = stagetest::TempPath("panels.png"),
                lines = stagetest::TempPath("lines.png"), spectrum = stagetest::TempPath("spectrum.png");
    for (const std::string& p : {bars, panels, lines, spectrum}) std::remove(p.c_str());
    stagetest::RunResult r = Run(
        "put bars([0, 3, 1, 0], \"" + bars + "\", \"it's bars\", \"Hz\", \"blocks\", 5)\n"
        "put plotPanels([0, 0.5, 1], [[1, 2, 3], [40, 0, 255], [7, 7, 7]], \"" + panels +
        "\", \"panels\", \"time (s)\", [\"EEG\", \"EKG\", \"RESIST\"], \"counts\", [[0, 255], VOID, VOID])\n"
        "put plotXY([1, 2, 3], [3, 1, 2], \"" + lines + "\", \"lines\", \"x\", \"y\", \"s\", 2, 0, 10)\n"
        "put plotSpectrum([1, 2, 3, 4], [[64, 640, 0, 6.4], [1, 2, 3, 4]], \"" + spectrum +
        "\", \"spectrum\", \"dB\", [\"a\", \"b\"], 64)\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-- 1\n-- 1\n-- 1\n-- 1\n") << r.err;
    ExpectPng(bars, 1000, 600);
    ExpectPng(panels, 1000, 3 * 150);  // taller with every panel
    ExpectPng(lines, 1000, 600);
    ExpectPng(spectrum, 1000, 600);
    for (const std::string& p : {bars, panels, lines, spectrum}) std::remove(p.c_str());
}

TEST_F(StagePictures, BadArgumentsAnswerZeroWithOneLine) {
    std::string f = stagetest::TempPath("never.png");
    std::string q = "\"" + f + "\"";
    std::string thirteen = "[";
    for (int k = 0; k < 13; ++k) thirteen += std::string(k ? ", " : "") + "[1, 2]";
    thirteen += "]";
    struct Case {
        std::string call;
        const char* message;
    } cases[] = {
        {"bars(\"x\", " + q + ")", "bars: the counts must be a list of numbers"},
        {"bars([], " + q + ")", "bars: nothing to draw (no counts)"},
        {"bars([1, 2], 5)", "bars: needs the picture's file name (a string)"},
        {"bars([1, 2], " + q + ", \"t\", \"x\", \"y\", \"one\")", "bars: the first x value must be a number"},
        {"bars([1, #a], " + q + ")", "bars: the counts holds a non-number at position 2"},
        {"plotPanels([1, 2], [[1, 2]])", "plotPanels: needs the x values (or VOID), the data and a file name"},
        {"plotPanels(VOID, " + thirteen + ", " + q + ")", "plotPanels: at most 12 panels (13 given)"},
        {"plotPanels(VOID, [[1, 2], []], " + q + ")", "plotPanels: panel 2 has no values"},
        {"plotPanels(VOID, [[1, 2]], " + q + ", \"t\", \"x\", VOID, VOID, [5, 1])",
         "plotPanels: the y range must be [lowest, highest] with lowest < highest"},
        {"plotPanels(VOID, [[1, 2], [3, 4]], " + q + ", \"t\", \"x\", VOID, VOID, [[0, 1], [2]])",
         "plotPanels: the y range of panel 2 must be [lowest, highest]"},
        {"plotPanels(VOID, [[1, 2]], " + q + ", \"t\", \"x\", 7)",
         "plotPanels: the panel names must be a string or a list of strings"},
        {"plotPanels(VOID, [[1, 2], [3, 4]], " + q + ", \"t\", \"x\", VOID, [\"u\", 3])",
         "plotPanels: the y labels must be strings (item 2 is not)"},
        {"plotXY([1, 2], [1, 2], " + q + ", \"t\", \"x\", \"y\", VOID, VOID, 3, 1)",
         "plotXY: the y range must go from a lower to a higher value"},
        {"plot([1, 2], " + q + ", \"t\", \"x\", \"y\", VOID, VOID, \"low\")",
         "plot: the lowest y value must be a number (or VOID for automatic)"},
        {"plot([1, \"a\"], " + q + ")", "plot: the data holds a non-number at position 2"},
        {"plotSpectrum([1, 2], [1, 2], " + q + ", \"t\", \"dB\", VOID, 0)",
         "plotSpectrum: the reference (0 dB) must be a positive number"},
        {"plotSpectrum([1, 2])", "plotSpectrum: needs the frequencies, the magnitudes and a file name"},
        {"plotSpectrum([1, 2], [1, 2], " + q + ", \"t\", 5)", "plotSpectrum: the y label must be a string"},
        {"histogram([1], " + q + ", \"t\", \"x\", \"y\", -1)", "histogram: the bin width must be a positive number"},
        {"plot([1, 2], \"a\" & RETURN & \"b.png\")", "the picture's file name is empty or holds a line break"},
        {"bars([1, 2], \"" + stagetest::TempPath("no-such-folder/x.png") + "\")", "cannot write "},
    };
    for (const Case& c : cases) {
        std::remove(f.c_str());
        stagetest::RunResult r = Run("put " + c.call + "\nput 7\n");
        EXPECT_EQ(r.status, 0) << c.call << ": " << r.err;
        EXPECT_EQ(r.out, "-- 0\n-- 7\n") << c.call << ": " << r.err;
        EXPECT_EQ(r.err.compare(0, 17, "nyx-stage: plot: "), 0) << c.call << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.call << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_FALSE(stagetest::Exists(f)) << c.call;
    }
}

}  // namespace
