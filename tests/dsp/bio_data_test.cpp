// Bio-data playback: chunking, the field rules, line endings and bad files.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "dsp/bio_data.h"
#include "dsp/handlers.h"
#include "dsp_fixture.h"
#include "support/irregular_files.h"

namespace {

namespace fs = std::filesystem;

class BioData : public DspTest {
protected:
    void SetUp() override {
        DspTest::SetUp();
        GiveChannelArrays();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("nyx-dsp-" + std::string(info->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        DspTest::TearDown();
    }
    // Writes the bytes exactly as given (no newline translation).
    std::string File(const std::string& name, const std::string& bytes) {
        const fs::path path = dir / name;
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    int32_t Load(const std::string& path, int maxFrame, int reset) {
        return Int(dsp::LoadBioData, {host.Str(path), host.Int(maxFrame), host.Int(reset)});
    }
    int Entry(int array, int frame) const { return d->capture.channelData[array][frame]; }

    fs::path dir;
};

std::string Lines(int count, const std::string& line, const std::string& eol) {
    std::string s;
    for (int i = 0; i < count; ++i) s += line + eol;
    return s;
}

TEST_F(BioData, TenLinesInChunksOfFour) {
    for (const char* eol : {"\n", "\r\n"}) {
        const std::string path = File("ten.txt", Lines(10, "1,2,3,4,5", eol));
        const int32_t lineBytes = 9 + static_cast<int32_t>(std::strlen(eol));
        EXPECT_EQ(Load(path, 4, 1), 4);
        EXPECT_EQ(d->playback.bioFilePos, 4 * lineBytes);  // line 5 comes next
        for (int j = 0; j < 5; ++j) {
            for (int k = 0; k < 4; ++k) EXPECT_EQ(Entry(j, k), j + 1) << "array " << j << " frame " << k;
        }
        EXPECT_EQ(d->playback.bioDataLoaded, 1);
        EXPECT_EQ(Load(path, 4, 0), 4);
        EXPECT_EQ(host.TakeMessages(), "");
        EXPECT_EQ(Load(path, 4, 0), 0);
        EXPECT_EQ(d->capture.sampleCount, 2);
        EXPECT_EQ(host.TakeMessages(), "BioLoadError or End Of File! (LoadLen:2 <> MaxFrame:4)\n");
        EXPECT_EQ(Load(path, 4, 0), 0);
        EXPECT_EQ(host.TakeMessages(), "");
        EXPECT_EQ(d->playback.bioEnd, 1);
    }
}

TEST_F(BioData, MaxFrameZeroNeverAdvances) {
    const std::string path = File("z.txt", Lines(3, "7,7,7,7,7", "\n"));
    for (int reset : {1, 0, 0}) {
        EXPECT_EQ(Load(path, 0, reset), 0);
        EXPECT_EQ(d->capture.sampleCount, 0);
        EXPECT_EQ(d->playback.bioFilePos, 0);
    }
    EXPECT_EQ(host.TakeMessages(), "");
}

// A request above what the channels hold is served in full chunks of that
// size, and only the end of the file ends playback: it behaves exactly as
// the request capped at the capacity, for a huge and for a negative
// (huge unsigned) maxFrame alike.
TEST_F(BioData, ChunkAboveCapacityGoesOnUntilTheEndOfTheFile) {
    const int32_t capacity = static_cast<int32_t>(d->capture.captureCapacity / 7);  // 5851 frames
    ASSERT_EQ(capacity, 5851);
    std::string text;
    for (int i = 0; i < 2 * capacity + 100; ++i) text += std::to_string(i % 251) + ",8,7,6,5\n";
    const std::string path = File("big.txt", text);
    for (int32_t maxFrame : {capacity, 6000, 1 << 20, -1}) {
        SCOPED_TRACE(maxFrame);
        EXPECT_EQ(Load(path, maxFrame, 1), capacity);
        EXPECT_EQ(Entry(0, 0), 0);
        EXPECT_EQ(Load(path, maxFrame, 0), capacity);
        EXPECT_EQ(Entry(0, 0), capacity % 251);  // the second chunk goes on where the first stopped
        EXPECT_EQ(host.TakeMessages(), "");
        EXPECT_EQ(Load(path, maxFrame, 0), 0);
        EXPECT_EQ(d->capture.sampleCount, 100);
        EXPECT_EQ(Entry(0, 99), (2 * capacity + 99) % 251);
        EXPECT_EQ(host.TakeMessages(),
                  "BioLoadError or End Of File! (LoadLen:100 <> MaxFrame:" + std::to_string(maxFrame) + ")\n");
        EXPECT_EQ(Load(path, maxFrame, 0), 0);
        EXPECT_EQ(host.TakeMessages(), "");
    }
}

TEST_F(BioData, MissingFilesAreLoadErrorsUntilReset) {
    EXPECT_EQ(Load("", 4, 1), 0);
    EXPECT_EQ(host.TakeMessages(), "BioData load error!\n");
    EXPECT_EQ(d->playback.bioEnd, 1);
    EXPECT_EQ(Load("", 4, 0), 0);
    EXPECT_EQ(host.TakeMessages(), "");
    EXPECT_EQ(Load((dir / "absent.txt").string(), 4, 1), 0);
    EXPECT_EQ(host.TakeMessages(), "BioData load error!\n");
}

TEST_F(BioData, FileThatVanishesBetweenLoads) {
    const std::string path = File("gone.txt", Lines(10, "1,2,3,4,5", "\n"));
    EXPECT_EQ(Load(path, 4, 1), 4);
    fs::remove(path);
    EXPECT_EQ(Load(path, 4, 0), 0);
    EXPECT_EQ(host.TakeMessages(), "BioData load error!\n");
    EXPECT_EQ(d->playback.bioEnd, 1);
}

// Only regular files are played: a folder, a device or a FIFO is a load
// error at once (a FIFO would block the host in open, /dev/zero would never
// end a line), never an exception out of the handler.
TEST_F(BioData, NoRegularFileIsALoadErrorAtOnce) {
    const std::string good = File("good.txt", Lines(10, "1,2,3,4,5", "\n"));
    for (const testfiles::Irregular& f : testfiles::IrregularFiles(dir)) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(Load(f.path, 4, 1), 0);
        EXPECT_EQ(host.TakeMessages(), "BioData load error!\n");
        EXPECT_EQ(d->playback.bioEnd, 1);
        EXPECT_EQ(Load(f.path, 4, 0), 0);
        EXPECT_EQ(host.TakeMessages(), "");
        // A regular file plays again after a reset.
        EXPECT_EQ(Load(good, 4, 1), 4);
        EXPECT_EQ(host.TakeMessages(), "");
    }
}

TEST_F(BioData, NoChannelArraysIsALoadError) {
    device::FreeDeviceBuffers(x, d);
    const std::string path = File("a.txt", Lines(3, "1", "\n"));
    EXPECT_EQ(Load(path, 1, 1), 0);
    EXPECT_EQ(host.TakeMessages(), "BioData load error!\n");
}

TEST_F(BioData, FieldsFollowAtoiAndKeepTheLow8Bits) {
    struct Case {
        const char* line;
        int fields[5];  // -1: entry left as it was
    };
    const Case cases[] = {
        {"1,2,3,4,5", {1, 2, 3, 4, 5}},
        {" +12, -1,300,abc,7x", {12, 255, 44, 0, 7}},
        {"1,,3", {1, 3, -1, -1, -1}},
        {",,,5,,", {5, -1, -1, -1, -1}},
        {"-256,256,-257,65535,4294967297", {0, 0, 255, 255, 1}},
        {"1,2,3,4,5,6,7", {1, 2, 3, 4, 5}},
        {"- 5,+,\t9, 1 2,0x10", {0, 0, 9, 1, 0}},
        {"", {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        for (int j = 0; j < 6; ++j) d->capture.channelData[j][0] = 77;
        const std::string path = File("f.txt", std::string(c.line) + "\n\n");
        EXPECT_EQ(Load(path, 1, 1), 1) << c.line;
        for (int j = 0; j < 5; ++j) EXPECT_EQ(Entry(j, 0), c.fields[j] < 0 ? 77 : c.fields[j]) << c.line << " field " << j;
        EXPECT_EQ(Entry(5, 0), 77) << "the status array is never written";
    }
    // 10^22 - 1 mod 256: only the low 8 bits of the exact number are kept.
    uint8_t values[dsp::kBioFields] = {};
    const char big[] = "99999999999999999999999";
    EXPECT_EQ(dsp::ParseBioLine(big, sizeof big - 1, values), 1);
    EXPECT_EQ(values[0], 255);  // 10^23 - 1 = ...FF in its low byte (10^23 divisible by 256)
}

TEST_F(BioData, LastLineWithoutLineBreakIsNotLoaded) {
    const std::string path = File("tail.txt", "1,1,1,1,1\n2,2,2,2,2");
    EXPECT_EQ(Load(path, 5, 1), 0);
    EXPECT_EQ(d->capture.sampleCount, 1);
    EXPECT_EQ(Entry(0, 0), 1);
    EXPECT_EQ(host.TakeMessages(), "BioLoadError or End Of File! (LoadLen:1 <> MaxFrame:5)\n");
    EXPECT_EQ(d->playback.bioFilePos, 10);
}

TEST_F(BioData, CrLfAndLfFilesGiveTheSameFramesAndPositions) {
    std::string lf, crlf;
    for (int i = 0; i < 9; ++i) {
        const std::string line = std::to_string(i) + "," + std::to_string(10 * i) + ",,3";
        lf += line + "\n";
        crlf += line + "\r\n";
    }
    const std::string a = File("lf.txt", lf), b = File("crlf.txt", crlf);
    std::vector<std::vector<int>> framesA, framesB;
    std::vector<int32_t> posA, posB;
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Load(a, 3, round == 0 ? 1 : 0), 3);
        std::vector<int> fa;
        for (int k = 0; k < 3; ++k) fa.insert(fa.end(), {Entry(0, k), Entry(1, k), Entry(2, k)});
        framesA.push_back(fa);
        posA.push_back(d->playback.bioFilePos);
    }
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Load(b, 3, round == 0 ? 1 : 0), 3);
        std::vector<int> fb;
        for (int k = 0; k < 3; ++k) fb.insert(fb.end(), {Entry(0, k), Entry(1, k), Entry(2, k)});
        framesB.push_back(fb);
        posB.push_back(d->playback.bioFilePos);
    }
    EXPECT_EQ(framesA, framesB);
    EXPECT_EQ(Entry(1, 2), 80);
    // Byte offsets of the next line: CR LF lines are one byte longer each.
    EXPECT_EQ(posB[0], posA[0] + 3);
    EXPECT_EQ(posB[1], posA[1] + 6);
    // A CR before the last field's end does not make an extra field.
    d->capture.channelData[2][0] = 77;
    EXPECT_EQ(Load(File("cr.txt", "4,5,\r\n\r\n"), 1, 1), 1);
    EXPECT_EQ(Entry(2, 0), 77);
}

// A line may hold kMaxBioLine bytes (a CR of CR LF not counted); one byte
// more is no frame line and fails the load, wherever the line comes.
TEST_F(BioData, OverLongLinesAreMalformed) {
    const std::string atLimit = "7,8,9,10,11" + std::string(dsp::kMaxBioLine - 11, ' ');
    const std::string tooLong = atLimit + "1";
    struct Case {
        const char* name;
        std::string text;
        int32_t result;  // of Load(path, 3, 1)
        const char* messages;
    };
    const Case cases[] = {
        {"at the limit", atLimit + "\n1,2,3,4,5\n6\n\n", 3, ""},
        {"at the limit, CR LF", atLimit + "\r\n1,2,3,4,5\r\n6\r\n\r\n", 3, ""},
        {"one byte over", tooLong + "\n1,2,3,4,5\n6\n\n", 0, "BioData load error!\n"},
        {"over after good lines", "1,2,3,4,5\n" + tooLong + "\n6\n\n", 0, "BioData load error!\n"},
        {"over without a line break", "1,2,3,4,5\n6\n7\n" + std::string(1 << 20, '5'), 0,
         "BioData load error!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File("long.txt", c.text);
        EXPECT_EQ(Load(path, 3, 1), c.result);
        EXPECT_EQ(host.TakeMessages(), c.messages);
        EXPECT_EQ(d->playback.bioEnd, c.result == 0 ? 1 : 0);
        if (c.result == 3) {
            EXPECT_EQ(Entry(0, 0), 7);
            EXPECT_EQ(Entry(4, 0), 11);
            EXPECT_EQ(Entry(0, 1), 1);
            EXPECT_EQ(Entry(0, 2), 6);
        } else {
            // Refused until the next reset, without reading again.
            EXPECT_EQ(Load(path, 3, 0), 0);
            EXPECT_EQ(host.TakeMessages(), "");
        }
    }
}

TEST_F(BioData, BinaryFileLoadsWithoutHarm) {
    std::mt19937 gen(42);
    std::string bytes(200000, '\0');
    for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
    const std::string path = File("noise.bin", bytes);
    int32_t total = 0;
    int32_t r = Load(path, 100, 1);
    for (int guard = 0; guard < 10000 && r > 0; ++guard) {
        total += r;
        r = Load(path, 100, 0);
    }
    total += d->capture.sampleCount;  // the short last chunk
    // Every LF ends one frame; the bytes after the last LF are not loaded.
    const int32_t lines = static_cast<int32_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    EXPECT_EQ(total, lines);
}

TEST_F(BioData, RestartClearsTheDominantFrequencyStatistics) {
    d->dominant.domFreqHistogram[5] = 3;
    d->dominant.domFreqMode = 5;
    d->dominant.domFreqModeCount = 3;
    const std::string path = File("r.txt", Lines(300, "100,1,1,1,1", "\n"));
    EXPECT_EQ(Load(path, 128, 1), 128);
    EXPECT_EQ(d->dominant.domFreqHistogram[5], 0);
    EXPECT_EQ(d->dominant.domFreqMode, 0);
    EXPECT_EQ(d->dominant.domFreqModeCount, 0u);
}

TEST_F(BioData, PlayedDataFeedsDoFftAndTheHistogram) {
    std::string text;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 256; ++i) text += std::to_string(static_cast<int>(std::lround(128 + 100 * std::sin(2 * pi * 6 * i / 128)))) + ",50\n";
    const std::string path = File("tone.txt", text);
    d->capture.channelsSplit = 0;  // playback data must not be replaced by a split
    EXPECT_EQ(Load(path, 128, 1), 128);
    EXPECT_EQ(Floats(dsp::DoFFT, {host.Int(1), host.Int(1)}).size(), 64u);
    EXPECT_FLOAT_EQ(d->dominant.domFreq, 6.0f);
    EXPECT_EQ(d->dominant.domFreqHistogram[6], 1);  // counted without EnableDomFreq
    EXPECT_EQ(Int(dsp::GetDomFreq, {}), 6);
}

}  // namespace
