// One block of simulated device frames through the split into a spectrum:
// 128 EEG samples give 64 magnitudes 1 Hz apart with the peak at the
// simulated EEG frequency, and GetFreqValues gives the axis 1 .. 64 Hz.
#include "dsp/handlers.h"
#include "dsp_fixture.h"
#include "sim/device_model.h"

namespace {

using DeviceRoad = DspTest;

TEST_F(DeviceRoad, SimulatedBlockPeaksAtTheEegFrequency) {
    GiveChannelArrays();
    ASSERT_TRUE(acquisition::EnsureCaptureBytes(x->header.allocator, &d->capture, 896));
    for (double eegHz : {10.0, 7.0, 23.0}) {
        sim::SimOptions options;
        options.eegFreqs = {eegHz};
        sim::DeviceModel model(options);
        for (int k = 0; k < 128; ++k) {
            const std::vector<uint8_t> frame = model.DecodedFrame(1000 + k);
            ASSERT_EQ(frame.size(), 7u);
            std::copy(frame.begin(), frame.end(), d->capture.captureBuffer + 7 * k);
        }
        d->capture.capturedBytes = 896;
        d->capture.frameCount = 128;
        d->capture.captureDecoded = 1;
        d->capture.channelsSplit = 0;
        d->playback.bioDataLoaded = 0;

        const std::vector<double> spectrum = Floats(dsp::DoFFT, {host.Int(1), host.Int(1)});
        ASSERT_EQ(spectrum.size(), 64u);
        EXPECT_FLOAT_EQ(d->dominant.domFreq, static_cast<float>(eegHz));
        EXPECT_DOUBLE_EQ(d->spectrum.freqStep, 1.0);
        std::vector<double> axis;
        for (int k = 1; k <= 64; ++k) axis.push_back(k);
        EXPECT_EQ(Floats(dsp::GetFreqValues, {}), axis);
        EXPECT_EQ(Float(dsp::GetMaxFreq, {host.Int(1)}), eegHz);
    }
}

}  // namespace
