// A test host instance on the fake port COM1 and a scratch folder for
// capture files (the calls and the leak checks are testhost::HostFixture's).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "acquisition/handlers.h"
#include "device/device_state.h"
#include "platform/fake/fake_control.h"
#include "serial/handlers.h"
#include "support/host_fixture.h"

class AcqTest : public testhost::HostFixture {
protected:
    void SetUp() override {
        platform::fake::Reset();
        platform::fake::AddPort("COM1");
        HostFixture::SetUp();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("nyx_acq_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        // Under the test's own working folder (one per test binary and build
        // tree), so both editions' binaries and several builds can run at once.
        dir = std::filesystem::current_path() / name;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Capture file names are relative to the scratch folder: the first
        // edition keeps at most 31 characters of a name.
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        HostFixture::TearDown();
        std::error_code ec;
        std::filesystem::current_path(home, ec);
        std::filesystem::remove_all(dir, ec);
    }

    // OpenNyxConnection("COM1", queue) and SetupNyxConnection(9600, 8, 0, 0);
    // the capture file goes to the scratch folder.
    void Connect(int32_t queue = 1 << 20) {
        ASSERT_EQ(CallInt(serial::OpenNyxConnection, {host.Str("COM1"), host.Int(queue)}), 1);
        ASSERT_EQ(CallInt(serial::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
        SetTmpFile(Path("capture.txt"));
        host.TakeMessages();
    }
    void SetTmpFile(const std::string& name) { ASSERT_EQ(CallInt(acquisition::SetNyxTmpFile, {host.Str(name)}), 1); }

    static std::string Path(const std::string& leaf) { return leaf; }
    device::DeviceState* D() const { return x->device; }

    int32_t Record(int32_t blocks, int32_t flag) {
        return CallInt(acquisition::RecordNyxSample, {host.Int(blocks), host.Int(flag)});
    }

    void Send(const std::vector<uint8_t>& bytes, uint32_t atMs = 0) {
        platform::fake::Schedule("COM1", atMs ? atMs : platform::fake::Now(), bytes);
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    std::filesystem::path dir;   // the scratch folder, current while the test runs
    std::filesystem::path home;
};

inline std::vector<int32_t> AsInts(const std::vector<uint8_t>& bytes) {
    return std::vector<int32_t>(bytes.begin(), bytes.end());
}
