// Test fixture for the signal-processing handlers: one instance on the
// in-process test host with the fake platform, its record initialised, and
// helpers that call a handler, release its arguments and read its result.
// Every test ends with the host clean (testhost::HostFixture).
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
#include "host_fixture.h"

class DspTest : public testhost::HostFixture {
protected:
    void SetUp() override {
        platform::fake::Reset();
        HostFixture::SetUp();
        ASSERT_NE(x, nullptr);
        d = x->device;
        ASSERT_NE(d, nullptr);
        if (initialise) {
            device::InitDeviceState(x, d);
        }
    }

    // Short names for the fixture's calls: Floats and Float check the kind
    // of the result (list, float), Int an integer; Ints reads a list as it is.
    std::vector<double> Floats(host::LingoHandler h, std::initializer_list<nyx::Value> args) { return CallFloats(h, args); }
    std::vector<int32_t> Ints(host::LingoHandler h, std::initializer_list<nyx::Value> args) {
        return host.TakeIntList(Call(h, args));
    }
    int32_t Int(host::LingoHandler h, std::initializer_list<nyx::Value> args) { return CallInt(h, args); }
    double Float(host::LingoHandler h, std::initializer_list<nyx::Value> args) { return CallFloat(h, args); }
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
        ASSERT_TRUE(acquisition::EnsureChannelEntries(x->header.allocator, &d->capture, d->capture.captureCapacity / 7));
    }
    // Channel data as if a split had just produced `count` frames.
    void SetChannel(int array, const std::vector<int>& values) {
        for (size_t i = 0; i < values.size(); ++i)
            d->capture.channelData[array][i] = static_cast<device::edition::ChannelEntry>(values[i]);
        d->capture.sampleCount = static_cast<int32_t>(values.size());
        d->capture.channelsSplit = 1;
    }

    bool initialise = true;  // run InitDeviceState in SetUp
    device::DeviceState* d = nullptr;
};
