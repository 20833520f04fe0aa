// The exporter library: the strict capture-file reader, the signals of an
// export, the option parsers, the CSV writer and the temporary-name rule
// (natively and under Wine), and the EDF header fields EDFlib is given
// (native builds; the readers nobody here wrote are in roundtrip.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture_data.h"
#include "channels.h"
#include "export.h"

#ifdef NYX_TEST_EDFLIB
#include <edflib.h>
#endif

namespace {

using nyxexport::CaptureData;
using nyxexport::CaptureStatus;

// The plug-in's own layout: "%3u " fields, CR LF after every 28th value.
std::string CaptureText(const std::vector<int>& values, const char* eol = "\r\n") {
    std::string s;
    char field[8];
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(field, sizeof field, "%3d ", values[i]);
        s += field;
        if ((i + 1) % 28 == 0) s += eol;
    }
    return s;
}

// n frames; frame k: EEG k%250+1, EMG 2, EKG 3, RESP 4, RESIST 10+k%200,
// status bit 7 set in odd frames, terminator 0.
std::vector<int> Frames(int n) {
    std::vector<int> v;
    for (int k = 0; k < n; ++k) {
        const int f[7] = {k % 250 + 1, 2, 3, 4, 10 + k % 200, (k % 2) ? 0x81 : 0x01, 0};
        v.insert(v.end(), f, f + 7);
    }
    return v;
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

bool Exists(const std::string& path) {
    std::ifstream f(path);
    return static_cast<bool>(f);
}

// Files a writer left under a temporary name ("<output>.part-...").
int TemporaryFiles() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename().string().find(".part-") != std::string::npos) ++n;
    return n;
}

TEST(ParseCapture, ReadsTheWholeFramesOfEitherLineEnd) {
    const std::vector<int> v = Frames(9);  // 63 values: two full lines and a part
    for (const char* eol : {"\r\n", "\n"}) {
        CaptureData c;
        std::string error;
        ASSERT_EQ(nyxexport::ParseCapture(CaptureText(v, eol), &c, &error), CaptureStatus::kOk) << error;
        EXPECT_EQ(c.frames, 9u);
        EXPECT_EQ(c.trailing, 0u);
        ASSERT_EQ(c.values.size(), v.size());
        for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(c.values[i], v[i]) << i;
    }
    // Any whitespace separates values; an append on the same line reads on.
    CaptureData c;
    std::string error;
    EXPECT_EQ(nyxexport::ParseCapture("1\t2 3\n4  5\r\n6 0 ", &c, &error), CaptureStatus::kOk);
    EXPECT_EQ(c.frames, 1u);
}

TEST(ParseCapture, RefusesWhatIsNoCaptureFile) {
    struct Case {
        std::string text;
        CaptureStatus want;
        const char* inMessage;
    } cases[] = {
        {"", CaptureStatus::kNotCapture, "no values"},
        {" \r\n \n", CaptureStatus::kNotCapture, "no values"},
        {"1 2 3 4 5 6 0 hello", CaptureStatus::kNotCapture, "\"hello\" on line 1"},
        {"1 2 3 4 5 6 0\r\n1 2 3 256 5 6 0", CaptureStatus::kNotCapture, "\"256\" on line 2"},
        {"1 2 3 4 5 6 0 0001 2 3 4 5 6 0", CaptureStatus::kNotCapture, "\"0001\""},
        {"1 2 3 4 5 6 0 -1 2 3 4 5 6 0", CaptureStatus::kNotCapture, "\"-1\""},
        {"1 2 3 4 5 6 0 1 2 3 4 5 6 7", CaptureStatus::kNotCapture, "frame 2 ends in 7"},
        {"1,2,3,4,5,6,0", CaptureStatus::kNotCapture, "is not a value"},
        {"1 2 3 4 5 6 0 1 2 3", CaptureStatus::kPartialFrame, "3 of 7 values after frame 1"},
        {"1 2 3", CaptureStatus::kPartialFrame, "after frame 0"},
    };
    for (const Case& k : cases) {
        CaptureData c;
        std::string error;
        EXPECT_EQ(nyxexport::ParseCapture(k.text, &c, &error), k.want) << k.text;
        EXPECT_NE(error.find(k.inMessage), std::string::npos) << k.text << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        if (k.want == CaptureStatus::kPartialFrame) {
            EXPECT_EQ(c.values.size(), c.frames * 7) << "the whole frames are kept";
        } else {
            EXPECT_TRUE(c.values.empty());
        }
    }
}

TEST(BuildSignals, OneSignalPerChannelWithTheResistanceQuantitiesAtTheirRate) {
    CaptureData c;
    std::string error;
    ASSERT_EQ(nyxexport::ParseCapture(CaptureText(Frames(256)), &c, &error), CaptureStatus::kOk);
    const std::vector<nyxexport::Signal> s = nyxexport::BuildSignals(c);
    const char* labels[] = {"EEG", "EMG", "EKG", "RESP", "RESIST 50", "RESIST 51", "STATUS"};
    // EDF+ "TYPE name": the types MNE's inference knows; STATUS bare, as
    // MNE's stimulus channel; each within EDF's 16 characters.
    const char* edfLabels[] = {"EEG EEG", "EMG EMG", "ECG EKG", "RESP RESP", "BIO RESIST 50", "BIO RESIST 51",
                               "STATUS"};
    const int rates[] = {128, 128, 128, 128, 64, 64, 128};
    ASSERT_EQ(s.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(s[i].label, labels[i]);
        EXPECT_EQ(s[i].edfLabel, edfLabels[i]);
        EXPECT_LE(s[i].source.size(), 80u) << "the EDF transducer field";
        EXPECT_EQ(s[i].perSecond, rates[i]) << labels[i];
        EXPECT_FALSE(s[i].held) << labels[i];
        EXPECT_EQ(s[i].samples.size(), 256u * static_cast<size_t>(rates[i]) / 128) << labels[i];
    }
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(s[0].samples[k], k % 250 + 1);
        EXPECT_EQ(s[6].samples[k], 0x01) << "status bits 0..6 only: bit 7 alternates with the quantity";
    }
    for (int j = 0; j < 128; ++j) {
        EXPECT_EQ(s[4].samples[j], 10 + (2 * j) % 200) << "50: the even frames";
        EXPECT_EQ(s[5].samples[j], 10 + (2 * j + 1) % 200) << "51: the odd frames";
    }
    EXPECT_EQ(s[4].firstFrame, 0);
    EXPECT_EQ(s[5].firstFrame, 1);
}

TEST(BuildSignals, IrregularQuantitiesAreHeldAt128Hz) {
    // Frames 0..5 carry 50, 51, 51, 50, 51, 51: no fixed step for either.
    const int status[] = {0x01, 0x81, 0x81, 0x01, 0x81, 0x81};
    std::vector<int> v;
    for (int k = 0; k < 6; ++k) {
        const int f[7] = {1, 1, 1, 1, 20 + k, status[k], 0};
        v.insert(v.end(), f, f + 7);
    }
    CaptureData c;
    std::string error;
    ASSERT_EQ(nyxexport::ParseCapture(CaptureText(v), &c, &error), CaptureStatus::kOk);
    const std::vector<nyxexport::Signal> s = nyxexport::BuildSignals(c);
    EXPECT_TRUE(s[4].held);
    EXPECT_TRUE(s[5].held);
    EXPECT_EQ(s[4].perSecond, 128);
    EXPECT_EQ(s[4].samples, (std::vector<int>{20, 20, 20, 23, 23, 23}));
    EXPECT_EQ(s[5].samples, (std::vector<int>{21, 21, 22, 22, 24, 25}));

    // A quantity never sent is 0 throughout.
    std::vector<int> only50;
    for (int k = 0; k < 4; ++k) {
        const int f[7] = {1, 1, 1, 1, 9, 0x01, 0};
        only50.insert(only50.end(), f, f + 7);
    }
    ASSERT_EQ(nyxexport::ParseCapture(CaptureText(only50), &c, &error), CaptureStatus::kOk);
    const std::vector<nyxexport::Signal> t = nyxexport::BuildSignals(c);
    EXPECT_EQ(t[4].perSecond, 128) << "every frame carries 50";
    EXPECT_EQ(t[4].samples, (std::vector<int>{9, 9, 9, 9}));
    EXPECT_EQ(t[5].samples, (std::vector<int>{0, 0, 0, 0}));
}

TEST(Options, ScalesAndStartTimes) {
    nyxexport::Scale s;
    std::string error;
    ASSERT_TRUE(nyxexport::ParseScale("EEG=-500:500:uV", &s, &error)) << error;
    EXPECT_EQ(s.label, "EEG");
    EXPECT_EQ(s.lo, -500.0);
    EXPECT_EQ(s.hi, 500.0);
    EXPECT_EQ(s.unit, "uV");
    ASSERT_TRUE(nyxexport::ParseScale("RESIST 50=0:1e3", &s, &error));
    EXPECT_EQ(s.unit, "counts");
    for (const char* bad : {"EEG", "EEG=", "=0:1", "EEG=1:1", "EEG=a:b", "EEG=0:1:", "EEG=0:1:toolongunit",
                            "EEG=0:1:2:3", "EEG=0:inf"}) {
        EXPECT_FALSE(nyxexport::ParseScale(bad, &s, &error)) << bad;
    }
    nyxexport::DateTime d;
    ASSERT_TRUE(nyxexport::ParseDateTime("2024-02-29 13:05:09", &d, &error));
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20240229);
    EXPECT_EQ(d.hour * 10000 + d.minute * 100 + d.second, 130509);
    EXPECT_TRUE(nyxexport::ParseDateTime("1985-01-01T00:00:00", &d, &error));
    for (const char* bad : {"", "2024-02-29", "1984-12-31 23:59:59", "2085-01-01 00:00:00", "2024-13-01 00:00:00",
                            "2024-01-01 24:00:00", "2024-01-01 00:00:00x", "2024-01-01_00:00:00"}) {
        EXPECT_FALSE(nyxexport::ParseDateTime(bad, &d, &error)) << bad;
    }
}

class ExportFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
        prefix_ = std::string(t->name()) + "_";
        std::remove(Path("out.csv").c_str());
        std::remove(Path("out.edf").c_str());
    }
    std::string Path(const std::string& name) const { return prefix_ + name; }
    std::string prefix_;
};

TEST_F(ExportFiles, CsvHoldsEveryValueWithBlanksWhereAQuantityIsNotSent) {
    WriteAll(Path("cap.txt"), CaptureText(Frames(3)));
    const nyxexport::Result r = nyxexport::ExportCSV(Path("cap.txt"), Path("out.csv"), nyxexport::Options());
    ASSERT_EQ(r.status, nyxexport::Status::kOk) << r.message;
    EXPECT_EQ(r.framesWritten, 3u);
    EXPECT_EQ(ReadAll(Path("out.csv")),
              "time,EEG,EMG,EKG,RESP,RESIST 50,RESIST 51,STATUS\n"
              "0.0000000,1,2,3,4,10,,1\n"
              "0.0078125,2,2,3,4,,11,129\n"
              "0.0156250,3,2,3,4,12,,1\n");

    // A scale turns counts into physical values: 0 -> lo, 255 -> hi.
    nyxexport::Options o;
    nyxexport::Scale s;
    std::string error;
    ASSERT_TRUE(nyxexport::ParseScale("eeg=0:510:uV", &s, &error));
    o.scales.push_back(s);
    ASSERT_EQ(nyxexport::ExportCSV(Path("cap.txt"), Path("out.csv"), o).status, nyxexport::Status::kOk);
    const std::string text = ReadAll(Path("out.csv"));
    EXPECT_NE(text.find("\n0.0078125,4,2,3,4,,11,129\n"), std::string::npos) << text;

    ASSERT_TRUE(nyxexport::ParseScale("ECG=0:1", &s, &error));
    o.scales = {s};
    const nyxexport::Result bad = nyxexport::ExportCSV(Path("cap.txt"), Path("out.csv"), o);
    EXPECT_EQ(bad.status, nyxexport::Status::kBadOption);
    EXPECT_NE(bad.message.find("ECG"), std::string::npos);
}

TEST_F(ExportFiles, FailuresLeaveNothingUnderTheOutputName) {
    WriteAll(Path("notcap.txt"), "Subject: hello\n");
    WriteAll(Path("partial.txt"), CaptureText(Frames(5)) + "  9   9 ");
    WriteAll(Path("good.txt"), CaptureText(Frames(5)));
    struct Case {
        std::string in, out;
        nyxexport::Status want;
        const char* inMessage;
        bool written;
    } cases[] = {
        {Path("missing.txt"), Path("out.csv"), nyxexport::Status::kUnreadable, "cannot read", false},
        {".", Path("out.csv"), nyxexport::Status::kUnreadable, "not a regular file", false},
        {Path("notcap.txt"), Path("out.csv"), nyxexport::Status::kNotCapture, "not a capture file", false},
        {Path("good.txt"), Path("no-such-folder/out.csv"), nyxexport::Status::kCannotWrite, "cannot write", false},
        {Path("partial.txt"), Path("out.csv"), nyxexport::Status::kPartialFrame, "5 whole frames written", true},
    };
    for (const Case& c : cases) {
        std::remove(c.out.c_str());
        const nyxexport::Result r = nyxexport::ExportCSV(c.in, c.out, nyxexport::Options());
        EXPECT_EQ(r.status, c.want) << c.in;
        EXPECT_NE(r.message.find(c.inMessage), std::string::npos) << c.in << ": " << r.message;
        EXPECT_EQ(r.message.find('\n'), std::string::npos);
        EXPECT_EQ(Exists(c.out), c.written) << c.in;
        EXPECT_EQ(r.framesWritten, c.written ? 5u : 0u) << c.in;
        EXPECT_EQ(TemporaryFiles(), 0) << c.in;
    }
    // An existing output is replaced whole, and only on success.
    WriteAll(Path("out.csv"), "old");
    EXPECT_EQ(nyxexport::ExportCSV(Path("notcap.txt"), Path("out.csv"), nyxexport::Options()).status,
              nyxexport::Status::kNotCapture);
    EXPECT_EQ(ReadAll(Path("out.csv")), "old");
    EXPECT_EQ(nyxexport::ExportCSV(Path("good.txt"), Path("out.csv"), nyxexport::Options()).status,
              nyxexport::Status::kOk);
    EXPECT_EQ(ReadAll(Path("out.csv")).compare(0, 5, "time,"), 0);
}

#ifdef NYX_TEST_EDFLIB
TEST_F(ExportFiles, EdfHeaderAsGiven) {
    WriteAll(Path("cap.txt"), CaptureText(Frames(200)));  // one record and a part
    nyxexport::Options o;
    std::string error;
    ASSERT_TRUE(nyxexport::ParseDateTime("2026-03-04 05:06:07", &o.start, &error));
    o.haveStart = true;
    o.patientName = "Jane Roe";
    o.patientCode = "P-17";
    o.technician = "tech";
    nyxexport::Scale s;
    ASSERT_TRUE(nyxexport::ParseScale("EEG=-100:100:uV", &s, &error));
    o.scales.push_back(s);
    const nyxexport::Result r = nyxexport::ExportEDF(Path("cap.txt"), Path("out.edf"), o);
    ASSERT_EQ(r.status, nyxexport::Status::kOk) << r.message;
    EXPECT_EQ(r.framesWritten, 200u);

    edf_hdr_struct hdr {};
    ASSERT_EQ(edfopen_file_readonly(Path("out.edf").c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0);
    EXPECT_EQ(hdr.filetype, EDFLIB_FILETYPE_EDFPLUS);
    EXPECT_EQ(hdr.edfsignals, 7);
    EXPECT_EQ(hdr.datarecord_duration, EDFLIB_TIME_DIMENSION);
    EXPECT_EQ(hdr.datarecords_in_file, 2);
    EXPECT_EQ(hdr.startdate_year * 10000 + hdr.startdate_month * 100 + hdr.startdate_day, 20260304);
    EXPECT_EQ(hdr.starttime_hour * 10000 + hdr.starttime_minute * 100 + hdr.starttime_second, 50607);
    EXPECT_STREQ(hdr.patient_name, "Jane Roe");
    EXPECT_STREQ(hdr.patientcode, "P-17");
    EXPECT_STREQ(hdr.technician, "tech");
    const int rates[] = {128, 128, 128, 128, 64, 64, 128};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(hdr.signalparam[i].smp_in_datarecord, rates[i]) << i;
        EXPECT_EQ(hdr.signalparam[i].dig_min, 0) << i;
        EXPECT_EQ(hdr.signalparam[i].dig_max, 255) << i;
    }
    EXPECT_STREQ(hdr.signalparam[0].physdimension, "uV      ");
    EXPECT_EQ(hdr.signalparam[0].phys_min, -100.0);
    EXPECT_STREQ(hdr.signalparam[1].physdimension, "counts  ");
    EXPECT_EQ(hdr.signalparam[1].phys_max, 255.0);
    // The status bits (constant 1 here) at the start; the padded second
    // record is marked where the recording ends.
    ASSERT_EQ(hdr.annotations_in_file, 2);
    edf_annotation_struct a {};
    ASSERT_EQ(edf_get_annotation(hdr.handle, 0, &a), 0);
    EXPECT_STREQ(a.annotation, "status 1");
    EXPECT_EQ(a.onset, 0);
    ASSERT_EQ(edf_get_annotation(hdr.handle, 1, &a), 0);
    EXPECT_STREQ(a.annotation, "recording ends");
    EXPECT_EQ(a.onset, 200LL * EDFLIB_TIME_DIMENSION / 128);
    edfclose_file(hdr.handle);
}
#else
TEST_F(ExportFiles, EdfIsRefusedWithoutEdflib) {
    WriteAll(Path("cap.txt"), CaptureText(Frames(3)));
    const nyxexport::Result r = nyxexport::ExportEDF(Path("cap.txt"), Path("out.edf"), nyxexport::Options());
    EXPECT_EQ(r.status, nyxexport::Status::kNoEdfWriter);
    EXPECT_FALSE(Exists(Path("out.edf")));
}
#endif

}  // namespace
