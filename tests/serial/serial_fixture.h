// A test host, one instance and a clean fake world per test; helpers to
// call a connection handler with plain C++ arguments. TearDown checks that
// the instance's destroy routine released every block and port.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_state.h"
#include "platform/fake/fake_control.h"
#include "serial/handlers.h"
#include "test_host.h"

class SerialFixture : public ::testing::Test {
protected:
    testhost::Host host;
    XtraInstance* x = nullptr;
    nyx::HostCode lastCode = 0;

    void SetUp() override {
        fake::Reset();
        for (const char* p : {"COM1", "COM2", "COM5", "COM7", "COM10", "COM12", "COM20"}) fake::AddPort(p);
        x = host.NewInstance();
        ASSERT_EQ(host.LastCreateCode(), 0u);
    }
    void TearDown() override {
        host.DestroyInstance(x);
        EXPECT_EQ(host.LiveBlocks(), 0u);
        EXPECT_EQ(host.LiveValues(), 0u);
        EXPECT_EQ(platform::PortsOpen(), 0u);
    }

    nyx::Value Make(int v) { return host.Int(v); }
    nyx::Value Make(const char* v) { return host.Str(v); }
    nyx::Value Make(const std::string& v) { return host.Str(v); }

    // Calls the handler; the result belongs to the caller.
    template <class... A>
    nyx::Value Run(LingoHandler h, A... a) {
        std::vector<nyx::Value> made;
        auto mk = [&](auto v) {
            nyx::Value val = Make(v);
            made.push_back(val);
            return val;
        };
        nyx::Value r = host.Call(h, x, {mk(a)...}, &lastCode);
        for (nyx::Value& v : made) host.Release(v);
        return r;
    }
    template <class... A>
    int32_t RunInt(LingoHandler h, A... a) {
        nyx::Value r = Run(h, a...);
        EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kInt);
        const int32_t n = host.AsInt(r);
        host.Release(r);
        return n;
    }
    template <class... A>
    std::vector<int32_t> RunList(LingoHandler h, A... a) {
        nyx::Value r = Run(h, a...);
        EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kList);
        std::vector<int32_t> items = host.AsIntList(r);
        host.Release(r);
        return items;
    }

    DeviceState* D() { return x->device; }

    // Open and configure `port` at 9600 8N1.
    void Connect(const char* port = "COM5") {
        ASSERT_EQ(RunInt(lingo::OpenNyxConnection, port, 0), 1);
        ASSERT_EQ(RunInt(lingo::SetupNyxConnection, 9600, 8, 0, 0), 1);
        host.TakeMessages();
    }
};
