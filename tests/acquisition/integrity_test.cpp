// Stream integrity at the edges: a recording or frame read across bytes the
// input queue lost to an overflow, frame reads that lose a byte anywhere,
// and (7-byte frames) data columns that are 0 in every frame. What a
// script is given is always a contiguous stretch of the frames the device
// sent, on their grid, or it is refused (0, or syncStatus 9).
#include <algorithm>

#include "acq_fixture.h"
#include "frames.h"

namespace {

using frames::kBytes;
constexpr uint32_t kBlock = 128 * kBytes;

// Frame k with its number in channels 0 and 1, so a stretch of the stream
// is found in exactly one place (frames::Value repeats every 500 frames,
// and a queue drops whole multiples of that as easily as any other count).
std::vector<uint8_t> Numbered(uint32_t k, const std::vector<int>& zeroColumns = {}) {
    uint32_t v[6];
    for (int j = 0; j < 6; ++j) v[j] = frames::Value(k, j);
    if (device::edition::kFirst) {
        v[0] = 2 * (1 + k % 500);
        v[1] = 2 * (1 + (k / 500) % 500);
    } else {
        v[0] = 1 + k % 251;
        v[1] = 1 + (k / 251) % 251;
    }
    for (int j : zeroColumns) v[j] = 0;
    return frames::Frame(v);
}

std::vector<uint8_t> NumberedRun(uint32_t count, const std::vector<int>& zeroColumns = {}) {
    std::vector<uint8_t> out;
    for (uint32_t k = 0; k < count; ++k) out = frames::Concat(out, Numbered(k, zeroColumns));
    return out;
}

// Where `got` lies in the decoded stream `all`, in frames; -1 when it is
// not a contiguous stretch of it that starts at a frame boundary.
int64_t FrameOf(const std::vector<uint8_t>& all, const std::vector<int32_t>& got) {
    if (got.empty() || got.size() % kBytes != 0) return -1;
    const std::vector<uint8_t> want(got.begin(), got.end());
    for (auto at = all.begin();; ++at) {
        at = std::search(at, all.end(), want.begin(), want.end());
        if (at == all.end()) return -1;
        if ((at - all.begin()) % kBytes == 0) return (at - all.begin()) / kBytes;
    }
}

class IntegrityTest : public AcqTest {
protected:
    int32_t CommError() { return CallInt(serial::GetCommError, {}); }
    std::vector<int32_t> Load() {
        std::vector<int32_t> v = CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)});
        host.TakeMessages();
        return v;
    }
    // The device streams `decoded` at its own rate (a frame every 7.8125 ms)
    // from now, after a preamble the synchroniser locks onto.
    void StreamFrames(const std::vector<uint8_t>& decoded) {
        platform::fake::Stream("COM1", platform::fake::Now(), frames::Concat(frames::SyncPreamble(), frames::Wire(decoded)), kBytes,
                     7.8125);
    }
    // Every block of the capture file is a stretch of `all` on its grid.
    void ExpectBlocksOf(const std::vector<uint8_t>& all, size_t blocks) {
        const std::vector<int32_t> load = Load();
        ASSERT_EQ(load.size(), blocks * kBlock);
        for (size_t b = 0; b < blocks; ++b)
            EXPECT_GE(FrameOf(all, std::vector<int32_t>(load.begin() + b * kBlock, load.begin() + (b + 1) * kBlock)), 0)
                << "block " << b;
    }
};

// The input queue overflows between two recordings (nobody reads for 10 s).
// Whatever its size, a whole number of frames or not, the recording whose
// read may span the dropped stretch answers 0 and is not appended; the
// script's GetCommError reports the overflow (5) once; the recordings that
// answer 1 afterwards are contiguous stretches of the stream. After a purge
// and a resynchronisation the next recording is good at once.
TEST_F(IntegrityTest, RecordingAcrossAnOverflowIsDroppedWhateverTheQueueSize) {
    const uint32_t sizes[] = {1000 * kBytes, 10 * kBlock + 5 * kBytes, 1000 * kBytes + 1, 10 * kBlock + 38};
    const std::vector<uint8_t> all = NumberedRun(12000);
    for (uint32_t size : sizes) {
        SCOPED_TRACE(size);
        Connect(static_cast<int32_t>(size));
        platform::fake::BoundQueue("COM1");
        StreamFrames(all);
        ASSERT_EQ(Record(1, 1), 1);
        host.TakeMessages();
        const std::string before = ReadFile(Path("capture.txt"));

        const uint64_t dropped = platform::fake::Dropped("COM1");
        platform::fake::Advance(20000);
        EXPECT_EQ(Record(1, 0), 0);
        EXPECT_GT(platform::fake::Dropped("COM1"), dropped);  // the case is what it claims
        EXPECT_EQ(host.TakeMessages(), "");
        EXPECT_EQ(ReadFile(Path("capture.txt")), before);
        EXPECT_EQ(D()->captureFile.tmpFileValues, kBlock);
        EXPECT_EQ(D()->capture.capturedBytes, 0u);
        EXPECT_EQ(D()->capture.sampleCount, 0);
        EXPECT_EQ(D()->capture.synchronized, 0);  // the next recording synchronises first
        EXPECT_EQ(CommError(), 5);
        EXPECT_EQ(CommError(), 0);

        // Recording on without a purge: refused while a read may still
        // reach the gap, then good again; every 1 is a stretch of the stream.
        int32_t got = 0;
        int tries = 0;
        while (got == 0 && tries++ < 20) got = Record(1, 0);
        EXPECT_EQ(got, 1) << "no good recording after " << tries;
        host.TakeMessages();
        ExpectBlocksOf(all, 2);

        // Overflow again; the documented recovery: purge, resynchronise,
        // record. The first recording after it is good.
        platform::fake::Advance(20000);
        EXPECT_EQ(CallInt(serial::PurgeNyxComm, {host.Int(2)}), 1);
        EXPECT_EQ(CallInt(acquisition::NyxSynchronize, {}), 1);
        EXPECT_EQ(Record(1, 0), 1);
        EXPECT_EQ(CommError(), 5);  // the overflow that the purge cut short, reported once
        EXPECT_EQ(CommError(), 0);
        ExpectBlocksOf(all, 3);
        platform::fake::Advance(200000);  // past the stream's end: the next Connect purges the rest
    }
}

// ReadNyxFrame on a queue that overflowed: reads of 600 frames, so the
// second one would take the last bytes from before the dropped stretch and
// the first ones after it. Each returns frames with no gap inside, or
// syncStatus 9 says they are not to be trusted.
TEST_F(IntegrityTest, FrameReadAcrossAnOverflowIsContiguousOrFlagged) {
    const std::vector<uint8_t> all = NumberedRun(12000);
    for (uint32_t size : {1000 * kBytes, 1000 * kBytes + 3}) {
        SCOPED_TRACE(size);
        Connect(static_cast<int32_t>(size));
        platform::fake::BoundQueue("COM1");
        StreamFrames(all);
        ASSERT_EQ(CallInt(acquisition::NyxSynchronize, {}), 1);
        platform::fake::Advance(20000);
        for (int read = 0; read < 3; ++read) {
            SCOPED_TRACE(read);
            const std::vector<int32_t> got = CallInts(acquisition::ReadNyxFrame, {host.Int(600)});
            if (D()->capture.syncStatus == 0) {
                EXPECT_GE(FrameOf(all, got), 0);
                EXPECT_EQ(D()->capture.synchronized, 1);
            } else {
                EXPECT_EQ(D()->capture.synchronized, 0);
            }
        }
        EXPECT_NE(CommError(), 0);  // the overflow, or the failed synchronisation
        platform::fake::Advance(200000);
    }
}

// A byte lost anywhere in the frames a ReadNyxFrame takes: no frame comes
// back off its grid under error 0. The read resynchronises within its
// attempts and returns 100 whole frames of the stream; the port is left
// at a frame start, so the next read goes on with the very next frame.
TEST_F(IntegrityTest, FrameReadWithALostByteResynchronises) {
    const struct {
        const char* name;
        std::vector<uint32_t> lost;  // byte offsets into the first 100 frames
    } cases[] = {
        {"frame 0, byte 2", {2}},
        {"frame 1, byte 0", {kBytes}},
        {"frame 50, byte 3", {50 * kBytes + 3}},
        {"terminator of frame 30", {30 * kBytes + kBytes - 1}},
        {"frame 99, byte 4", {99 * kBytes + 4}},
        {"frames 10 and 60", {10 * kBytes + 1, 60 * kBytes + 5}},
    };
    const std::vector<uint8_t> all = NumberedRun(3000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        std::vector<uint8_t> sent = all;
        for (auto it = c.lost.rbegin(); it != c.lost.rend(); ++it) sent.erase(sent.begin() + *it);
        StreamFrames(sent);
        ASSERT_EQ(CallInt(acquisition::NyxSynchronize, {}), 1);
        const std::vector<int32_t> first = CallInts(acquisition::ReadNyxFrame, {host.Int(100)});
        ASSERT_EQ(first.size(), 100 * kBytes);
        const int64_t at = FrameOf(all, first);
        EXPECT_GE(at, 0);
        EXPECT_EQ(CommError(), 0);
        EXPECT_EQ(D()->capture.synchronized, 1);
        const std::vector<int32_t> next = CallInts(acquisition::ReadNyxFrame, {host.Int(100)});
        ASSERT_EQ(next.size(), 100 * kBytes);
        EXPECT_EQ(FrameOf(all, next), at + 100);
        EXPECT_EQ(CommError(), 0);
        platform::fake::Advance(60000);  // past the stream's end: the next Connect purges the rest
    }
}

#if NYX_EDITION == 2
// Data columns that are 0 in every frame. A run of zero columns that ends
// at the terminator (a status byte of 0, RESIST and status 0) is read on
// the grid from wherever the stream is entered: the search arms at the last
// zero of the run. Any other column of zeros could be the terminator's:
// neither the search nor a recording nor a frame read takes such frames.
// (EEG 0 in every frame cannot be told from status 0: the byte streams are
// the same, and it is read as the latter.)
TEST_F(IntegrityTest, ZeroColumns) {
    const struct {
        const char* name;
        std::vector<int> zero;
        bool taken;
    } cases[] = {
        {"status", {5}, true},
        {"RESIST and status", {4, 5}, true},
        {"EMG", {1}, false},
        {"EKG and RESP", {2, 3}, false},
        {"EMG and status", {1, 5}, false},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> all = NumberedRun(20000, c.zero);
        for (uint32_t skip = 0; skip < kBytes; ++skip) {
            SCOPED_TRACE(std::string(c.name) + ", entered " + std::to_string(skip) + " bytes into a frame");
            Connect();
            platform::fake::Stream("COM1", platform::fake::Now(), frames::Wire(std::vector<uint8_t>(all.begin() + skip, all.end())),
                         kBytes, 7.8125);
            EXPECT_EQ(CallInt(acquisition::NyxSynchronize, {}), c.taken ? 1 : 0);
            EXPECT_EQ(Record(1, 1), c.taken ? 1 : 0);
            host.TakeMessages();
            const std::vector<int32_t> got = CallInts(acquisition::ReadNyxFrame, {host.Int(10)});
            if (c.taken) {
                ExpectBlocksOf(all, 1);
                EXPECT_GE(FrameOf(all, got), 0);
                EXPECT_EQ(CommError(), 0);
            } else {
                EXPECT_EQ(D()->captureFile.tmpFileValues, 0u);
                EXPECT_TRUE(Load().empty());
                EXPECT_EQ(D()->capture.syncStatus, 9);  // whatever came back is flagged
                EXPECT_EQ(CommError(), 9);
            }
            platform::fake::Advance(300000);  // past the stream's end
        }
    }
}
#endif

}  // namespace
