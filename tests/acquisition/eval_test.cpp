// Channel evaluation: GetNyxEvaluation over frames read and over the
// capture file, EvaluateNyxList, the time and frequency axes.
#include "acq_fixture.h"
#include "acquisition/capture_file.h"
#include "frames.h"

namespace {

using frames::kBytes;

class EvalTest : public AcqTest {
protected:
    void SetUp() override {
        AcqTest::SetUp();
        Connect();
    }
    std::vector<int32_t> Eval(int32_t ch) { return CallInts(acquisition::GetNyxEvaluation, {host.Int(ch)}); }
    // Channel j of frames first .. first + n - 1.
    static std::vector<int32_t> Channel(int j, uint32_t n, uint32_t first = 0) {
        std::vector<int32_t> out;
        for (uint32_t k = first; k < first + n; ++k) out.push_back(int32_t(frames::Value(k, j)));
        return out;
    }
    static std::string Message(const char* name, size_t count) {
        if (device::edition::kFirst) return "";  // the first edition prints nothing
        return std::string("Eval Chanel: ") + name + " - Count: " + std::to_string(count) + "\n";
    }
};

TEST_F(EvalTest, ChannelsOfFramesRead) {
    const uint32_t n = 5;
    Send(frames::Concat(frames::SyncPreamble(), frames::WireFrames(n)));
    ASSERT_EQ(CallInts(acquisition::ReadNyxFrame, {host.Int(n)}).size(), n * kBytes);
    D()->capture.statusWords[0] = -4;
    D()->capture.statusWords[3] = 70000;
    D()->capture.statusBytes[1] = 0x81;
    // The first edition's split keeps the last status byte with bit 7 set
    // (frame 3's); nothing else writes statusBytes.
    const int32_t status0 = device::edition::kFirst ? int32_t(frames::Value(3, 5)) : 0;
    const struct {
        int32_t ch;
        std::vector<int32_t> want;
        const char* name;
    } cases[] = {
        {0, AsInts(frames::Decoded(n)), "All"},
        {1, Channel(0, n), "EEG"},
        {2, Channel(1, n), "EMG"},
        {3, Channel(2, n), "EKG"},
        {4, Channel(3, n), "RESP"},
        {50, Channel(4, n / 2), "RESIST"},  // first half of array 4
        {51, Channel(5, n / 2), "RESIST"},  // first half of array 5 (status)
        {6, {-4, 0, 0, 70000}, nullptr},
        {7, {0, 0x81}, nullptr},
        {5, {}, nullptr}, {8, {}, nullptr}, {49, {}, nullptr}, {52, {}, nullptr}, {-1, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ch);
        std::vector<int32_t> want = c.want;
        if (c.ch == 7) want[0] = status0;
        EXPECT_EQ(Eval(c.ch), want);
        EXPECT_EQ(host.TakeMessages(), c.name ? Message(c.name, c.want.size()) : "");
    }
    EXPECT_EQ(D()->capture.sampleCount, int32_t(n));
    EXPECT_EQ(D()->capture.liveFrames, 1);
}

TEST_F(EvalTest, NothingToEvaluate) {
    EXPECT_TRUE(Eval(1).empty());  // no frames, no capture file
    EXPECT_EQ(host.TakeMessages(), "");
    Send(frames::SyncPreamble());
    D()->capture.synchronized = 1;
    CallInts(acquisition::ReadNyxFrame, {host.Int(2)});  // reads nothing
    EXPECT_TRUE(Eval(0).empty());
    EXPECT_TRUE(Eval(1).empty());
}

TEST_F(EvalTest, RecordingsAreEvaluatedFromTheCaptureFile) {
    Send(frames::Concat(frames::SyncPreamble(), frames::WireFrames(3 * 128 + 10)));
    ASSERT_EQ(Record(1, 1), 1);
    host.TakeMessages();
    EXPECT_EQ(Eval(1), Channel(0, 128));
    EXPECT_EQ(host.TakeMessages(), Message("EEG", 128));
    EXPECT_EQ(D()->captureFile.loadedValues, 128 * kBytes);
    // A second recording appended after that load is evaluated too: the
    // load buffer grows with the file.
    ASSERT_EQ(Record(1, 0), 1);
    EXPECT_EQ(Eval(2), Channel(1, 256));
    EXPECT_EQ(Eval(0), AsInts(frames::Decoded(256)));
    EXPECT_EQ(D()->capture.capturedBytes, 256 * kBytes);
    // A load through RecordNyxSample, then one more recording.
    CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)});
    ASSERT_EQ(Record(1, 0), 1);
    EXPECT_EQ(Eval(4), Channel(3, 384));
    EXPECT_EQ(Eval(50), Channel(4, 192));
}

TEST_F(EvalTest, LoadedDataBeyondTheArraysAndSixteenBits) {
    // A capture file of 70000 frames (more than 65535, and far more than
    // the arrays hold), written as recordings would have written it.
    const uint32_t n = 70000;
    const std::vector<uint8_t> d = frames::Decoded(n);
    WriteFile("capture.txt", acquisition::FormatCaptureText(d.data(), uint32_t(d.size())));
    D()->captureFile.tmpFileValues = uint32_t(d.size());
    const std::vector<int32_t> eeg = Eval(1);
    ASSERT_EQ(eeg.size(), n);
    EXPECT_EQ(eeg, Channel(0, n));
    EXPECT_EQ(Eval(51), Channel(5, n / 2));
    EXPECT_GE(D()->capture.channelEntries, n);
    EXPECT_GE(D()->capture.captureBufferSize, n * kBytes);
    EXPECT_EQ(D()->capture.frameCount, 0xFFFF);  // saturated
    EXPECT_EQ(Eval(0).size(), n * kBytes);
}

TEST_F(EvalTest, TrailingPartialFrameIsNotSplit) {
    const std::vector<uint8_t> d = frames::Decoded(4);
    WriteFile("capture.txt", acquisition::FormatCaptureText(d.data(), 3 * kBytes + 4));
    D()->captureFile.tmpFileValues = 3 * kBytes + 4;
    EXPECT_EQ(Eval(1), Channel(0, 3));
    EXPECT_EQ(Eval(0).size(), 3 * kBytes + 4);
}

TEST_F(EvalTest, HandEditedCaptureFileLoadsWhatIsThere) {
    WriteFile("capture.txt", "1 2 3 4 5 6 0 300 8 9 10 11 12 0 word 1 2");
    D()->captureFile.tmpFileValues = 100;
    EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}),
              (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 0, 44, 8, 9, 10, 11, 12, 0}));
    EXPECT_EQ(host.TakeMessages(), "\nLoadBuffer Length: 14");
}

TEST_F(EvalTest, EvaluateNyxListTable) {
    // Frames as a script holds them: status alternating bit 7 clear / set.
    const uint32_t n = 6;
    const std::vector<uint8_t> d = frames::Decoded(n);
    std::vector<testhost::Item> items(d.begin(), d.end());
    const auto list = [&](size_t count) {
        return host.List(std::vector<testhost::Item>(items.begin(), items.begin() + count));
    };
    std::vector<int32_t> even, odd;  // sample 4 of frames 0, 2, 4 / 1, 3, 5
    for (uint32_t k = 0; k < n; ++k) (k % 2 ? odd : even).push_back(int32_t(frames::Value(k, 4)));
    const size_t statusAt = acquisition::frame::kStatusOffset + 1;  // items needed for one frame
    const struct {
        size_t items;
        int32_t ch;
        std::vector<int32_t> want;
    } cases[] = {
        {d.size(), 1, Channel(0, n)},
        {d.size(), 3, Channel(2, n)},
        {d.size(), 4, Channel(3, n)},
        {d.size(), 50, even},
        {d.size(), 51, odd},
        {kBytes + statusAt, 1, Channel(0, 2)},      // the second frame's status is present
        {kBytes + statusAt - 1, 1, Channel(0, 1)},  // it is not
        {statusAt - 1, 2, {}},
        {d.size(), 0, {}}, {d.size(), -2, {}}, {d.size(), 5, {}}, {d.size(), 6, {}}, {d.size(), 7, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, ch " + std::to_string(c.ch));
        EXPECT_EQ(CallInts(acquisition::EvaluateNyxList, {list(c.items), host.Int(c.ch)}), c.want);
    }
    EXPECT_EQ(host.TakeMessages(), "");
}

TEST_F(EvalTest, EvaluateNyxListTakesItemsModulo256) {
    std::vector<testhost::Item> items(2 * kBytes, 1);
    items[0] = 300;
    items[kBytes] = -1;
    const std::vector<int32_t> got = CallInts(acquisition::EvaluateNyxList, {host.List(items), host.Int(1)});
    if (device::edition::kFirst) {
        // Sample 0 is items 2 and 3 (high byte first).
        items[1] = 300;
        items[2] = -1;
        EXPECT_EQ(CallInts(acquisition::EvaluateNyxList, {host.List(items), host.Int(1)}),
                  (std::vector<int32_t>{44 * 256 + 255, 257}));
    } else {
        EXPECT_EQ(got, (std::vector<int32_t>{44, 255}));
    }
}

TEST_F(EvalTest, TimeAndFrequencyAxes) {
    D()->capture.sampleCount = 5;
    EXPECT_EQ(CallFloats(acquisition::GetTimeValues, {}), (std::vector<double>{0.0078125, 0.015625}));
    const struct {
        int32_t samples, num;
        std::vector<double> want;
    } cases[] = {
        {128, 0, {0.0078125, 1.0}}, {128, 256, {0.0078125, 0.5}}, {0, 0, {}}, {0, 64, {0.0078125, 2.0}},
    };
    for (const auto& c : cases) {
        D()->capture.sampleCount = c.samples;
        EXPECT_EQ(CallFloats(acquisition::GetNyxUnits, {host.Int(c.num)}), c.want) << c.samples << " " << c.num;
    }
    D()->capture.sampleCount = 0;
    EXPECT_TRUE(CallFloats(acquisition::GetTimeValues, {}).empty());
}

#if NYX_EDITION == 1
TEST_F(EvalTest, FirstEditionSamplesAreSixteenBits) {
    // High bytes of 0 must not cut the frame short.
    uint32_t v[6] = {0x0002, 0x0100, 0x07FE, 0x0000, 0x0344, 0x80};
    Send(frames::Concat(frames::SyncPreamble(), frames::Wire(frames::Frame(v))));
    ASSERT_EQ(CallInts(acquisition::ReadNyxFrame, {host.Int(1)}).size(), kBytes);
    EXPECT_EQ(Eval(1), std::vector<int32_t>{0x0002});
    EXPECT_EQ(Eval(2), std::vector<int32_t>{0x0100});
    EXPECT_EQ(Eval(3), std::vector<int32_t>{0x07FE});
    EXPECT_EQ(Eval(4), std::vector<int32_t>{0});
    EXPECT_EQ(Eval(7)[0], 0x80);  // status with bit 7 set is kept
}
#endif

}  // namespace
