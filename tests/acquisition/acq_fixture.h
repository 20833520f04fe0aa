// A test host instance on the fake port COM1 and a scratch folder for
// capture files, with small helpers to call the handlers.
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
#include "support/test_host.h"

class AcqTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        fake::AddPort("COM1");
        x = host.NewInstance();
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
        host.DestroyInstance(x);
        EXPECT_EQ(host.LiveBlocks(), 0u);
        EXPECT_EQ(host.LiveValues(), 0u);
        std::error_code ec;
        std::filesystem::current_path(home, ec);
        std::filesystem::remove_all(dir, ec);
    }

    // OpenNyxConnection("COM1", queue) and SetupNyxConnection(9600, 8, 0, 0);
    // the capture file goes to the scratch folder.
    void Connect(int32_t queue = 1 << 20) {
        ASSERT_EQ(CallInt(lingo::OpenNyxConnection, {host.Str("COM1"), host.Int(queue)}), 1);
        ASSERT_EQ(CallInt(lingo::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)}), 1);
        SetTmpFile(Path("capture.txt"));
        host.TakeMessages();
    }
    void SetTmpFile(const std::string& name) { ASSERT_EQ(CallInt(lingo::SetNyxTmpFile, {host.Str(name)}), 1); }

    static std::string Path(const std::string& leaf) { return leaf; }
    DeviceState* D() const { return x->device; }

    // Calls that release the arguments and the result.
    nyx::Value Call(LingoHandler h, std::initializer_list<nyx::Value> args, nyx::HostCode* code = nullptr) {
        nyx::Value r = host.Call(h, x, args, code);
        for (nyx::Value v : args) host.Release(v);
        return r;
    }
    int32_t CallInt(LingoHandler h, std::initializer_list<nyx::Value> args, nyx::HostCode* code = nullptr) {
        nyx::Value r = Call(h, args, code);
        EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kInt);
        const int32_t n = host.AsInt(r);
        host.Release(r);
        return n;
    }
    std::vector<int32_t> CallList(LingoHandler h, std::initializer_list<nyx::Value> args) {
        nyx::Value r = Call(h, args);
        EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kList);
        std::vector<int32_t> out = host.AsIntList(r);
        host.Release(r);
        return out;
    }
    std::vector<double> CallFloats(LingoHandler h, std::initializer_list<nyx::Value> args) {
        nyx::Value r = Call(h, args);
        EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kList);
        std::vector<double> out = host.AsFloatList(r);
        host.Release(r);
        return out;
    }
    int32_t Record(int32_t blocks, int32_t flag) {
        return CallInt(lingo::RecordNyxSample, {host.Int(blocks), host.Int(flag)});
    }

    void Send(const std::vector<uint8_t>& bytes, uint32_t atMs = 0) {
        fake::Schedule("COM1", atMs ? atMs : fake::Now(), bytes);
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    testhost::Host host;
    XtraInstance* x = nullptr;
    std::filesystem::path dir;   // the scratch folder, current while the test runs
    std::filesystem::path home;
};

inline std::vector<int32_t> AsInts(const std::vector<uint8_t>& bytes) {
    return std::vector<int32_t>(bytes.begin(), bytes.end());
}
