// The whole second-edition Xtra over the POSIX backend and a pseudo-terminal
// (pty_fixture.h): the port's reader thread belongs to the instance. It
// ends when the connection closes, when the instance is destroyed with the
// port still open, and the library says it may not be unloaded meanwhile.
#include <cstdio>
#include <mutex>

#include "acquisition/handlers.h"
#include "device/device_state.h"
#include "host_fixture.h"
#include "nyx/host.h"
#include "platform/posix/posix_port.h"
#include "pty_fixture.h"
#include "serial/handlers.h"

extern "C" nyx::HostCode NYX_STDCALL DllCanUnloadNow();

namespace {

using ptytest::AwaitThreadCount;
using ptytest::ThreadCount;

class InstancePort : public ptytest::PtyTest {
protected:
    void SetUp() override {
        PtyTest::SetUp();
        // The fixture's own port is not needed: the instance opens COM5.
        platform::port::CloseHandle(port);
        port = nullptr;
        x = host.NewInstance();
        ASSERT_EQ(host.LastCreateCode(), nyx::kOk);
    }
    void TearDown() override {
        if (x) host.DestroyInstance(x);
        testhost::ExpectClean(host);
        PtyTest::TearDown();
    }
    int32_t Run(host::LingoHandler h, std::initializer_list<nyx::Value> args) { return host.TakeInt(host.Call(h, x, args)); }
    testhost::Host host;
    host::XtraInstance* x = nullptr;
};

TEST_F(InstancePort, CloseEndsTheReaderAndFreesTheLibrary) {
    ASSERT_EQ(Run(serial::OpenNyxConnection, {host.Str("COM5"), host.Int(16384)}), 1);
    ASSERT_EQ(Run(serial::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
    EXPECT_EQ(ThreadCount(), threadsBeforeOpen + 1);
    EXPECT_EQ(DllCanUnloadNow(), nyx::kErrObjectsAlive);  // the reader runs the library's code
    WriteMaster(std::string(5000, 'a'));                  // more than the terminal holds
    uint32_t queued = 0;
    for (int turn = 0; turn < 2000 && queued < 5000; ++turn) {
        queued = static_cast<uint32_t>(Run(serial::GetBufferCount, {}));
        if (queued < 5000) platform::port::IdleWait(nullptr, 0, 1, 1);
    }
    EXPECT_EQ(queued, 5000u);
    EXPECT_EQ(Run(serial::CloseNyxConnection, {}), 1);
    EXPECT_EQ(AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);
    EXPECT_EQ(DllCanUnloadNow(), nyx::kOk);
}

TEST_F(InstancePort, DestroyEndsTheReaderOfAPortLeftOpen) {
    for (int configured = 0; configured < 2; ++configured) {
        SCOPED_TRACE(configured);
        if (!x) x = host.NewInstance();
        ASSERT_EQ(Run(serial::OpenNyxConnection, {host.Str("COM5"), host.Int(8192)}), 1);
        if (configured) {
            ASSERT_EQ(Run(serial::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
        }
        WriteMaster("unread");
        EXPECT_EQ(ThreadCount(), threadsBeforeOpen + 1);
        host.DestroyInstance(x);
        x = nullptr;
        EXPECT_EQ(AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);
        EXPECT_EQ(platform::port::PortsOpen(), 0u);
        EXPECT_EQ(DllCanUnloadNow(), nyx::kOk);
        EXPECT_EQ(host.LiveBlocks(), 0u);
    }
}

TEST_F(InstancePort, APortWhoseDeviceWentAwayStillClosesCleanly) {
    ASSERT_EQ(Run(serial::OpenNyxConnection, {host.Str("COM5"), host.Int(8192)}), 1);
    ASSERT_EQ(Run(serial::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
    close(master);
    master = -1;
    EXPECT_EQ(ptytest::AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);  // ended by itself
    EXPECT_EQ(Run(serial::GetBufferCount, {}), 0);
    EXPECT_EQ(DllCanUnloadNow(), nyx::kErrObjectsAlive);  // the port itself is still open
    EXPECT_EQ(Run(serial::CloseNyxConnection, {}), 1);
    EXPECT_EQ(DllCanUnloadNow(), nyx::kOk);
    EXPECT_EQ(AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);
}

// Frames as the device sends them (7 bytes, data nonzero, terminator 0),
// numbered from `first`, after a byte and a boundary the search locks onto.
std::string Frames(uint32_t count, uint32_t first) {
    std::string s = {'\x05', '\x00', '\x11', '\x22', '\x33', '\x44', '\x55', '\x66', '\x00'};
    for (uint32_t k = first; k < first + count; ++k) {
        for (uint32_t j = 0; j < 6; ++j) s += static_cast<char>(1 + (k * 3 + j * 41) % 250);
        s += '\0';
    }
    return s;
}

// The overflow accounting end to end over the POSIX backend: the reader
// thread drops what does not fit in the queue and notes it (CE_RXOVER);
// the recording's own queue queries see it, the recording whose read may
// span the dropped stretch answers 0 (also when the queue holds a whole
// number of frames and every terminator stays in place), and the script's
// GetCommError still reports the overflow, once. After a purge the next
// recording is good. Any rework of the reader thread must keep this.
TEST_F(InstancePort, RecordingAcrossAnOverflowAnswersZeroAndTheOverflowIsReportedOnce) {
    const std::string capture = ::testing::TempDir() + "nyx_posix_overflow_capture.txt";
    for (int32_t queue : {7000, 7003}) {
        SCOPED_TRACE(queue);
        ASSERT_EQ(Run(serial::OpenNyxConnection, {host.Str("COM5"), host.Int(queue)}), 1);
        ASSERT_EQ(Run(serial::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
        ASSERT_EQ(Run(acquisition::SetNyxTmpFile, {host.Str(capture)}), 1);
        const std::string sent = Frames(1500, 0);  // 10509 bytes into `queue`
        WriteMaster(sent);
        // Every byte has reached the reader (queued or dropped): bounded turns.
        platform::port::InputQueue& q = x->device->link.portHandle->in;
        uint64_t received = 0;
        for (int turn = 0; turn < 5000 && received < sent.size(); ++turn) {
            {
                std::lock_guard<std::mutex> lock(q.mu);
                received = q.received;
            }
            if (received < sent.size()) platform::port::IdleWait(nullptr, 0, 1, 1);
        }
        ASSERT_EQ(received, sent.size());
        EXPECT_EQ(Run(acquisition::NyxSynchronize, {}), 1);
        EXPECT_EQ(Run(acquisition::RecordNyxSample, {host.Int(1), host.Int(1)}), 0);
        EXPECT_EQ(Run(serial::GetCommError, {}), 5);
        EXPECT_EQ(Run(serial::GetCommError, {}), 0);
        EXPECT_EQ(Run(serial::PurgeNyxComm, {host.Int(2)}), 1);
        WriteMaster(Frames(200, 2000));
        EXPECT_EQ(Run(acquisition::NyxSynchronize, {}), 1);
        EXPECT_EQ(Run(acquisition::RecordNyxSample, {host.Int(1), host.Int(1)}), 1);
        EXPECT_EQ(Run(serial::GetCommError, {}), 0);
        EXPECT_EQ(Run(serial::CloseNyxConnection, {}), 1);
    }
    std::remove(capture.c_str());
}

}  // namespace
