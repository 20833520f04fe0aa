// Test fixture for the signal-processing handlers: one instance on the
// in-process test host with the fake platform, its record initialised, and
// helpers that call a handler, release its arguments and read its result.
// Every test ends with no host value and no host block left alive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "acquisition/capture_ops.h"
#include "device/device_state.h"
#include "host/instance.h"
#include "platform/fake/fake_control.h"
#include "test_host.h"

class DspTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        x = host.NewInstance();
        ASSERT_NE(x, nullptr);
        d = x->device;
        ASSERT_NE(d, nullptr);
        if (initialise) {
            ASSERT_EQ(InitDeviceState(x, d), 1);
        }
    }
    void TearDown() override {
        host.DestroyInstance(x);
        EXPECT_EQ(host.LiveValues(), 0u);
        EXPECT_EQ(host.LiveBlocks(), 0u);
    }

    // Calls handler with the given arguments (the host releases them after
    // the call); the result belongs to the caller.
    nyx::Value Call(LingoHandler h, std::initializer_list<nyx::Value> args) { return host.Call(h, x, args); }
    std::vector<double> Floats(LingoHandler h, std::initializer_list<nyx::Value> args) {
        nyx::Value r = Call(h, args);
        EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kList);
        std::vector<double> out = host.AsFloatList(r);
        host.Release(r);
        return out;
    }
    std::vector<int32_t> Ints(LingoHandler h, std::initializer_list<nyx::Value> args) {
        nyx::Value r = Call(h, args);
        std::vector<int32_t> out = host.AsIntList(r);
        host.Release(r);
        return out;
    }
    int32_t Int(LingoHandler h, std::initializer_list<nyx::Value> args) {
        nyx::Value r = Call(h, args);
        EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kInt);
        const int32_t out = host.AsInt(r);
        host.Release(r);
        return out;
    }
    double Float(LingoHandler h, std::initializer_list<nyx::Value> args) {
        nyx::Value r = Call(h, args);
        EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kFloat);
        const double out = host.AsFloat(r);
        host.Release(r);
        return out;
    }
    // A host list of numbers.
    nyx::Value NumberList(const std::vector<double>& values) {
        std::vector<testhost::Item> items;
        items.reserve(values.size());
        for (double v : values) items.emplace_back(v);
        return host.List(items);
    }

    // The channel arrays an open connection would have (captureCapacity / 7
    // frames), zero-filled.
    void GiveChannelArrays() {
        ASSERT_TRUE(acq::EnsureChannelEntries(x->header.allocator, &d->capture, d->capture.captureCapacity / 7));
    }
    // Channel data as if a split had just produced `count` frames.
    void SetChannel(int array, const std::vector<int>& values) {
        for (size_t i = 0; i < values.size(); ++i)
            d->capture.channelData[array][i] = static_cast<edition::ChannelEntry>(values[i]);
        d->capture.sampleCount = static_cast<int32_t>(values.size());
        d->capture.channelsSplit = 1;
    }

    bool initialise = true;  // run InitDeviceState in SetUp
    testhost::Host host;
    XtraInstance* x = nullptr;
    DeviceState* d = nullptr;
};
