// A test host, one instance and a clean fake world per test; helpers to
// call a connection handler with plain C++ arguments. TearDown checks that
// the instance's destroy routine released every block and port, and that
// the host is clean (testhost::HostFixture).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_state.h"
#include "platform/fake/fake_control.h"
#include "serial/handlers.h"
#include "host_fixture.h"

class SerialFixture : public testhost::HostFixture {
protected:
    nyx::HostCode lastCode = 0;

    void SetUp() override {
        platform::fake::Reset();
        for (const char* p : {"COM1", "COM2", "COM5", "COM7", "COM10", "COM12", "COM20"}) platform::fake::AddPort(p);
        HostFixture::SetUp();
        ASSERT_EQ(host.LastCreateCode(), 0u);
    }
    void TearDown() override {
        HostFixture::TearDown();
        EXPECT_EQ(platform::port::PortsOpen(), 0u);
    }

    nyx::Value Make(int v) { return host.Int(v); }
    nyx::Value Make(const char* v) { return host.Str(v); }
    nyx::Value Make(const std::string& v) { return host.Str(v); }

    // Calls the handler with plain C++ arguments (made into host values,
    // which the host releases); the result belongs to the caller.
    template <class... A>
    nyx::Value Run(host::LingoHandler h, A... a) {
        return Call(h, {Make(a)...}, &lastCode);
    }
    template <class... A>
    int32_t RunInt(host::LingoHandler h, A... a) {
        return CallInt(h, {Make(a)...}, &lastCode);
    }
    template <class... A>
    std::vector<int32_t> RunList(host::LingoHandler h, A... a) {
        nyx::Value r = Run(h, a...);
        EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kList);
        return host.TakeIntList(r);
    }

    device::DeviceState* D() { return x->device; }

    // Open and configure `port` at 9600 8N1.
    void Connect(const char* port = "COM5") {
        ASSERT_EQ(RunInt(serial::OpenNyxConnection, port, 0), 1);
        ASSERT_EQ(RunInt(serial::SetupNyxConnection, 9600, 8, 0, 0), 1);
        host.TakeMessages();
    }
};
