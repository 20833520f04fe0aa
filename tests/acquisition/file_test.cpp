// The capture file and SaveNyxComm's layout as golden bytes, reading back
// hand-edited files, file names that cannot be used.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "acq_fixture.h"
#include "acquisition/capture_file.h"
#include "frames.h"
#include "support/irregular_files.h"

namespace {

using frames::kBytes;
constexpr size_t kValuesPerLineForTest = acquisition::kValuesPerLine;

// A record that owns a capture buffer of its own (no host needed).
struct Capture {
    device::DeviceState d{};
    std::vector<uint8_t> buffer;
    explicit Capture(const std::vector<uint8_t>& values, const char* name) : buffer(values) {
        buffer.resize(values.size() + 16);
        d.capture.captureBuffer = buffer.data();
        d.capture.captureBufferSize = static_cast<uint32_t>(buffer.size());
        d.capture.capturedBytes = static_cast<uint32_t>(values.size());
        d.capture.captureDecoded = 1;
        std::snprintf(d.captureFile.tmpFileName, sizeof d.captureFile.tmpFileName, "%s", name);
    }
};

class CaptureFileTest : public AcqTest {};

TEST_F(CaptureFileTest, FourValuesAreSixteenCharacters) {
    Capture c({0, 7, 42, 255}, "cap.txt");
    ASSERT_EQ(acquisition::AppendCaptureFile(&c.d.captureFile, c.d.capture, true), acquisition::AppendOutcome::kAppended);
    EXPECT_EQ(ReadFile("cap.txt"), "  0   7  42 255 ");
    EXPECT_EQ(c.d.captureFile.tmpFileValues, 4u);
}

TEST_F(CaptureFileTest, TwentyEightValuesEndTheLineWithCrLf) {
    std::vector<uint8_t> v(28);
    for (int i = 0; i < 28; ++i) v[i] = uint8_t(i * 9);
    Capture c(v, "cap.txt");
    ASSERT_EQ(acquisition::AppendCaptureFile(&c.d.captureFile, c.d.capture, true), acquisition::AppendOutcome::kAppended);
    std::string want;
    char field[8];
    for (int i = 0; i < 28; ++i) {
        std::snprintf(field, sizeof field, "%3d ", i * 9);
        want += field;
    }
    want += "\r\n";
    EXPECT_EQ(ReadFile("cap.txt"), want);
    EXPECT_EQ(want.size(), 114u);
}

TEST_F(CaptureFileTest, AppendsContinueTheLineAndRestartReplaces) {
    Capture a({1, 2, 3}, "cap.txt");
    ASSERT_EQ(acquisition::AppendCaptureFile(&a.d.captureFile, a.d.capture, true), acquisition::AppendOutcome::kAppended);
    ASSERT_EQ(acquisition::AppendCaptureFile(&a.d.captureFile, a.d.capture, false), acquisition::AppendOutcome::kAppended);
    EXPECT_EQ(ReadFile("cap.txt"), "  1   2   3   1   2   3 ");
    EXPECT_EQ(a.d.captureFile.tmpFileValues, 6u);
    a.d.captureFile.loadedValues = 6;
    ASSERT_EQ(acquisition::AppendCaptureFile(&a.d.captureFile, a.d.capture, true), acquisition::AppendOutcome::kAppended);
    EXPECT_EQ(ReadFile("cap.txt"), "  1   2   3 ");
    EXPECT_EQ(a.d.captureFile.tmpFileValues, 3u);
    EXPECT_EQ(a.d.captureFile.loadedValues, 0u);
}

TEST_F(CaptureFileTest, TwoBlocksMakeSixtyFourFullLines) {
    std::vector<uint8_t> block(896);  // one second of 7-byte frames
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 37);
    Capture c(block, "cap.txt");
    ASSERT_EQ(acquisition::AppendCaptureFile(&c.d.captureFile, c.d.capture, true), acquisition::AppendOutcome::kAppended);
    ASSERT_EQ(acquisition::AppendCaptureFile(&c.d.captureFile, c.d.capture, false), acquisition::AppendOutcome::kAppended);
    const std::string text = ReadFile("cap.txt");
    const uint32_t values = 2 * 896;
    EXPECT_EQ(text.size(), values * 4 + (values / 28) * 2);
    size_t lines = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        EXPECT_EQ((at + 2) % 114, 0u);
        ++lines;
    }
    EXPECT_EQ(lines, values / 28);
    EXPECT_EQ(c.d.captureFile.tmpFileValues, values);

    std::vector<uint8_t> load(values + 10);
    c.d.captureFile.loadBuffer = load.data();
    c.d.captureFile.loadBufferSize = uint32_t(load.size());
    EXPECT_EQ(acquisition::ReadCaptureFile(&c.d.captureFile), values);
    EXPECT_EQ(std::vector<uint8_t>(load.begin(), load.begin() + values), frames::Concat(block, block));
}

// A long append is written in pieces of whole lines: the file is the text
// of the whole append; a disk that fills in a later piece cuts the file
// back to its length before the append.
TEST_F(CaptureFileTest, LongAppendIsOneTextAndIsTakenBackWhole) {
    std::vector<uint8_t> values(40960);
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(i * 7 + i / 300);
    Capture c(values, "cap.txt");
    ASSERT_EQ(acquisition::AppendCaptureFile(&c.d.captureFile, c.d.capture, true), acquisition::AppendOutcome::kAppended);
    const std::string one = acquisition::FormatCaptureText(values.data(), uint32_t(values.size()));
    EXPECT_EQ(one.size(), acquisition::CaptureTextSize(uint32_t(values.size())));
    EXPECT_EQ(ReadFile("cap.txt"), one);
    for (int64_t room : {int64_t(0), int64_t(16415), int64_t(16416), int64_t(16417), int64_t(one.size()) - 1}) {
        SCOPED_TRACE(room);
        platform::fake::LimitFileSpace(room);
        EXPECT_EQ(acquisition::AppendCaptureFile(&c.d.captureFile, c.d.capture, false), acquisition::AppendOutcome::kFailed);
        platform::fake::LimitFileSpace(-1);
        EXPECT_EQ(ReadFile("cap.txt"), one);
        EXPECT_EQ(c.d.captureFile.tmpFileValues, values.size());
    }
    ASSERT_EQ(acquisition::AppendCaptureFile(&c.d.captureFile, c.d.capture, false), acquisition::AppendOutcome::kAppended);
    EXPECT_EQ(ReadFile("cap.txt"), one + one);
}

TEST(ParseCaptureText, ReadsWhatHandsAndOtherSystemsWrite) {
    const struct {
        const char* text;
        uint32_t limit;
        std::vector<uint8_t> want;
    } cases[] = {
        {"  1   2 \r\n  3 \r\n", 100, {1, 2, 3}},         // CR LF
        {"  1   2 \n  3 \n", 100, {1, 2, 3}},             // LF only
        {"1 2 3 4 5", 3, {1, 2, 3}},                      // the limit
        {"300 256 65535 99999999999999999999", 10, {44, 0, 255, 255}},
        {"abc 1 2", 10, {}},                              // a word first
        {"7 8 abc 9", 10, {7, 8}},                        // a word stops the read
        {"12ab 5", 10, {12}},                             // digits then letters
        {"-5 6", 10, {}},                                 // a sign is no digit
        {"", 10, {}},                                     // an empty file
        {" \r\n\t ", 10, {}},                             // only whitespace
        {"1\t2\v3\f4", 10, {1, 2, 3, 4}},                 // any whitespace separates
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t length = std::strlen(c.text);
        std::vector<uint8_t> out(16, 0xEE);
        const uint32_t n = acquisition::ParseCaptureText(c.text, length, out.data(), c.limit);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.want);
        // Fed in two pieces, split anywhere (a read's chunk can end inside a
        // number or a field), the result is the same.
        for (size_t cut = 0; cut <= length; ++cut) {
            std::vector<uint8_t> parts(16, 0xEE);
            acquisition::CaptureParser p(parts.data(), c.limit);
            p.Feed(c.text, cut);
            if (!p.Done()) p.Feed(c.text + cut, length - cut);
            p.Finish();
            EXPECT_EQ(std::vector<uint8_t>(parts.begin(), parts.begin() + p.Stored()), c.want) << "cut at " << cut;
        }
    }
}

// What the parser must give, written the plain way: whitespace skipped,
// a run of digits is one value modulo 256, anything else ends the read.
std::vector<uint8_t> PlainParse(const std::string& text, uint32_t limit) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (out.size() < limit && i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        if (!std::isdigit(c)) break;
        uint32_t v = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            v = (v * 10 + (text[i] - '0')) & 0xFF;
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// Whole lines go four and 28 fields at a time: a byte that breaks a field
// anywhere in a line, a field the file would not write, a limit inside a
// line, a piece that ends inside a field or a line break, a text cut in
// the middle of its last field: the values are those of the plain reading.
TEST(FormatCaptureText, FieldsOfFourAndCrLfAfterEvery28th) {
    // Around the line's end: none, part of one, one, one and a bit, two.
    for (uint32_t count : {0u, 1u, 27u, 28u, 29u, 55u, 56u, 57u, 3u * 28u + 5u}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> values(count);
        std::string want;
        for (uint32_t i = 0; i < count; ++i) {
            values[i] = static_cast<uint8_t>(i * 53 + 7);
            char field[8];
            std::snprintf(field, sizeof field, "%3u ", static_cast<unsigned>(values[i]));
            want += field;
            if ((i + 1) % kValuesPerLineForTest == 0) want += "\r\n";
        }
        EXPECT_EQ(acquisition::FormatCaptureText(values.data(), count), want);
        EXPECT_EQ(acquisition::CaptureTextSize(count), want.size());
    }
}

TEST(ParseCaptureText, WholeLinesReadLikeThePlainWay) {
    std::vector<uint8_t> values(3 * kValuesPerLineForTest + 9);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i * 37 + 5);
    const std::string lines = acquisition::FormatCaptureText(values.data(), uint32_t(values.size()));
    // Where field f of line l begins (a line: 28 fields and CR LF).
    const auto At = [](size_t l, size_t f) { return l * (4 * kValuesPerLineForTest + 2) + 4 * f; };
    const struct {
        const char* what;
        size_t at;         // where in the text of three lines and a bit
        std::string put;   // replaces as many bytes
        uint32_t limit;
    } cases[] = {
        {"as written", 0, "", 1000},
        {"a letter in the first field", At(0, 0) + 1, "x", 1000},
        {"a letter in the last field of a line", At(0, 27) + 2, "x", 1000},
        {"leading zeros", At(1, 0), "007 ", 1000},
        {"a digit where a field's space is", At(1, 1) + 3, "7", 1000},  // two fields make one number
        {"two numbers in one field", At(1, 2), "1 2 ", 1000},
        {"a space where the last digit is", At(1, 5), "12  ", 1000},
        {"a field above 255", At(2, 0), "999 ", 1000},
        {"a tab between fields", At(2, 3) + 3, "\t", 1000},
        {"LF only", At(0, 28), "\n ", 1000},
        {"CR then a digit", At(1, 28), "\r7", 1000},
        {"a byte from 0x80 up", At(2, 9) + 1, "\x80", 1000},
        {"a 0xFF byte", At(0, 2), "\xFF", 1000},
        {"a slash and a colon", At(0, 10), "/:", 1000},
        {"limit inside the first four fields", 0, "", 3},
        {"limit two fields into the second line", 0, "", 30},
        {"limit in the middle of the second line", 0, "", 40},
        {"limit at a line's end", 0, "", 56},
        {"limit one field short of the text", 0, "", uint32_t(values.size() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = lines;
        text.replace(c.at, c.put.size(), c.put);
        const std::vector<uint8_t> want = PlainParse(text, c.limit);
        // The text ends inside its last field ("255" without its space) or
        // with the whole of it.
        for (size_t end : {text.size(), text.size() - 1, text.size() - 2}) {
            const std::string t = text.substr(0, end);
            const std::vector<uint8_t> plain = PlainParse(t, c.limit);
            std::vector<uint8_t> out(values.size() + 8, 0xEE);
            const uint32_t n = acquisition::ParseCaptureText(t.data(), t.size(), out.data(), c.limit);
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), plain) << "end " << end;
            // Fed in two pieces, the first ending anywhere.
            for (size_t cut = 0; cut <= t.size(); ++cut) {
                std::vector<uint8_t> parts(values.size() + 8, 0xEE);
                acquisition::CaptureParser p(parts.data(), c.limit);
                p.Feed(t.data(), cut);
                if (!p.Done()) p.Feed(t.data() + cut, t.size() - cut);
                p.Finish();
                ASSERT_EQ(std::vector<uint8_t>(parts.begin(), parts.begin() + p.Stored()), plain)
                    << "end " << end << ", cut at " << cut;
            }
        }
        if (c.put.empty() && c.limit >= values.size()) {
            EXPECT_EQ(want, values);
        }
    }
}

TEST(ParseCaptureText, HugeNumbersAreTakenModulo256) {
    // 99999999999999999999 mod 256: 10^20 - 1 mod 256 = 0 - 1 mod 256 = 255.
    const char text[] = "99999999999999999999 4294967552";
    uint8_t out[2] = {};
    ASSERT_EQ(acquisition::ParseCaptureText(text, sizeof text - 1, out, 2), 2u);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);  // 2^32 + 256
}

TEST_F(CaptureFileTest, ReadStopsAtTheCountTheRoomAndTheFile) {
    WriteFile("cap.txt", "1 2 3 4 5 6 7 8");
    const struct {
        uint32_t tmpValues, room;
        uint32_t want;
    } cases[] = {{8, 20, 8}, {5, 20, 5}, {8, 3, 3}, {30, 40, 8}};
    for (const auto& c : cases) {
        Capture k({}, "cap.txt");
        std::vector<uint8_t> load(c.room);
        k.d.captureFile.loadBuffer = load.data();
        k.d.captureFile.loadBufferSize = c.room;
        k.d.captureFile.tmpFileValues = c.tmpValues;
        EXPECT_EQ(acquisition::ReadCaptureFile(&k.d.captureFile), c.want);
        EXPECT_EQ(k.d.captureFile.loadedValues, c.want);
        for (uint32_t i = 0; i < c.want; ++i) EXPECT_EQ(load[i], i + 1);
    }
}

// A file longer than one read of the file (the reads' pieces end inside
// fields), whole or cut inside its last field, and then whole again: each
// load gives the values of the file as it is, the last number complete at
// the file's end.
TEST_F(CaptureFileTest, LongFileReadInPiecesAndCutInItsLastField) {
    std::vector<uint8_t> values(1280 * kValuesPerLineForTest);  // whole lines, 145,920 bytes of text
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i * 131 + i / 7);
    values.back() = 123;
    const std::string whole = acquisition::FormatCaptureText(values.data(), uint32_t(values.size()));
    ASSERT_GT(whole.size(), 128u * 1024u);
    Capture k({}, "cap.txt");
    std::vector<uint8_t> load(values.size() + 10);
    k.d.captureFile.loadBuffer = load.data();
    k.d.captureFile.loadBufferSize = uint32_t(load.size());
    k.d.captureFile.tmpFileValues = uint32_t(values.size());
    const struct {
        size_t cut;  // bytes taken from the end: "123 \r\n" -> "123 ", "123", "12", "1", ""
        uint8_t last;
        size_t count;
    } cases[] = {{0, 123, values.size()}, {2, 123, values.size()}, {3, 123, values.size()},
                 {4, 12, values.size()},  {5, 1, values.size()},   {6, values[values.size() - 2], values.size() - 1},
                 {0, 123, values.size()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        WriteFile("cap.txt", whole.substr(0, whole.size() - c.cut));
        ASSERT_EQ(acquisition::ReadCaptureFile(&k.d.captureFile), c.count);
        EXPECT_TRUE(std::equal(values.begin(), values.begin() + (c.count - 1), load.begin()));
        EXPECT_EQ(load[c.count - 1], c.last);
    }
}

TEST_F(CaptureFileTest, MissingFileChangesNothing) {
    Capture k({}, "absent.txt");
    std::vector<uint8_t> load(8);
    k.d.captureFile.loadBuffer = load.data();
    k.d.captureFile.loadBufferSize = 8;
    k.d.captureFile.tmpFileValues = 5;
    k.d.captureFile.loadedValues = 4;
    EXPECT_EQ(acquisition::ReadCaptureFile(&k.d.captureFile), 0u);
    EXPECT_EQ(k.d.captureFile.loadedValues, 4u);
    k.d.captureFile.tmpFileName[0] = '\0';
    EXPECT_EQ(acquisition::ReadCaptureFile(&k.d.captureFile), 0u);
    EXPECT_EQ(acquisition::AppendCaptureFile(&k.d.captureFile, k.d.capture, true), acquisition::AppendOutcome::kNotOpened);
}

// Names that cannot be used are refused before anything is written or
// read: a missing folder, and names that are no regular files (a FIFO
// would block the open, /dev/zero would never end). With restart, nothing
// is truncated either.
TEST_F(CaptureFileTest, UnusableNamesFailWithoutCounting) {
    std::vector<std::string> names = {"missing/cap.txt"};
#ifndef _WIN32
    names.push_back("/dev/full");
#endif
    for (const testfiles::Irregular& f : testfiles::IrregularFiles(".")) names.push_back(f.path);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_LT(name.size(), sizeof(device::CaptureFileState::tmpFileName));  // not cut to another name
        for (bool restart : {false, true}) {
            Capture c({1, 2, 3}, name.c_str());
            c.d.captureFile.tmpFileValues = 9;
            c.d.captureFile.loadedValues = 4;
            EXPECT_EQ(acquisition::AppendCaptureFile(&c.d.captureFile, c.d.capture, restart), acquisition::AppendOutcome::kNotOpened);
            EXPECT_EQ(c.d.captureFile.tmpFileValues, restart ? 0u : 9u);
            std::vector<uint8_t> load(16, 0xEE);
            c.d.captureFile.tmpFileValues = 9;
            c.d.captureFile.loadBuffer = load.data();
            c.d.captureFile.loadBufferSize = 16;
            c.d.captureFile.loadedValues = 4;
            EXPECT_EQ(acquisition::ReadCaptureFile(&c.d.captureFile), 0u);
            EXPECT_EQ(c.d.captureFile.loadedValues, 4u);  // not read: nothing changes
        }
    }
}

// ---- SaveNyxComm and the name methods, through the handlers ----

class SaveTest : public AcqTest {
protected:
    // A capture of `values` as if read by ReadNyxFrame (already decoded).
    void SetCapture(const std::vector<uint8_t>& values) {
        Connect();
        std::copy(values.begin(), values.end(), D()->capture.captureBuffer);
        D()->capture.capturedBytes = uint32_t(values.size());
        D()->capture.captureDecoded = 1;
    }
    int32_t Save(const std::string& name, nyx::HostCode* code) {
        nyx::Value r = Call(acquisition::SaveNyxComm, {host.Str(name)}, code);
        const int32_t n = host.KindOf(r) == testhost::Host::Kind::kInt ? host.AsInt(r) : -1;
        host.Release(r);
        return n;
    }
};

TEST_F(SaveTest, BlockOf255IsFortyTwoFullLinesAndAShortOne) {
    SetCapture(std::vector<uint8_t>(896, 255));
    nyx::HostCode code = 1;
    EXPECT_EQ(Save("saved.txt", &code), 42 * 85 + 57);
    EXPECT_EQ(code, nyx::kOk);
    std::string line;
    for (int i = 0; i < 21; ++i) line += "255 ";
    line += "\n";
    std::string want;
    for (int i = 0; i < 42; ++i) want += line;
    for (int i = 0; i < 14; ++i) want += "255 ";
    want += "\n";
    EXPECT_EQ(ReadFile("saved.txt"), want);
    EXPECT_EQ(x->fileStream, nullptr);
    EXPECT_EQ(host.ServiceRefs(), 4);  // the instance's own services; the stream was released
}

TEST_F(SaveTest, ShortValuesFillLinesTo82Characters) {
    SetCapture(std::vector<uint8_t>(100, 7));  // "7 " each: 41 values make 82 characters
    nyx::HostCode code = 1;
    EXPECT_EQ(Save("saved.txt", &code), 2 * 83 + 18 * 2 + 1);
    std::string want;
    for (int l = 0; l < 2; ++l) {
        for (int i = 0; i < 41; ++i) want += "7 ";
        want += "\n";
    }
    for (int i = 0; i < 18; ++i) want += "7 ";
    want += "\n";
    EXPECT_EQ(ReadFile("saved.txt"), want);
}

TEST_F(SaveTest, EncodedCaptureIsDecodedFirst) {
    SetCapture(frames::Wire({1, 2, 3}));
    D()->capture.captureDecoded = 0;
    nyx::HostCode code = 1;
    EXPECT_EQ(Save("saved.txt", &code), 7);
    EXPECT_EQ(ReadFile("saved.txt"), "1 2 3 \n");
    EXPECT_EQ(D()->capture.captureDecoded, 1);
}

TEST_F(SaveTest, NothingCapturedCreatesNothing) {
    Connect();
    nyx::HostCode code = 1;
    EXPECT_EQ(Save("saved.txt", &code), 0);
    EXPECT_EQ(code, nyx::kOk);
    EXPECT_FALSE(std::filesystem::exists("saved.txt"));
}

TEST_F(SaveTest, EmptyNameSavesToTheEditionsDefault) {
    SetCapture({9});
    SetTmpFile("other.txt");  // the default does not follow the capture file name
    WriteFile(device::edition::kDefaultTmpFile, "old contents that are longer");
    nyx::HostCode code = 1;
    EXPECT_EQ(Save("", &code), 3);
    EXPECT_EQ(ReadFile(device::edition::kDefaultTmpFile), "9 \n");
}

TEST_F(SaveTest, HostFileErrorsFailTheCall) {
    SetCapture({1, 2});
    nyx::HostCode code = 0;
    Save("missing/saved.txt", &code);
    EXPECT_EQ(code, nyx::kErrPathNotFound);
    EXPECT_EQ(x->fileStream, nullptr);
    for (const char* op : {"SetPath", "GetStream", "Create", "Open", "Write"}) {
        SCOPED_TRACE(op);
        testhost::Host* h = &host;
        h->FailFileOp(op, nyx::kErrFileIo);
        code = 0;
        Save("saved.txt", &code);
        EXPECT_EQ(code, nyx::kErrFileIo);
        EXPECT_EQ(x->fileStream, nullptr);
        EXPECT_EQ(host.ServiceRefs(), 4);
        h->FailFileOp(op, nyx::kOk);
    }
}

TEST_F(SaveTest, LongNamesAreCut) {
    Connect();
    const size_t keep = device::edition::kTmpFileNameSize - 1;  // 255 (first edition 31)
    const std::string name = std::string(300, 'n');
    EXPECT_EQ(CallInt(acquisition::SetNyxTmpFile, {host.Str(name)}), 1);
    nyx::Value r = Call(acquisition::GetNyxTmpFile, {});
    EXPECT_EQ(host.AsString(r), name.substr(0, keep));
    host.Release(r);
    // A capture file of that name: created (or refused by the file system)
    // without harm.
    Send(frames::Concat(frames::SyncPreamble(), frames::WireFrames(130)));
    EXPECT_EQ(Record(1, 1), 1);

    // SaveNyxComm reads its name into the same size.
    SetCapture({5, 6});
    nyx::HostCode code = 1;
    const int32_t n = Save(std::string(300, 's'), &code);
#ifdef _WIN32
    // Windows limits a whole path to 260 characters: the host's error
    // comes back instead of a count.
    if (code != nyx::kOk) {
        EXPECT_NE(n, 5);
        return;
    }
#endif
    EXPECT_EQ(code, nyx::kOk);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(ReadFile(std::string(keep, 's')), "5 6 \n");
}

TEST_F(SaveTest, TmpFileNameMethods) {
    nyx::Value r = Call(acquisition::GetNyxTmpFile, {});
    EXPECT_EQ(host.AsString(r), "");  // before any connection
    host.Release(r);
    Connect();
    EXPECT_EQ(CallInt(acquisition::SetNyxTmpFile, {host.Str("")}), 0);
    r = Call(acquisition::GetNyxTmpFile, {});
    EXPECT_EQ(host.AsString(r), "capture.txt");
    host.Release(r);
    ASSERT_EQ(CallInt(serial::OpenNyxConnection, {host.Str("COM1"), host.Int(4096)}), 1);
    r = Call(acquisition::GetNyxTmpFile, {});
    EXPECT_EQ(host.AsString(r), device::edition::kDefaultTmpFile);
    host.Release(r);
}

}  // namespace
