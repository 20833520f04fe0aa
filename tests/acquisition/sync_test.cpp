// Frame synchronisation and frame reading against the fake port and clock.
#include <algorithm>

#include "acq_fixture.h"
#include "acquisition/capture_ops.h"
#include "acquisition/frame_format.h"
#include "acquisition/frame_sync.h"
#include "frames.h"

namespace {

using frames::kBytes;

TEST(MirrorByte, ReversesTheBitOrder) {
    const struct {
        uint8_t in, out;
    } cases[] = {{0x00, 0x00}, {0x01, 0x80}, {0x0B, 0xD0}, {0xFF, 0xFF}, {0x0A, 0x50}, {0x0D, 0xB0}};
    for (const auto& c : cases) EXPECT_EQ(acquisition::frame::MirrorByte(c.in), c.out) << int(c.in);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(acquisition::frame::MirrorByte(acquisition::frame::MirrorByte(uint8_t(b))), b);
}

TEST(MirrorByte, MirrorBytesIsMirrorByteOfEachByte) {
    // Every length up to three words and a tail, from an odd start, around
    // bytes that must stay as they are.
    uint8_t source[40];
    for (int i = 0; i < 40; ++i) source[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t n = 0; n <= 27; ++n) {
        uint8_t got[40];
        std::copy(source, source + 40, got);
        acquisition::frame::MirrorBytes(got + 3, n);
        for (size_t i = 0; i < 40; ++i) {
            const bool inside = i >= 3 && i < 3 + n;
            EXPECT_EQ(got[i], inside ? acquisition::frame::MirrorByte(source[i]) : source[i]) << n << " " << i;
        }
    }
}

class SyncTest : public AcqTest {
protected:
    void SetUp() override {
        AcqTest::SetUp();
        Connect();
    }
    int32_t Synchronize() { return CallInt(acquisition::NyxSynchronize, {}); }
};

TEST_F(SyncTest, SilentOrZeroStreamFailsAfterTheLimit) {
    Send(std::vector<uint8_t>(4000, 0x00));
    const uint32_t t0 = platform::fake::Now();
    EXPECT_EQ(Synchronize(), 0);
    EXPECT_GT(platform::fake::Now() - t0, 5000u);
    EXPECT_LE(platform::fake::Now() - t0, 5002u);
    EXPECT_EQ(D()->capture.synchronized, 0);
    EXPECT_EQ(D()->capture.syncStatus, 9);
    EXPECT_GT(platform::fake::IdleWaits(), 4000u);  // the wait yields instead of spinning
}

TEST_F(SyncTest, ByteAfterTheLimitDoesNotCount) {
    // Nothing for 5001 ms, then a valid stream: the first byte is read only
    // after the limit, so the search has failed.
    Send(frames::Concat(frames::SyncPreamble(), frames::WireFrames(4)), platform::fake::Now() + 5001);
    EXPECT_EQ(Synchronize(), 0);
    EXPECT_EQ(D()->capture.syncStatus, 9);
}

#if NYX_EDITION == 2
TEST_F(SyncTest, FindsTheBoundaryOfTheDocumentedSequence) {
    Send({0x05, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00, 0xA1, 0xA2});
    EXPECT_EQ(Synchronize(), 1);
    EXPECT_EQ(D()->capture.synchronized, 1);
    EXPECT_EQ(D()->capture.syncStatus, 0);
    EXPECT_EQ(platform::fake::Queued("COM1"), 2u);  // nothing past the boundary was consumed
}

TEST_F(SyncTest, QueueRunningEmptyMidSearchWaitsForTheRest) {
    Send({0x05, 0x00, 0x11, 0x22});
    Send({0x33, 0x44, 0x55, 0x66, 0x00, 0xA1}, platform::fake::Now() + 100);
    const uint32_t t0 = platform::fake::Now();
    EXPECT_EQ(Synchronize(), 1);
    EXPECT_EQ(platform::fake::Now() - t0, 100u);  // it waited for the bytes, no longer
    EXPECT_EQ(D()->capture.syncStatus, 0);
    EXPECT_EQ(platform::fake::Queued("COM1"), 1u);
}

TEST_F(SyncTest, DeviceFallingSilentMidSearchFailsAfterTheLimit) {
    Send({0x05, 0x00, 0x11, 0x22});
    const uint32_t t0 = platform::fake::Now();
    EXPECT_EQ(Synchronize(), 0);
    EXPECT_GT(platform::fake::Now() - t0, 5000u);
    EXPECT_LE(platform::fake::Now() - t0, 5002u);
    EXPECT_EQ(D()->capture.synchronized, 0);
    EXPECT_EQ(D()->capture.syncStatus, 9);
}

TEST_F(SyncTest, NonzeroSeventhByteDisarmsWithoutRestartingThere) {
    // 00 then seven bytes whose last is nonzero; that byte is not a start.
    // The real boundary follows.
    Send({0x05, 0x00, 1, 2, 3, 4, 5, 6, 7, 0x09, 0x00, 1, 2, 3, 4, 5, 6, 0x00, 0xEE});
    EXPECT_EQ(Synchronize(), 1);
    EXPECT_EQ(platform::fake::Queued("COM1"), 1u);
}

TEST_F(SyncTest, AChannelAtZeroInConsecutiveFramesIsNotTakenForABoundary) {
    // EMG (byte 1) is 0 in two consecutive frames: 0 at byte 1 and 7 bytes
    // later could pass for a boundary, but the stretch between them holds
    // the real terminator followed by a nonzero byte, so the search goes on
    // to the first frame without a zero data byte and lands at frame 4.
    std::vector<uint8_t> d = frames::Decoded(6);
    d[1] = 0;
    d[8] = 0;
    std::vector<uint8_t> wire = frames::Concat({0x05}, frames::Wire(d));
    wire = frames::Concat(wire, frames::WireFrames(10, 6));
    Send(wire);
    EXPECT_EQ(Synchronize(), 1);
    EXPECT_EQ(platform::fake::Queued("COM1"), 12 * kBytes);
    const std::vector<int32_t> got = CallInts(acquisition::ReadNyxFrame, {host.Int(2)});
    EXPECT_EQ(got, AsInts(frames::Decoded(2, 4)));
    EXPECT_EQ(D()->capture.syncStatus, 0);
    EXPECT_EQ(D()->capture.synchronized, 1);
}
#else
TEST_F(SyncTest, FindsThe13ByteBoundaryOnDecodedMarkers) {
    Send(frames::Concat(frames::SyncPreamble(), frames::WireFrames(2)));
    EXPECT_EQ(Synchronize(), 1);
    EXPECT_EQ(D()->capture.syncStatus, 0);
    EXPECT_EQ(platform::fake::Queued("COM1"), 2 * kBytes);  // stands at the next frame's start
    const std::vector<int32_t> got = CallInts(acquisition::ReadNyxFrame, {host.Int(2)});
    EXPECT_EQ(got, AsInts(frames::Decoded(2)));
}

TEST_F(SyncTest, MarkersAreTestedDecodedNotAsReceived) {
    // Raw 0x0D ... 0x0A (markers as received) is no frame: decoded they are
    // 0xB0 and 0x50.
    std::vector<uint8_t> raw(13, 0x02);
    raw[0] = 0x0D;
    raw[12] = 0x0A;
    Send(frames::Concat({0x40}, raw));
    EXPECT_EQ(Synchronize(), 0);
    EXPECT_EQ(D()->capture.syncStatus, 9);
}

TEST_F(SyncTest, EmptyQueueMidSearchWaitsForTheRestOfTheFrame) {
    const std::vector<uint8_t> all = frames::Concat(frames::SyncPreamble(), frames::WireFrames(1));
    Send(std::vector<uint8_t>(all.begin(), all.begin() + 6));
    Send(std::vector<uint8_t>(all.begin() + 6, all.end()), platform::fake::Now() + 50);
    EXPECT_EQ(Synchronize(), 1);
    EXPECT_EQ(platform::fake::Queued("COM1"), kBytes);
}
#endif

// A device that delivers a byte or a frame at a time leaves the queue empty
// between its writes, also in the middle of the boundary search: the search
// waits for the next bytes within its limit and lands on a frame start.
TEST_F(SyncTest, TricklingDeviceIsFoundWithinTheLimit) {
    const struct {
        const char* name;
        uint32_t chunk;  // bytes per write
        double periodMs; // between writes
        uint32_t skip;   // the stream starts this many bytes into a frame
    } cases[] = {
        {"a byte a millisecond", 1, 1.0, 0},
        {"a byte every 4 ms, from inside a frame", 1, 4.0, 3},
        {"a frame at a time", kBytes, 7.8125, 0},
        {"a frame at a time, from inside a frame", kBytes, 7.8125, 5},
        {"half a frame at a time", (kBytes + 1) / 2, 3.9, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        const std::vector<uint8_t> wire = frames::WireFrames(100);
        platform::fake::Stream("COM1", platform::fake::Now(), std::vector<uint8_t>(wire.begin() + c.skip, wire.end()), c.chunk,
                     c.periodMs);
        const uint32_t t0 = platform::fake::Now();
        EXPECT_EQ(Synchronize(), 1);
        EXPECT_LT(platform::fake::Now() - t0, 5000u);
        EXPECT_EQ(D()->capture.syncStatus, 0);
        // Positioned at a frame start: the next frame read is a whole frame
        // of the stream, terminator in place.
        const std::vector<int32_t> got = CallInts(acquisition::ReadNyxFrame, {host.Int(1)});
        ASSERT_EQ(got.size(), kBytes);
        const std::vector<int32_t> all = AsInts(frames::Decoded(100));
        const auto at = std::search(all.begin(), all.end(), got.begin(), got.end());
        ASSERT_NE(at, all.end());
        EXPECT_EQ((at - all.begin()) % kBytes, 0);
        EXPECT_EQ(D()->capture.synchronized, 1);
        platform::fake::Advance(10000);  // past the stream's end: the next Connect purges the rest
    }
}

// The second edition's split checks every frame's terminator (the first
// edition's its end marker); the values are stored all the same.
TEST_F(SyncTest, SplitReportsAMisframedFrameAnywhere) {
    for (int32_t bad : {-1, 0, 1, 2, 63, 126, 127}) {
        SCOPED_TRACE(bad);
        std::vector<uint8_t> block = frames::Decoded(128);
        if (bad >= 0) block[static_cast<size_t>(bad) * kBytes + kBytes - 1] = 0x44;
        std::copy(block.begin(), block.end(), D()->capture.captureBuffer);
        D()->capture.capturedBytes = static_cast<uint32_t>(block.size());
        D()->capture.frameCount = 128;
        D()->capture.captureDecoded = 1;
        EXPECT_EQ(acquisition::SplitChannels(&D()->capture), bad < 0);
        EXPECT_EQ(D()->capture.sampleCount, 128);
        EXPECT_EQ(D()->capture.channelsSplit, 1);
        EXPECT_EQ(D()->capture.channelData[0][127], frames::Value(127, 0));
    }
}

TEST_F(SyncTest, ReadNyxFrameWithoutFramesReadsNothing) {
    Send(frames::WireFrames(4));
    for (int32_t n : {0, -3}) {
        const uint32_t t0 = platform::fake::Now();
        const uint32_t reads = platform::fake::Record("COM1").readCalls;
        EXPECT_TRUE(CallInts(acquisition::ReadNyxFrame, {host.Int(n)}).empty());
        EXPECT_EQ(platform::fake::Now(), t0);
        EXPECT_EQ(platform::fake::Record("COM1").readCalls, reads);
    }
    EXPECT_EQ(platform::fake::Queued("COM1"), 4 * kBytes);
}

class ReadLimitTest : public SyncTest {};

TEST_F(ReadLimitTest, ThousandFramesWithTheDefaultQueue) {
    ASSERT_EQ(CallInt(serial::OpenNyxConnection, {host.Str("COM1"), host.Int(4096)}), 1);
    ASSERT_EQ(CallInt(serial::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
    const uint32_t cap = 4096 / kBytes;  // 585 frames (315 in the first edition)
    Send(frames::Concat(frames::SyncPreamble(), frames::WireFrames(1200)));
    const std::vector<int32_t> got = CallInts(acquisition::ReadNyxFrame, {host.Int(1000)});
    ASSERT_EQ(got.size(), cap * kBytes);
    EXPECT_EQ(got, AsInts(frames::Decoded(cap)));
    EXPECT_EQ(D()->capture.frameCount, cap);
    EXPECT_EQ(D()->capture.captureTarget, cap * kBytes);
    EXPECT_EQ(D()->capture.liveFrames, 1);
    EXPECT_EQ(D()->capture.captureDecoded, 1);
}

TEST_F(ReadLimitTest, ShortQueueAfterTheWaitReturnsTheWholeFramesThere) {
    Send(frames::SyncPreamble());
    ASSERT_EQ(Synchronize(), 1);
    const std::vector<uint8_t> wire = frames::WireFrames(3);
    Send(std::vector<uint8_t>(wire.begin(), wire.begin() + kBytes + 3));
    const uint32_t t0 = platform::fake::Now();
    const std::vector<int32_t> got = CallInts(acquisition::ReadNyxFrame, {host.Int(2)});
    EXPECT_GT(platform::fake::Now() - t0, 5000u);
    EXPECT_LE(platform::fake::Now() - t0, 5002u);
    const std::vector<uint8_t> d = frames::Decoded(3);
    EXPECT_EQ(got, AsInts(std::vector<uint8_t>(d.begin(), d.begin() + kBytes)));
    EXPECT_EQ(D()->capture.capturedBytes, kBytes);
    // The three bytes of the second frame stay queued: the port is still at
    // a frame start, and the next read continues with whole frames.
    EXPECT_EQ(platform::fake::Queued("COM1"), 3u);
    EXPECT_EQ(D()->capture.synchronized, 1);
    Send(std::vector<uint8_t>(wire.begin() + kBytes + 3, wire.end()));
    EXPECT_EQ(CallInts(acquisition::ReadNyxFrame, {host.Int(2)}), AsInts(std::vector<uint8_t>(d.begin() + kBytes, d.end())));
    EXPECT_EQ(D()->capture.syncStatus, 0);
    EXPECT_EQ(platform::fake::Queued("COM1"), 0u);
}

TEST_F(ReadLimitTest, LessThanAFrameAfterTheWaitReadsNothing) {
    D()->capture.synchronized = 1;
    Send({0x01, 0x02, 0x03});
    EXPECT_TRUE(CallInts(acquisition::ReadNyxFrame, {host.Int(1)}).empty());
    EXPECT_EQ(D()->capture.capturedBytes, 0u);
    EXPECT_EQ(platform::fake::Queued("COM1"), 3u);
}

TEST_F(ReadLimitTest, EmptyQueueGivesAnEmptyList) {
    D()->capture.synchronized = 1;
    EXPECT_TRUE(CallInts(acquisition::ReadNyxFrame, {host.Int(3)}).empty());
    EXPECT_EQ(D()->capture.capturedBytes, 0u);
    EXPECT_EQ(D()->capture.liveFrames, 1);
}

// Each misaligned attempt: the synchroniser finds a boundary in `kAttempt`
// and the read that follows gets one frame whose last byte is not a frame
// end. After ten of them the tenth read is returned.
std::vector<uint8_t> MisalignedAttempt(uint8_t tag) {
    std::vector<uint8_t> a = frames::SyncPreamble();
    std::vector<uint8_t> bad(kBytes, tag);  // no frame end at its last byte
    return frames::Concat(a, frames::Wire(bad));
}

TEST_F(ReadLimitTest, TenAttemptsAtMost) {
    const struct {
        int misaligned;
        bool accepted;  // an aligned read was reached
    } cases[] = {{0, true}, {1, true}, {9, true}, {10, false}, {11, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.misaligned);
        Connect();  // reopening purges the queue
        std::vector<uint8_t> stream;
        for (int i = 0; i < c.misaligned; ++i) stream = frames::Concat(stream, MisalignedAttempt(uint8_t(0x10 + i)));
        stream = frames::Concat(stream, frames::Concat(frames::SyncPreamble(), frames::WireFrames(1, 77)));
        const std::vector<uint8_t> tail = {0x01, 0x02, 0x03};
        Send(frames::Concat(stream, tail));
        const std::vector<int32_t> got = CallInts(acquisition::ReadNyxFrame, {host.Int(1)});
        if (c.accepted) {
            EXPECT_EQ(got, AsInts(frames::Decoded(1, 77)));
            EXPECT_EQ(D()->capture.syncStatus, 0);
            EXPECT_EQ(platform::fake::Queued("COM1"), tail.size());
        } else {
            // The tenth misaligned read, decoded.
            EXPECT_EQ(got, std::vector<int32_t>(kBytes, 0x10 + 9));
            EXPECT_EQ(D()->capture.synchronized, 0);
            EXPECT_EQ(D()->capture.syncStatus, 9);
            const uint32_t left = uint32_t(c.misaligned - 10) * uint32_t(MisalignedAttempt(0).size()) +
                                  uint32_t(frames::SyncPreamble().size() + kBytes + tail.size());
            EXPECT_EQ(platform::fake::Queued("COM1"), left);
        }
    }
}

#if NYX_EDITION == 2
TEST_F(SyncTest, ReadNyxFrameClearsBioData) {
    D()->playback.bioDataLoaded = 1;
    CallInts(acquisition::ReadNyxFrame, {host.Int(0)});
    EXPECT_EQ(D()->playback.bioDataLoaded, 0);
}
#endif

}  // namespace
