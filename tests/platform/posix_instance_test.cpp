// The whole second-edition Xtra over the POSIX backend and a pseudo-terminal
// (pty_fixture.h): the port's reader thread belongs to the instance. It
// ends when the connection closes, when the instance is destroyed with the
// port still open, and the library says it may not be unloaded meanwhile.
#include "host_fixture.h"
#include "nyx/host.h"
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
        platform::CloseHandle(port);
        port = nullptr;
        x = host.NewInstance();
        ASSERT_EQ(host.LastCreateCode(), nyx::kOk);
    }
    void TearDown() override {
        if (x) host.DestroyInstance(x);
        testhost::ExpectClean(host);
        PtyTest::TearDown();
    }
    int32_t Run(LingoHandler h, std::initializer_list<nyx::Value> args) { return host.TakeInt(host.Call(h, x, args)); }
    testhost::Host host;
    XtraInstance* x = nullptr;
};

TEST_F(InstancePort, CloseEndsTheReaderAndFreesTheLibrary) {
    ASSERT_EQ(Run(lingo::OpenNyxConnection, {host.Str("COM5"), host.Int(16384)}), 1);
    ASSERT_EQ(Run(lingo::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
    EXPECT_EQ(ThreadCount(), threadsBeforeOpen + 1);
    EXPECT_EQ(DllCanUnloadNow(), nyx::kErrObjectsAlive);  // the reader runs the library's code
    WriteMaster(std::string(5000, 'a'));                  // more than the terminal holds
    uint32_t queued = 0;
    for (int turn = 0; turn < 2000 && queued < 5000; ++turn) {
        queued = static_cast<uint32_t>(Run(lingo::GetBufferCount, {}));
        if (queued < 5000) platform::IdleWait(nullptr, 0, 1, 1);
    }
    EXPECT_EQ(queued, 5000u);
    EXPECT_EQ(Run(lingo::CloseNyxConnection, {}), 1);
    EXPECT_EQ(AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);
    EXPECT_EQ(DllCanUnloadNow(), nyx::kOk);
}

TEST_F(InstancePort, DestroyEndsTheReaderOfAPortLeftOpen) {
    for (int configured = 0; configured < 2; ++configured) {
        SCOPED_TRACE(configured);
        if (!x) x = host.NewInstance();
        ASSERT_EQ(Run(lingo::OpenNyxConnection, {host.Str("COM5"), host.Int(8192)}), 1);
        if (configured) {
            ASSERT_EQ(Run(lingo::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
        }
        WriteMaster("unread");
        EXPECT_EQ(ThreadCount(), threadsBeforeOpen + 1);
        host.DestroyInstance(x);
        x = nullptr;
        EXPECT_EQ(AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);
        EXPECT_EQ(platform::PortsOpen(), 0u);
        EXPECT_EQ(DllCanUnloadNow(), nyx::kOk);
        EXPECT_EQ(host.LiveBlocks(), 0u);
    }
}

TEST_F(InstancePort, APortWhoseDeviceWentAwayStillClosesCleanly) {
    ASSERT_EQ(Run(lingo::OpenNyxConnection, {host.Str("COM5"), host.Int(8192)}), 1);
    ASSERT_EQ(Run(lingo::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
    close(master);
    master = -1;
    EXPECT_EQ(ptytest::AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);  // ended by itself
    EXPECT_EQ(Run(lingo::GetBufferCount, {}), 0);
    EXPECT_EQ(DllCanUnloadNow(), nyx::kErrObjectsAlive);  // the port itself is still open
    EXPECT_EQ(Run(lingo::CloseNyxConnection, {}), 1);
    EXPECT_EQ(DllCanUnloadNow(), nyx::kOk);
    EXPECT_EQ(AwaitThreadCount(threadsBeforeOpen), threadsBeforeOpen);
}

}  // namespace
