// The capture file at the edges of time and sharing: a restart on a full
// disk, two instances naming one file (in this process and in another),
// and a file changed by other means between two loads.
#include <algorithm>
#include <functional>

#include "acq_fixture.h"
#include "acquisition/capture_file.h"
#include "frames.h"
#include "platform/files.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using frames::kBytes;
constexpr uint32_t kBlock = 128 * kBytes;

class EdgeTest : public AcqTest {
protected:
    void SetUp() override {
        AcqTest::SetUp();
        platform::fake::AddPort("COM2");
        Connect();
    }
    void TearDown() override {
        if (y) host.DestroyInstance(y);
        y = nullptr;
        AcqTest::TearDown();
    }
    // A synchronised port with `frames` frames queued, the first numbered `first`.
    void Stream(uint32_t count, uint32_t first = 0, const char* port = "COM1") {
        platform::fake::Schedule(port, platform::fake::Now(), frames::Concat(frames::SyncPreamble(), frames::WireFrames(count, first)));
    }
    std::vector<int32_t> Load() { return CallInts(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)}); }
    static std::string Text(uint32_t frameCount, uint32_t first) {
        const std::vector<uint8_t> v = frames::Decoded(frameCount, first);
        return acquisition::FormatCaptureText(v.data(), uint32_t(v.size()));
    }

    // A second instance on COM2, connected, recording into `name`.
    void ConnectY(const std::string& name) {
        y = host.NewInstance();
        ASSERT_EQ(YInt(serial::OpenNyxConnection, {host.Str("COM2"), host.Int(1 << 20)}), 1);
        ASSERT_EQ(YInt(serial::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
        ASSERT_EQ(YInt(acquisition::SetNyxTmpFile, {host.Str(name)}), 1);
    }
    int32_t YInt(host::LingoHandler h, std::initializer_list<nyx::Value> args) {
        nyx::Value r = host.Call(h, y, args);
        EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kInt);
        return host.TakeInt(r);
    }
    int32_t YRecord(int32_t flag) { return YInt(acquisition::RecordNyxSample, {host.Int(1), host.Int(flag)}); }

    host::XtraInstance* y = nullptr;
};

std::string InUse(const std::string& name) { return "Capture file in use by another recording: " + name + "\n"; }

// ---- A restart on a full disk ----

// The new recording's text goes after the earlier contents first: while it
// does not fit, the earlier file stays byte for byte and the recording
// answers 0; once it fits, the file is exactly the new text, whether the
// earlier one was longer or shorter.
TEST_F(EdgeTest, RestartThatDoesNotFitLeavesTheEarlierFile) {
    const std::string fresh = Text(128, 384);
    const int64_t need = int64_t(fresh.size());
    const struct {
        const char* name;
        std::string earlier;  // empty: no file
    } files[] = {{"no file", ""}, {"a shorter file", "  9   9   9 "}, {"a longer file", Text(3 * 128, 0)}};
    for (const auto& f : files) {
        for (int64_t room : {int64_t(0), int64_t(1), need - 1, need}) {
            SCOPED_TRACE(std::string(f.name) + ", room " + std::to_string(room));
            Connect();
            std::filesystem::remove("capture.txt");
            if (!f.earlier.empty()) WriteFile("capture.txt", f.earlier);
            Stream(200, 384);
            platform::fake::LimitFileSpace(room);
            const int32_t got = Record(1, 1);
            platform::fake::LimitFileSpace(-1);
            EXPECT_EQ(host.TakeMessages(), "");
            if (room < need) {
                EXPECT_EQ(got, 0);
                EXPECT_EQ(ReadFile("capture.txt"), f.earlier);
                EXPECT_TRUE(Load().empty());  // a new count, with nothing in it
            } else {
                EXPECT_EQ(got, 1);
                EXPECT_EQ(ReadFile("capture.txt"), fresh);
                EXPECT_EQ(Load(), AsInts(frames::Decoded(128, 384)));
            }
            host.TakeMessages();
        }
    }
}

// ---- Two instances, one file ----

// The first recording claims the file; another instance's recording into
// it, by whatever name, is refused with a message, changes nothing and
// reads nothing from its port, while reading the file stays free. The
// claim ends when its connection closes, its instance names another file,
// opens a new connection, or is destroyed; then the other instance may
// record there, and holds the claim in turn.
TEST_F(EdgeTest, TwoInstancesNeverRecordIntoOneFile) {
    const struct {
        const char* name;
        std::function<void()> release;
    } cases[] = {
        {"close", [&] { EXPECT_EQ(CallInt(serial::CloseNyxConnection, {}), 1); }},
        {"another file", [&] { SetTmpFile("other.txt"); }},
        {"a new connection",
         [&] { ASSERT_EQ(CallInt(serial::OpenNyxConnection, {host.Str("COM1"), host.Int(4096)}), 1); }},
        {"destroyed", [&] { DestroyInstance(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!x) x = host.NewInstance();
        Connect();
        std::filesystem::remove("capture.txt");
        Stream(300);
        ASSERT_EQ(Record(1, 1), 1);
        const std::string mine = ReadFile("capture.txt");
        for (const char* name : {"capture.txt", "./capture.txt"}) {
            ConnectY(name);
            Stream(300, 1000, "COM2");
            const uint32_t queued = platform::fake::Queued("COM2");
            for (int32_t flag : {0, 1}) {
                EXPECT_EQ(YRecord(flag), 0);
                EXPECT_EQ(host.TakeMessages(), InUse(name));
            }
            EXPECT_EQ(platform::fake::Queued("COM2"), queued);
            EXPECT_EQ(y->device->capture.capturedBytes, 0u);
            EXPECT_EQ(ReadFile("capture.txt"), mine);
            // Reading is never refused: the file itself, and this instance's
            // own loads and evaluation.
            EXPECT_EQ(Load(), AsInts(frames::Decoded(128)));
            EXPECT_EQ(CallInts(acquisition::GetNyxEvaluation, {host.Int(1)}).size(), 128u);
            host.TakeMessages();
            host.DestroyInstance(y);
            y = nullptr;
        }
        c.release();
        ConnectY("capture.txt");
        Stream(300, 1000, "COM2");
        EXPECT_EQ(YRecord(1), 1);
        EXPECT_EQ(host.TakeMessages(), "");
        EXPECT_EQ(ReadFile("capture.txt"), Text(128, 1000));
        if (x && x->device && x->device->link.connected) {
            // x, still connected, now meets y's claim.
            SetTmpFile("capture.txt");
            Stream(300, 2000);
            EXPECT_EQ(Record(1, 0), 0);
            EXPECT_EQ(host.TakeMessages(), InUse("capture.txt"));
        }
        host.DestroyInstance(y);
        y = nullptr;
    }
}

// The default name is one file for every instance of a process: a single
// instance records into it as ever, a second one is refused.
TEST_F(EdgeTest, TheDefaultNameServesOneInstance) {
    ASSERT_EQ(CallInt(serial::OpenNyxConnection, {host.Str("COM1"), host.Int(1 << 20)}), 1);
    ASSERT_EQ(CallInt(serial::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
    Stream(300);
    ASSERT_EQ(Record(1, 1), 1);
    ASSERT_EQ(Record(1, 0), 1);
    ConnectY(device::edition::kDefaultTmpFile);
    Stream(300, 1000, "COM2");
    EXPECT_EQ(YRecord(1), 0);
    EXPECT_EQ(host.TakeMessages(), InUse(device::edition::kDefaultTmpFile));
    EXPECT_EQ(Load(), AsInts(frames::Decoded(256)));
}

#ifndef _WIN32
// A claim held by another process: the recording is refused the same way;
// when that process ends (its claim with it), the recording goes through.
TEST_F(EdgeTest, AClaimOfAnotherProcessRefusesTheRecording) {
    WriteFile("capture.txt", "");
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::files::File* claim = nullptr;
        const char ok =
            platform::files::ClaimFile("capture.txt.lock", &claim) == platform::files::ClaimOutcome::kClaimed ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        char c;
        if (read(done[0], &c, 1) < 0) _exit(3);
        _exit(0);  // the claim ends with the process
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    Stream(300);
    EXPECT_EQ(Record(1, 1), 0);
    EXPECT_EQ(host.TakeMessages(), InUse("capture.txt"));
    EXPECT_EQ(ReadFile("capture.txt"), "");
    ASSERT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    EXPECT_EQ(Record(1, 1), 1);
    EXPECT_EQ(ReadFile("capture.txt"), Text(128, 0));
}
#endif

// The claim is a lock far beyond the data of a companion file: the capture
// file stays free to read, to delete and to make again (SaveNyxComm under
// its name, an editor; Windows keeps an open file's name until it is
// closed), and a second claim of this process conflicts. A claim leaves
// readers of the locked file itself free too.
TEST_F(EdgeTest, AClaimLeavesTheFileFree) {
    Stream(300);
    ASSERT_EQ(Record(1, 1), 1);
    EXPECT_EQ(ReadFile("capture.txt"), Text(128, 0));
    std::filesystem::remove("capture.txt");
    EXPECT_FALSE(std::filesystem::exists("capture.txt"));
    WriteFile("capture.txt", "  1 ");
    EXPECT_EQ(ReadFile("capture.txt"), "  1 ");
    platform::files::File* second = nullptr;
    EXPECT_EQ(platform::files::ClaimFile("capture.txt.lock", &second), platform::files::ClaimOutcome::kHeld);
    EXPECT_EQ(second, nullptr);
    platform::files::File* reader = platform::files::OpenRegularFile("capture.txt.lock", platform::files::FileMode::kRead);
    ASSERT_NE(reader, nullptr);
    char byte = 0;
    EXPECT_EQ(platform::files::ReadFileBytes(reader, &byte, 1), 0);  // empty, and readable
    EXPECT_TRUE(platform::files::CloseFile(reader));
    // The claim stands on the file made again: a second instance is refused.
    ConnectY("capture.txt");
    Stream(300, 1000, "COM2");
    EXPECT_EQ(YRecord(0), 0);
    EXPECT_EQ(host.TakeMessages(), InUse("capture.txt"));
}

// ---- A file changed between two loads ----

// A load that would go on where the last one stopped first checks that the
// file is the one it read. When it is not (an editor saved it again with
// LF line ends, someone cut it back, replaced it, or changed the bytes at
// the resume point), a count that starts at the file's start is read again
// from there: the result is what the file holds now, whole frames, never a
// value from memory that left the file.
TEST_F(EdgeTest, ChangedFileBetweenLoadsIsReadAgainFromTheStart) {
    const std::string two = Text(128, 0) + Text(128, 128);  // two appends
    const struct {
        const char* name;
        std::function<void()> edit;
        bool recordAfter;           // one more recording after the edit
        std::vector<uint8_t> want;  // the load after it
    } cases[] = {
        {"saved with LF", [&] {
             std::string t = ReadFile("capture.txt");
             t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
             WriteFile("capture.txt", t);
         }, true, frames::Decoded(384)},
        {"saved with LF, no recording", [&] {
             std::string t = ReadFile("capture.txt");
             t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
             WriteFile("capture.txt", t);
         }, false, frames::Decoded(256)},
        {"cut back to the first block", [&] {
             std::filesystem::resize_file("capture.txt", Text(128, 0).size());
         }, true, frames::Concat(frames::Decoded(128), frames::Decoded(128, 256))},
        {"replaced by a copy", [&] {
             const std::string t = ReadFile("capture.txt");
             std::filesystem::remove("capture.txt");
             WriteFile("capture.txt", t);
         }, true, frames::Decoded(384)},
        {"last field edited in place", [&] {
             std::string t = ReadFile("capture.txt");
             const size_t end = t.size() - (t.compare(t.size() - 2, 2, "\r\n") == 0 ? 2 : 0);
             t.replace(end - 4, 4, " 77 ");  // the last value, same length
             WriteFile("capture.txt", t);
         }, false, [] {
             std::vector<uint8_t> v = frames::Decoded(256);
             v.back() = 77;
             return v;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        Stream(600);
        ASSERT_EQ(Record(1, 1), 1);
        ASSERT_EQ(Record(1, 0), 1);
        ASSERT_EQ(Load(), AsInts(frames::Decoded(256)));
        ASSERT_EQ(ReadFile("capture.txt"), two);
        c.edit();
        if (c.recordAfter) {
            ASSERT_EQ(Record(1, 0), 1);
        }
        host.TakeMessages();
        EXPECT_EQ(Load(), AsInts(c.want));
        EXPECT_EQ(host.TakeMessages(), "\nLoadBuffer Length: " + std::to_string(c.want.size()));
        // The evaluation reads the same: whole frames of the file as it is.
        EXPECT_EQ(CallInts(acquisition::GetNyxEvaluation, {host.Int(0)}), AsInts(c.want));
        host.TakeMessages();
        // The next recording and load go on from the file as it is now.
        ASSERT_EQ(Record(1, 0), 1);
        EXPECT_EQ(Load().size(), c.want.size() + kBlock);
        host.TakeMessages();
    }
}

// A count that started after earlier contents (recordings appended to a
// file left by an earlier connection) cannot be found again in a changed
// file: the load is refused with a message and an empty list, whether the
// change came before a recording or right before the load, and the count
// is dropped. A restart starts a measurement that loads again.
TEST_F(EdgeTest, ChangedFileWithACountAfterEarlierContentsIsRefused) {
    for (bool recordAfter : {false, true}) {
        SCOPED_TRACE(recordAfter);
        WriteFile("capture.txt", "  9   9   9   9   9   9   0 \r\n");
        Connect();
        Stream(400);
        ASSERT_EQ(Record(1, 0), 1);
        ASSERT_EQ(Load().size(), kBlock);
        std::string t = ReadFile("capture.txt");
        t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
        WriteFile("capture.txt", t);
        if (recordAfter) {
            ASSERT_EQ(Record(1, 0), 1);
        }
        host.TakeMessages();
        EXPECT_TRUE(Load().empty());
        EXPECT_EQ(host.TakeMessages(), "Capture file was changed, load refused: capture.txt\n");
        EXPECT_TRUE(CallInts(acquisition::GetNyxEvaluation, {host.Int(1)}).empty());
        EXPECT_EQ(D()->captureFile.tmpFileValues, 0u);
        ASSERT_EQ(Record(1, 1), 1);
        host.TakeMessages();
        EXPECT_EQ(Load().size(), kBlock);
        EXPECT_EQ(host.TakeMessages(), "\nLoadBuffer Length: " + std::to_string(kBlock));
    }
}

}  // namespace
