// RecordNyxSample: every failure path with its messages and state, the
// capacity cut, continuity across recordings, and the load mode.
#include <algorithm>

#include "acq_fixture.h"
#include "acquisition/capture_file.h"
#include "frames.h"
#include "support/irregular_files.h"

namespace {

using frames::kBytes;
constexpr uint32_t kBlock = 128 * kBytes;
constexpr const char* kLow = device::edition::kFirst ? "\nLow buffer -> Waiting..." : "Low buffer -> Waiting...";
constexpr const char* kSyncError =
    device::edition::kFirst ? "\nSync. ERROR! Trying to recover... " : "Sync. ERROR! Trying to recover... ";
constexpr uint32_t kMaxBlocks = device::edition::kFirst ? 18 : 45;

class RecordTest : public AcqTest {
protected:
    void SetUp() override {
        AcqTest::SetUp();
        Connect();
    }
    // A synchronised port with `frames` frames queued, the first numbered `first`.
    void Stream(uint32_t frames, uint32_t first = 0) {
        Send(frames::Concat(frames::SyncPreamble(), frames::WireFrames(frames, first)));
    }
    // The capture file's values.
    std::vector<int32_t> FileValues() {
        std::string text = ReadFile(Path("capture.txt"));
        std::vector<int32_t> out;
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n')) ++i;
            if (i >= text.size()) break;
            out.push_back(std::stoi(text.substr(i)));
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        }
        return out;
    }
};

TEST_F(RecordTest, OneBlockWithEnoughQueued) {
    Stream(200);
    EXPECT_EQ(Record(1, 1), 1);
    EXPECT_EQ(host.TakeMessages(), "");
    EXPECT_EQ(D()->capture.capturedBytes, kBlock);
    EXPECT_EQ(D()->capture.captureTarget, kBlock);
    EXPECT_EQ(D()->capture.frameCount, 128);
    EXPECT_EQ(D()->capture.sampleCount, 128);
    EXPECT_EQ(D()->capture.channelsSplit, 1);
    EXPECT_EQ(D()->capture.liveFrames, 0);
    EXPECT_EQ(D()->captureFile.tmpFileValues, kBlock);
    for (int j = 0; j < 6; ++j)
        for (uint32_t k : {0u, 1u, 127u})
            EXPECT_EQ(D()->capture.channelData[j][k], frames::Value(k, j)) << j << " " << k;
    EXPECT_EQ(FileValues(), AsInts(frames::Decoded(128)));
    EXPECT_EQ(platform::fake::Queued("COM1"), 72 * kBytes);  // the rest stays queued
}

TEST_F(RecordTest, WaitsForTheRequestPlusMarginWhileTheDeviceSends) {
    Send(frames::SyncPreamble());
    platform::fake::Stream("COM1", platform::fake::Now(), frames::WireFrames(600), kBytes, 7.8125);
    EXPECT_EQ(Record(2, 1), 2);
    EXPECT_EQ(host.TakeMessages(), std::string(kLow) + "ok.\n");
    EXPECT_EQ(FileValues(), AsInts(frames::Decoded(256)));
}

TEST_F(RecordTest, SilentDeviceTimesOut) {
    D()->capture.synchronized = 1;
    Send(std::vector<uint8_t>(100, 0x01));
    const uint32_t t0 = platform::fake::Now();
    EXPECT_EQ(Record(1, 1), 0);
    EXPECT_GT(platform::fake::Now() - t0, 5000u);
    EXPECT_LE(platform::fake::Now() - t0, 5002u);
    EXPECT_EQ(host.TakeMessages(), std::string(kLow) + "ERROR.\n");
    EXPECT_EQ(D()->capture.frameCount, 0);
    EXPECT_EQ(D()->capture.captureTarget, 0u);
    EXPECT_EQ(D()->capture.capturedBytes, 0u);
    EXPECT_EQ(platform::fake::Queued("COM1"), 100u);  // nothing was read
}

TEST_F(RecordTest, ReadErrorResetsTheFileCountersOnlyOnRestart) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        Stream(400);
        ASSERT_EQ(Record(1, 1), 1);
        host.TakeMessages();
        platform::fake::FailCall(platform::fake::Fail::ReadFile, platform::port::kErrorGenFailure);
        EXPECT_EQ(Record(1, flag), 0);
        EXPECT_EQ(host.TakeMessages(), "");
        EXPECT_EQ(D()->capture.capturedBytes, 0u);
        EXPECT_EQ(D()->captureFile.tmpFileValues, flag == 1 ? 0u : kBlock);
        Connect();
    }
}

// Bytes that make a recording misaligned: the port stands at a frame start
// (synchronized), but the block starts three bytes into a frame.
std::vector<uint8_t> ShiftedBlock() {
    std::vector<uint8_t> w = frames::WireFrames(130);
    return std::vector<uint8_t>(w.begin() + 3, w.begin() + 3 + kBlock);
}

TEST_F(RecordTest, MisalignedAndResynchronisedIsDroppedWithResultZero) {
    Stream(128);
    ASSERT_EQ(Record(1, 1), 1);
    const std::string before = ReadFile(Path("capture.txt"));
    for (int32_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        D()->capture.synchronized = 1;
        Send(frames::Concat(ShiftedBlock(), frames::Concat(frames::SyncPreamble(), frames::WireFrames(200, 500))));
        const int beeps = platform::fake::Beeps();
        EXPECT_EQ(Record(1, flag), 0);
        EXPECT_EQ(host.TakeMessages(), std::string(kSyncError) + "ok.\n");
        EXPECT_EQ(platform::fake::Beeps(), beeps + 1);
        EXPECT_EQ(D()->capture.synchronized, 1);
        // Neither appended nor left as data.
        EXPECT_EQ(ReadFile(Path("capture.txt")), before);
        EXPECT_EQ(D()->capture.capturedBytes, 0u);
        EXPECT_EQ(D()->capture.sampleCount, 0);
        EXPECT_EQ(D()->capture.channelsSplit, 0);
        // A restart that could not be made still starts a new count: the
        // next recordings are the measurement.
        EXPECT_EQ(D()->captureFile.tmpFileValues, flag == 1 ? 0u : kBlock);
        // The port now stands at a frame start: the next recording is aligned.
        EXPECT_EQ(Record(1, 0), 1);
        EXPECT_EQ(host.TakeMessages(), "");
        EXPECT_EQ(FileValues().size(), 2 * kBlock);
        const std::vector<int32_t> load = CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)});
        const std::vector<uint8_t> first = frames::Decoded(128, 0);
        const std::vector<uint8_t> next = frames::Decoded(128, 500);
        EXPECT_EQ(load, AsInts(flag == 1 ? next : frames::Concat(first, next)));
        host.TakeMessages();
        // Back to one aligned block in the file for the second round.
        Connect();
        Stream(128);
        ASSERT_EQ(Record(1, 1), 1);
    }
}

// Damage anywhere in a block, not only in its first two frames: the block
// is dropped (result 0, not appended, the channel arrays cleared), the port
// resynchronises, and the next recording is a whole block of the stream.
TEST_F(RecordTest, MisframedBlocksAreDroppedWhereverTheDamageIs) {
    enum Damage { kDrop, kInsert, kTerminator };
    const struct {
        const char* name;
        Damage damage;
        uint32_t frame;  // in the damaged block
    } cases[] = {
        {"byte lost in frame 0", kDrop, 0},    {"byte lost in frame 2", kDrop, 2},
        {"byte lost in frame 64", kDrop, 64},  {"byte lost in the last frame", kDrop, 127},
        {"byte added in frame 40", kInsert, 40}, {"byte added in the last frame", kInsert, 127},
        {"terminator of frame 99", kTerminator, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        // Block 0 good, block 1 damaged, then good frames again.
        const std::vector<uint8_t> good = frames::Decoded(128, 0);
        std::vector<uint8_t> damaged = frames::Decoded(128, 128);
        const size_t at = c.frame * kBytes + 2;
        if (c.damage == kDrop) damaged.erase(damaged.begin() + static_cast<long>(at));
        if (c.damage == kInsert) damaged.insert(damaged.begin() + static_cast<long>(at), 0x5A);
        if (c.damage == kTerminator) damaged[c.frame * kBytes + kBytes - 1] = 0x21;
        const std::vector<uint8_t> after = frames::Decoded(300, 256);
        Send(frames::Concat(frames::SyncPreamble(), frames::Wire(frames::Concat(frames::Concat(good, damaged), after))));
        ASSERT_EQ(Record(1, 1), 1);
        const std::string before = ReadFile(Path("capture.txt"));
        const int beeps = platform::fake::Beeps();
        EXPECT_EQ(Record(1, 0), 0);
        EXPECT_EQ(host.TakeMessages(), std::string(kSyncError) + "ok.\n");
        EXPECT_EQ(platform::fake::Beeps(), beeps + 1);
        EXPECT_EQ(ReadFile(Path("capture.txt")), before);
        EXPECT_EQ(D()->captureFile.tmpFileValues, kBlock);
        EXPECT_EQ(D()->capture.sampleCount, 0);
        EXPECT_EQ(D()->capture.channelsSplit, 0);
        for (int j = 0; j < 6; ++j)
            for (uint32_t k : {0u, 64u, 127u}) EXPECT_EQ(D()->capture.channelData[j][k], 0u) << j << " " << k;
        // Resynchronised: the next recording is a whole block of the frames
        // after the damage, on their frame grid.
        EXPECT_EQ(Record(1, 0), 1);
        const std::vector<int32_t> load = CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)});
        host.TakeMessages();
        ASSERT_EQ(load.size(), 2 * kBlock);
        EXPECT_EQ(std::vector<int32_t>(load.begin(), load.begin() + kBlock), AsInts(good));
        const std::vector<int32_t> later = AsInts(after);
        const std::vector<int32_t> second(load.begin() + kBlock, load.end());
        const auto found = std::search(later.begin(), later.end(), second.begin(), second.end());
        ASSERT_NE(found, later.end());
        EXPECT_EQ((found - later.begin()) % kBytes, 0);
    }
}

TEST_F(RecordTest, MisalignedAndNotResynchronisedResetsEverything) {
    Stream(128);
    ASSERT_EQ(Record(1, 1), 1);  // something in the file already; nothing left queued
    const std::string before = ReadFile(Path("capture.txt"));
    D()->capture.synchronized = 1;
    Send(ShiftedBlock());
    const int beeps = platform::fake::Beeps();
    EXPECT_EQ(Record(1, 0), 0);
    EXPECT_EQ(host.TakeMessages(), std::string(kSyncError) + "ERROR!\n");
    EXPECT_EQ(platform::fake::Beeps(), beeps + 1);
    EXPECT_EQ(ReadFile(Path("capture.txt")), before);
    EXPECT_EQ(D()->capture.captureDecoded, 0);
    EXPECT_EQ(D()->capture.channelsSplit, 0);
    EXPECT_EQ(D()->capture.frameCount, 0);
    EXPECT_EQ(D()->capture.captureTarget, 0u);
    EXPECT_EQ(D()->capture.capturedBytes, 0u);
    EXPECT_EQ(D()->capture.sampleCount, 0);
    EXPECT_EQ(D()->captureFile.tmpFileValues, 0u);
    EXPECT_EQ(D()->captureFile.loadedValues, 0u);
    EXPECT_EQ(D()->capture.synchronized, 0);
}

TEST_F(RecordTest, FramesWithoutSignalCountAsMisaligned) {
    // Frame ends in place, but every data byte of the first frames is 0.
    std::vector<uint8_t> d = frames::Decoded(200);
    for (uint32_t i = 0; i < 4 * kBytes; ++i)
        if (i % kBytes != kBytes - 1 && (!device::edition::kFirst || i % kBytes != 0)) d[i] = 0;
    D()->capture.synchronized = 1;
    Send(frames::Wire(d));
    EXPECT_EQ(Record(1, 1), 0);
    EXPECT_EQ(host.TakeMessages().rfind(kSyncError, 0), 0u);
}

TEST_F(RecordTest, ZeroDataBytesAreKept) {
    // One channel at 0 in one frame (not in the first frames): a zero byte
    // does not cut its frame short.
    std::vector<uint8_t> d = frames::Decoded(200);
    const uint32_t k = 10;
    d[k * kBytes + 1] = 0;  // EMG, or the high byte of the EEG sample
    Send(frames::Concat(frames::SyncPreamble(), frames::Wire(d)));
    ASSERT_EQ(Record(1, 1), 1);
    const int zeroed = device::edition::kFirst ? 0 : 1;
    EXPECT_EQ(D()->capture.channelData[zeroed][k], device::edition::kFirst ? frames::Value(k, 0) & 0xFF : 0);
    for (int j = 0; j < 6; ++j) {
        if (j == zeroed) continue;
        EXPECT_EQ(D()->capture.channelData[j][k], frames::Value(k, j)) << j;
    }
}

TEST_F(RecordTest, UnwritableCaptureFileKeepsTheRecordingInMemory) {
    // A missing folder, and names that are no regular files (a folder, a
    // device, a FIFO that would block the open): refused at once.
    std::vector<std::string> cases = {Path("missing/capture.txt")};
#ifndef _WIN32
    cases.push_back("/dev/full");
#endif
    for (const testfiles::Irregular& f : testfiles::IrregularFiles(".")) cases.push_back(f.path);
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        ASSERT_LT(name.size(), sizeof(device::CaptureFileState::tmpFileName));  // not cut to another name
        Connect();
        SetTmpFile(name);
        Stream(200);
        EXPECT_EQ(Record(1, 1), 1);
        EXPECT_EQ(host.TakeMessages(), "");
        EXPECT_EQ(D()->captureFile.tmpFileValues, 0u);
        // Nothing to claim either: no companion lock file beside it.
        EXPECT_FALSE(std::filesystem::exists(name + ".lock"));
        EXPECT_EQ(D()->capture.capturedBytes, kBlock);
        EXPECT_EQ(D()->capture.sampleCount, 128);
        EXPECT_EQ(D()->capture.channelData[0][5], frames::Value(5, 0));
        EXPECT_TRUE(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}).empty());
    }
}

TEST_F(RecordTest, RequestsAreCutToWholeBlocksAtTheCapacity) {
    const struct {
        int32_t asked;
        int32_t got;
    } cases[] = {{int32_t(kMaxBlocks), int32_t(kMaxBlocks)}, {int32_t(kMaxBlocks) + 1, int32_t(kMaxBlocks)},
                 {600, int32_t(kMaxBlocks)}, {0x7FFFFFFF, int32_t(kMaxBlocks)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        Connect();
        const uint32_t frames = (kMaxBlocks + 3) * 128;
        Stream(frames);
        EXPECT_EQ(Record(c.asked, 1), c.got);
        EXPECT_EQ(D()->capture.capturedBytes, uint32_t(c.got) * kBlock);
        EXPECT_EQ(D()->capture.frameCount, uint32_t(c.got) * 128);
        EXPECT_EQ(D()->capture.sampleCount, c.got * 128);
        EXPECT_EQ(D()->captureFile.tmpFileValues, uint32_t(c.got) * kBlock);
        // The next recording goes on with the frame after the cut.
        EXPECT_EQ(Record(1, 1), 1);
        EXPECT_EQ(D()->capture.channelData[0][0], frames::Value(uint32_t(c.got) * 128, 0));
    }
}

TEST_F(RecordTest, ConsecutiveRecordingsAreContiguous) {
    Stream(10 * 128 + 50);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Record(1, i == 0 ? 1 : 0), 1) << i;
    EXPECT_EQ(FileValues(), AsInts(frames::Decoded(10 * 128)));
    EXPECT_EQ(D()->captureFile.tmpFileValues, 10 * kBlock);
}

TEST_F(RecordTest, RestartKeepsOnlyTheLastRecording) {
    Stream(3 * 128 + 50);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Record(1, 1), 1);
    EXPECT_EQ(FileValues(), AsInts(frames::Decoded(128, 256)));
    EXPECT_EQ(D()->captureFile.tmpFileValues, kBlock);
}

TEST_F(RecordTest, LoadModeReturnsTheFile) {
    EXPECT_TRUE(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}).empty());
    EXPECT_EQ(host.TakeMessages(), "");
    Stream(300);
    ASSERT_EQ(Record(1, 1), 1);
    ASSERT_EQ(Record(1, 0), 1);
    host.TakeMessages();
    for (int32_t mode : {0, -1}) {
        EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(mode), host.Int(0)}), AsInts(frames::Decoded(256)));
        EXPECT_EQ(host.TakeMessages(), "\nLoadBuffer Length: " + std::to_string(2 * kBlock));
        EXPECT_EQ(D()->captureFile.loadedValues, 2 * kBlock);
        EXPECT_GE(D()->captureFile.loadBufferSize, 2 * kBlock + 10);
    }
    // The load mode leaves the capture alone.
    EXPECT_EQ(D()->capture.capturedBytes, kBlock);
    EXPECT_EQ(D()->capture.channelData[0][0], frames::Value(128, 0));
}

// The load buffer is kept for a load whose count it holds, up to twice its
// size; the values are the new stretch's either way.
TEST_F(RecordTest, LoadsAfterRestartsReturnTheNewStretchInAKeptOrNewBuffer) {
    const struct {
        int blocks;  // recorded after a restart, then loaded
        bool kept;   // the load buffer of the load before serves
    } steps[] = {{2, false}, {2, true}, {1, true}, {3, false}, {1, false}};
    Stream(10 * 128 + 50);
    uint32_t frame = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.blocks) + " blocks");
        for (int b = 0; b < step.blocks; ++b) ASSERT_EQ(Record(1, b == 0 ? 1 : 0), 1);
        host.TakeMessages();
        const uint8_t* before = D()->captureFile.loadBuffer;
        const uint32_t n = static_cast<uint32_t>(step.blocks) * 128;
        EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}), AsInts(frames::Decoded(n, frame)));
        host.TakeMessages();
        EXPECT_EQ(D()->captureFile.loadBuffer == before, step.kept);
        frame += n;
    }
}

TEST_F(RecordTest, LoadOfAnUnreadableFileIsEmpty) {
    Stream(200);
    ASSERT_EQ(Record(1, 1), 1);
    std::filesystem::remove(Path("capture.txt"));
    host.TakeMessages();
    EXPECT_TRUE(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}).empty());
    EXPECT_EQ(host.TakeMessages(), "");
}

// ---- The counted stretch of the capture file ----

// A load returns the values counted since the last reset, never what the
// file held before: a file left by an earlier connection, or recordings
// from before a failed recovery reset the count.
TEST_F(RecordTest, LoadReturnsOnlyTheValuesSinceTheCountWasReset) {
    const struct {
        const char* name;
        const char* leftover;  // the file's text before this connection
    } cases[] = {
        {"no file", nullptr},
        {"an earlier block, ending inside a line", "  9   9   9   9   9 "},
        {"an earlier text ending with CR LF", "  9   9 \r\n"},
        {"an earlier text ending without a space", "  9   9   9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path("capture.txt"));
        if (c.leftover) WriteFile(Path("capture.txt"), c.leftover);
        Connect();  // a new connection: the count starts at 0
        Stream(400);
        ASSERT_EQ(Record(1, 0), 1);
        ASSERT_EQ(Record(1, 0), 1);
        host.TakeMessages();
        EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}), AsInts(frames::Decoded(256)));
        EXPECT_EQ(host.TakeMessages(), "\nLoadBuffer Length: " + std::to_string(2 * kBlock));
        // The earlier text is still in the file, in front of the stretch.
        if (c.leftover) {
            EXPECT_EQ(ReadFile(Path("capture.txt")).rfind(c.leftover, 0), 0u);
        }
    }
    // A misaligned recording whose recovery failed resets the count: the
    // load after it holds only the recordings that followed.
    Connect();
    Stream(128);
    ASSERT_EQ(Record(1, 1), 1);
    D()->capture.synchronized = 1;
    Send(ShiftedBlock());
    EXPECT_EQ(Record(1, 0), 0);
    EXPECT_EQ(D()->captureFile.tmpFileValues, 0u);
    platform::fake::Advance(20000);
    Stream(200, 600);
    ASSERT_EQ(Record(1, 0), 1);
    host.TakeMessages();
    EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}), AsInts(frames::Decoded(128, 600)));
}

// SetNyxTmpFile to another file in the middle of a count: what that file
// held before is no part of the measurement; a load gives the values
// appended to it since (the ones in the first file stay there).
TEST_F(RecordTest, AnotherCaptureFileCountsOnlyWhatIsAppendedToIt) {
    WriteFile("other.txt", "  9   9   9 \r\n");
    Stream(300);
    ASSERT_EQ(Record(1, 1), 1);
    SetTmpFile("other.txt");
    ASSERT_EQ(Record(1, 0), 1);
    host.TakeMessages();
    EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}), AsInts(frames::Decoded(128, 128)));
    EXPECT_EQ(ReadFile("other.txt").rfind("  9   9   9 \r\n", 0), 0u);
    // Naming the same file again changes nothing.
    SetTmpFile("other.txt");
    host.TakeMessages();
    EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}), AsInts(frames::Decoded(128, 128)));
}

// Loads after every recording read only what was appended since the last
// load (the total read stays near the file's size instead of growing with
// the square of the recordings), and return the same values as a full read.
TEST_F(RecordTest, ReloadsGoOnWhereTheLastLoadStopped) {
    constexpr int kRecordings = 12;
    Stream(kRecordings * 128);
    uint64_t fileSize = 0;
    const uint64_t read0 = platform::fake::FileBytesRead();
    for (int i = 0; i < kRecordings; ++i) {
        ASSERT_EQ(Record(1, i == 0 ? 1 : 0), 1) << i;
        host.TakeMessages();
        const uint32_t n = static_cast<uint32_t>(i + 1) * 128;
        EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}), AsInts(frames::Decoded(n))) << i;
        // GetNyxEvaluation reads the same stretch and needs nothing more.
        EXPECT_EQ(CallInts(acquisition::GetNyxEvaluation, {host.Int(1)}).size(), n) << i;
        host.TakeMessages();
        fileSize = std::filesystem::file_size(Path("capture.txt"));
    }
    // Each load that goes on reads the field before its resume point once
    // more, to check that the file there is still what it read.
    EXPECT_LE(platform::fake::FileBytesRead() - read0, fileSize + 64 + kRecordings * 4);
    // A restart starts over: the next load reads the new stretch only.
    ASSERT_EQ(platform::fake::Queued("COM1"), 0u);
    Send(frames::WireFrames(200, 3000));  // the port stands at a frame start
    ASSERT_EQ(Record(1, 1), 1);
    host.TakeMessages();
    EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}), AsInts(frames::Decoded(128, 3000)));
}

// A disk that fills in the middle of an append: the file is cut back to
// its earlier length (no partial field that would fuse with the next
// append), the recording answers 0 and counts nothing; once there is room
// again, recordings are appended and load correctly. A restart that does
// not fit leaves the earlier file byte for byte (it starts a new count all
// the same: the recordings after it are the new measurement).
TEST_F(RecordTest, FailedAppendIsTakenBackAndLaterRecordingsAreRight) {
    const std::string blockText = acquisition::FormatCaptureText(frames::Decoded(128).data(), kBlock);
    const struct {
        int32_t flag;
        int64_t room;  // bytes the disk still takes
    } cases[] = {{0, 0}, {0, 1}, {0, 3}, {0, 2000}, {0, int64_t(blockText.size()) - 1}, {1, 0}, {1, 1500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + " " + std::to_string(c.room));
        Connect();
        Stream(3 * 128 + 50);
        ASSERT_EQ(Record(1, 1), 1);
        const std::string before = ReadFile(Path("capture.txt"));
        platform::fake::LimitFileSpace(c.room);
        EXPECT_EQ(Record(1, c.flag), 0);
        EXPECT_EQ(host.TakeMessages(), "");
        platform::fake::LimitFileSpace(-1);
        EXPECT_EQ(ReadFile(Path("capture.txt")), before);
        EXPECT_EQ(D()->captureFile.tmpFileValues, c.flag == 1 ? 0u : kBlock);
        ASSERT_EQ(Record(1, 0), 1);
        const std::vector<uint8_t> third = frames::Decoded(128, 256);
        EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}),
                  AsInts(c.flag == 1 ? third : frames::Concat(frames::Decoded(128), third)));
        host.TakeMessages();
    }
}

// SaveNyxComm with an empty name saves to the default capture file name
// whatever SetNyxTmpFile set: with the default name it replaces the capture
// file (its recordings) by the saved layout of the last capture, and a
// load then reads those values from the file's start.
TEST_F(RecordTest, SaveWithAnEmptyNameOverwritesTheDefaultCaptureFile) {
    SetTmpFile(device::edition::kDefaultTmpFile);
    Stream(400);
    ASSERT_EQ(Record(1, 1), 1);
    ASSERT_EQ(Record(1, 0), 1);
    host.TakeMessages();
    EXPECT_GT(CallInt(acquisition::SaveNyxComm, {host.Str("")}), 0);
    const std::string saved = ReadFile(device::edition::kDefaultTmpFile);
    EXPECT_EQ(saved.find("\r\n"), std::string::npos);  // the saved layout: LF lines, no fields
    EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}), AsInts(frames::Decoded(128, 128)));
    // Recording goes on after the saved values.
    host.TakeMessages();
    ASSERT_EQ(Record(1, 0), 1);
    host.TakeMessages();
    EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}),
              AsInts(frames::Concat(frames::Decoded(128, 128), frames::Decoded(128, 256))));
}

// A capture file that cannot be read (an I/O error) loads as an empty list
// without throwing; the next load reads it whole again.
TEST_F(RecordTest, ReadErrorOfTheCaptureFileLoadsNothing) {
    Stream(300);
    ASSERT_EQ(Record(1, 1), 1);
    ASSERT_EQ(Record(1, 0), 1);
    host.TakeMessages();
    platform::fake::FailFileReads(1);
    EXPECT_TRUE(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}).empty());
    EXPECT_EQ(host.TakeMessages(), "");
    EXPECT_EQ(D()->captureFile.loadedValues, 0u);
    platform::fake::FailFileReads(-1);
    EXPECT_TRUE(CallInts(acquisition::GetNyxEvaluation, {host.Int(1)}).empty());
    platform::fake::FailFileReads(0);
    host.TakeMessages();
    EXPECT_EQ(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}), AsInts(frames::Decoded(256)));
}

class NotConnectedTest : public AcqTest {};

TEST_F(NotConnectedTest, RefusesWithTheEditionsMessage) {
    const std::string msg = device::edition::kFirst ? "" : "Disconnected!\n";
    for (int opened : {0, 1}) {
        if (opened) {
            ASSERT_EQ(CallInt(serial::OpenNyxConnection, {host.Str("COM1"), host.Int(4096)}), 1);
        }
        EXPECT_TRUE(CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(1)}).empty());
        EXPECT_EQ(host.TakeMessages(), msg);
        EXPECT_EQ(Record(-1, 1), 0);  // an integer, not a list
        EXPECT_EQ(host.TakeMessages(), msg);
        EXPECT_EQ(Record(1, 1), 0);
        EXPECT_EQ(host.TakeMessages(), msg);
    }
}

}  // namespace
