// Lingo handlers of the spectrum methods: DoFFT, the frequency axis, the
// maximum queries and the dominant-frequency statistic.
#include <cstdint>

#include "acquisition/capture_ops.h"
#include "device/device_state.h"
#include "dsp/fft_engine.h"
#include "dsp/handlers.h"
#include "dsp/signal_gen.h"
#include "dsp/fft_analysis.h"
#include "host/host_io.h"
#include "platform/platform.h"

namespace lingo {
namespace {

constexpr bool kFirst = edition::kFirst;

// The transform input DoFFT settled on.
struct Input {
    enum Source { kNone, kChannel, kList } source = kNone;
    int32_t channel = 0;      // kChannel: the DoFFT channel number
    int32_t listCount = 0;    // kList: items in the list
    int32_t count = 0;        // samples available
};

// Steps of DoFFT up to the sample count: decode ch, split the capture when
// needed. kNone means "return the empty list".
Input ChooseInput(XtraInstance* self, nyx::CallRecord* call, DeviceState* d) {
    Input in;
    const nyx::Value* chArg = hostio::Arg(call, 1);
    int32_t ch = hostio::ArgInteger(self, call, 1);
    if (ch <= 0) {
        // Not a positive integer: a one-element list names the channel, any
        // other count is a list of samples.
        const int32_t c = hostio::ListCount(self, chArg);
        if (c == 1) {
            ch = hostio::ListInteger(self, chArg, 1);
        } else {
            in.source = Input::kList;
            in.listCount = c;
            in.count = c;
            return in;
        }
    }
    const int32_t index = dsp::ChannelIndex(ch);
    if (index < 0 || acq::ChannelRoom(d) == 0) return in;
    const bool split = kFirst ? (d->channelsSplit == 0) : (d->channelsSplit == 0 && d->bioDataLoaded == 0);
    if (split) acq::SplitChannels(d);
    in.source = Input::kChannel;
    in.channel = ch;
    // Never more samples than the arrays hold.
    const uint32_t room = acq::ChannelRoom(d);
    in.count = d->sampleCount;
    if (in.count > 0 && static_cast<uint32_t>(in.count) > room) in.count = static_cast<int32_t>(room);
    return in;
}

}  // namespace

// DoFFT(ch, flag): spectrum of a channel, a list or the generator.
//   flag 0: re1, im1, re2, im2, ... (L values); flag 1: L/2 magnitudes.
// The transform arrays come from the host allocator for this call only.
nyx::HostCode DoFFT(XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* result = hostio::ResultNewList(self, call);
    DeviceState* d = self->device;
    if (!d) return nyx::kOk;
    FftEngine engine;

    Input in = ChooseInput(self, call, d);
    if (in.source == Input::kNone) return nyx::kOk;
    const int32_t flag = hostio::ArgInteger(self, call, 2);

    double period = dsp::kSamplePeriod;
    bool generator = false;
    if (!kFirst && d->sigGenActive == 1) {
        // The generator replaces the input whatever ch said. Its samples span
        // one second; at most the 556 the table holds are transformed.
        generator = true;
        in.count = d->sigGenN < kTableMax ? d->sigGenN : kTableMax;
        if (d->sigGenN != 0) period = 1.0 / d->sigGenN;
    }
    if (in.count <= 0) return nyx::kOk;

    int32_t m = 0;
    int32_t length = dsp::ChooseLength(in.count, &m);
    const double freqStep = 1.0 / (length * period);
    if (!kFirst) {
        d->freqStep = freqStep;
        d->fftLength = length;
    }

    const uint64_t bytes = static_cast<uint64_t>(length) * sizeof(double);
    if (bytes > UINT32_MAX) return nyx::kOk;
    double* re = static_cast<double*>(hostio::Alloc(self, static_cast<uint32_t>(bytes)));
    double* im = static_cast<double*>(hostio::Alloc(self, static_cast<uint32_t>(bytes)));
    if (!re || !im) {
        hostio::Free(self, re);
        hostio::Free(self, im);
        return nyx::kOk;
    }
    for (int32_t i = 0; i < length; ++i) im[i] = 0.0;

    if (generator) {
        dsp::FillFromGenerator(d, re, length);
    } else if (in.source == Input::kChannel) {
        const int32_t index = dsp::ChannelIndex(in.channel);
        if (dsp::HalvesLength(in.channel)) {
            length /= 2;
            if (m > 0) --m;
        }
        dsp::FillFromChannel(d, index, re, length);
        if (dsp::ChannelLooksEmpty(d, index)) {
            hostio::Print(self, "\nEvaluation ERROR!\n");
            platform::SimpleBeep();
            hostio::Free(self, re);
            hostio::Free(self, im);
            return nyx::kOk;
        }
    } else {
        for (int32_t i = 0; i < length; ++i) re[i] = hostio::ListFloat(self, hostio::Arg(call, 1), i + 1);
    }

    if (!kFirst) dsp::ApplyWindow(d, re, length);

    // A halved one-point transform has nothing to transform.
    if (length > 0) {
        engine.Transform(length, m, re, im);
        if (engine.error) {
            hostio::Print(self, "\nFFT Error!\n");
            platform::SimpleBeep();
        }
    }

    int32_t maxBin = 0;
    if (flag == 0) {
        for (int32_t k = 1; k <= length / 2; ++k) {
            hostio::AppendFloat(self, result, re[k]);
            hostio::AppendFloat(self, result, im[k]);
        }
    } else if (flag == 1) {
        dsp::Magnitudes(d, re, im, length, freqStep, !kFirst && d->eqActive == 1, &maxBin);
        for (int32_t k = 1; k <= length / 2; ++k) hostio::AppendFloat(self, result, re[k]);
    }
    if (!kFirst) dsp::RecordDominant(d, maxBin, freqStep);

    hostio::Free(self, re);
    hostio::Free(self, im);
    return nyx::kOk;
}

// GetFreqValues: k / (sampleCount / 128 Hz) for k = 1 .. sampleCount / 2.
nyx::HostCode GetFreqValues(XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* result = hostio::ResultNewList(self, call);
    const DeviceState* d = self->device;
    if (!d) return nyx::kOk;
    const int32_t n = d->sampleCount;
    const double step = n != 0 ? 1.0 / (n * dsp::kSamplePeriod) : 0.0;
    for (int32_t k = 1; k <= n / 2; ++k) hostio::AppendFloat(self, result, k * step);
    return nyx::kOk;
}

namespace {

dsp::MaxResult SearchList(XtraInstance* self, const nyx::Value* list, int32_t c) {
    return dsp::FindMax(c, [&](int32_t i) { return hostio::ListFloat(self, list, i); });
}

}  // namespace

// GetMaxValue(lFft, Freq): [position of the largest value * Freq, value].
nyx::HostCode GetMaxValue(XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* result = hostio::ResultNewList(self, call);
    const DeviceState* d = self->device;
    const nyx::Value* list = hostio::Arg(call, 1);
    int32_t c = hostio::ListCount(self, list);
    if (c == 1) {  // device data: nothing to search
        c = d ? d->sampleCount : 0;
        if (c == 0) return nyx::kOk;
        hostio::AppendFloat(self, result, 0.0);
        hostio::AppendFloat(self, result, 0.0);
        return nyx::kOk;
    }
    if (c <= 0) return nyx::kOk;
    const double freq = hostio::ArgFloat(self, call, 2);
    const dsp::MaxResult r = SearchList(self, list, c);
    hostio::AppendFloat(self, result, r.position * freq);
    hostio::AppendFloat(self, result, r.value);
    return nyx::kOk;
}

// GetMaxAmp(lFft): the largest value (at least 0.0).
nyx::HostCode GetMaxAmp(XtraInstance* self, nyx::CallRecord* call) {
    hostio::ResultInteger(self, call, 0);
    const DeviceState* d = self->device;
    const nyx::Value* list = hostio::Arg(call, 1);
    int32_t c = hostio::ListCount(self, list);
    if (c <= 1) {  // device data: nothing to search
        c = d ? d->sampleCount : 0;
        if (c == 0) return nyx::kOk;
        hostio::ResultFloat(self, call, 0.0);
        return nyx::kOk;
    }
    hostio::ResultFloat(self, call, SearchList(self, list, c).value);
    return nyx::kOk;
}

// GetMaxFreq(lFft): frequency of the largest magnitude of a DoFFT list of c
// bins from 2c points of device data (64 / c Hz per position).
nyx::HostCode GetMaxFreq(XtraInstance* self, nyx::CallRecord* call) {
    hostio::ResultInteger(self, call, 0);
    const DeviceState* d = self->device;
    const nyx::Value* list = hostio::Arg(call, 1);
    int32_t c = hostio::ListCount(self, list);
    if (c <= 1) {  // device data: the last DoFFT's dominant frequency
        c = d ? d->sampleCount : 0;
        if (c == 0) return nyx::kOk;
        hostio::ResultFloat(self, call, kFirst ? 0.0 : static_cast<double>(d->domFreq));
        return nyx::kOk;
    }
    const dsp::MaxResult r = SearchList(self, list, c);
    hostio::ResultFloat(self, call, r.position * (1.0 / (2.0 * c * dsp::kSamplePeriod)));
    return nyx::kOk;
}

// GetFreqVert: histogram entries 1 .. 32.
nyx::HostCode GetFreqVert(XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* result = hostio::ResultNewList(self, call);
    const DeviceState* d = self->device;
    if (!d) return nyx::kOk;
    for (int32_t i = 1; i <= dsp::kHistogramTop; ++i) hostio::AppendInteger(self, result, d->domFreqHistogram[i]);
    return nyx::kOk;
}

// GetDomFreq: the most frequent whole-Hz dominant frequency.
nyx::HostCode GetDomFreq(XtraInstance* self, nyx::CallRecord* call) {
    hostio::ResultInteger(self, call, self->device ? self->device->domFreqMode : 0);
    return nyx::kOk;
}

// EnableDomFreq(flag): 1 clears the statistic and starts counting; any
// other value stops counting and keeps the counts.
nyx::HostCode EnableDomFreq(XtraInstance* self, nyx::CallRecord* call) {
    DeviceState* d = self->device;
    const int32_t flag = hostio::ArgInteger(self, call, 1);
    if (d) {
        if (flag == 1) {
            dsp::ClearDomFreqStats(d);
            d->domFreqEnabled = 1;
        } else {
            d->domFreqEnabled = 0;
        }
    }
    hostio::ResultInteger(self, call, 1);
    return nyx::kOk;
}

}  // namespace lingo
