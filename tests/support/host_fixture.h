// The one GoogleTest fixture of the tests that run the plug-in on the test
// host: a fresh Host, one instance of the edition under test (unless
// makeInstance is false), helpers that call a handler and read its result,
// and a TearDown that destroys the instance and checks the host is clean:
// no live block or value, no service reference held, no bad free or
// release. A derived fixture sets its world up first (fake::Reset, ports,
// folders) and then calls HostFixture::SetUp().
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "test_host.h"

namespace testhost {

// Everything a clean test leaves at zero.
inline void ExpectClean(const Host& host) {
    EXPECT_EQ(host.LiveBlocks(), 0u) << "host memory blocks not freed";
    EXPECT_EQ(host.LiveValues(), 0u) << "host values not released";
    EXPECT_EQ(host.ServiceRefs(), 0) << "host service references not released";
    EXPECT_EQ(host.BadFrees(), 0u) << "frees of blocks that were not live";
    EXPECT_EQ(host.BadReleases(), 0u) << "releases of values that were not alive";
}

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (makeInstance) x = host.NewInstance();
    }
    void TearDown() override {
        DestroyInstance();
        ExpectClean(host);
    }
    void DestroyInstance() {
        if (x) host.DestroyInstance(x);
        x = nullptr;
    }

    // Calls a handler of x; the host releases the arguments, the result
    // belongs to the caller.
    nyx::Value Call(host::LingoHandler h, std::initializer_list<nyx::Value> args, nyx::HostCode* code = nullptr) {
        return host.Call(h, x, args, code);
    }
    // Calls that check the result's kind, read it and release it.
    int32_t CallInt(host::LingoHandler h, std::initializer_list<nyx::Value> args, nyx::HostCode* code = nullptr) {
        nyx::Value r = Call(h, args, code);
        EXPECT_EQ(host.KindOf(r), Host::Kind::kInt);
        return host.TakeInt(r);
    }
    double CallFloat(host::LingoHandler h, std::initializer_list<nyx::Value> args, nyx::HostCode* code = nullptr) {
        nyx::Value r = Call(h, args, code);
        EXPECT_EQ(host.KindOf(r), Host::Kind::kFloat);
        return host.TakeFloat(r);
    }
    std::vector<int32_t> CallInts(host::LingoHandler h, std::initializer_list<nyx::Value> args) {
        nyx::Value r = Call(h, args);
        EXPECT_EQ(host.KindOf(r), Host::Kind::kList);
        return host.TakeIntList(r);
    }
    std::vector<double> CallFloats(host::LingoHandler h, std::initializer_list<nyx::Value> args) {
        nyx::Value r = Call(h, args);
        EXPECT_EQ(host.KindOf(r), Host::Kind::kList);
        return host.TakeFloatList(r);
    }

    bool makeInstance = true;  // set false in a derived constructor for no instance
    Host host;
    host::XtraInstance* x = nullptr;
};

}  // namespace testhost
