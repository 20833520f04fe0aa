// Lingo handlers of the spectrum methods: DoFFT, the frequency axis, the
// maximum queries and the dominant-frequency statistic.
#include <cstdint>
#include <cstring>

#include "acquisition/capture_ops.h"
#include "device/device_state.h"
#include "dsp/fft_engine.h"
#include "dsp/fft_plan.h"
#include "dsp/handlers.h"
#include "dsp/signal_gen.h"
#include "dsp/fft_analysis.h"
#include "host/host_io.h"
#include "platform/platform.h"

namespace dsp {
namespace {

// What an edition with signal processing adds to a spectrum: the signal
// generator as input, bio-data in the channel arrays, the window, the
// equaliser and the dominant-frequency statistic. The first edition has
// none of them: its DoFFT transforms the channel or the list as it is.
template <bool kWithProcessing>
struct SpectrumExtras {
    // The channel arrays hold loaded bio-data, which a split would overwrite.
    static bool BioDataLoaded(const device::DeviceState* d) { return d->playback.bioDataLoaded != 0; }
    static bool GeneratorOn(const device::DeviceState* d) { return d->generator.sigGenActive == 1; }
    static bool EqualiserOn(const device::DeviceState* d) { return d->spectrum.eqActive == 1; }
    // The frequency axis of the last spectrum, for GetFreqVert and the statistics.
    static void RememberShape(device::DeviceState* d, double freqStep, int32_t length) {
        d->spectrum.freqStep = freqStep;
        d->spectrum.fftLength = length;
    }
    static void Window(const device::DeviceState* d, double* re, int32_t length) { dsp::ApplyWindow(d->spectrum, re, length); }
    static void RecordDominant(device::DeviceState* d, int32_t maxBin, double freqStep) {
        dsp::RecordDominant(&d->dominant, d->playback, maxBin, freqStep);
    }
    static double DominantFrequency(const device::DeviceState* d) { return static_cast<double>(d->dominant.domFreq); }
};

template <>
struct SpectrumExtras<false> {
    static bool BioDataLoaded(const device::DeviceState*) { return false; }
    static bool GeneratorOn(const device::DeviceState*) { return false; }
    static bool EqualiserOn(const device::DeviceState*) { return false; }
    static void RememberShape(device::DeviceState*, double, int32_t) {}
    static void Window(const device::DeviceState*, double*, int32_t) {}
    static void RecordDominant(device::DeviceState*, int32_t, double) {}
    static double DominantFrequency(const device::DeviceState*) { return 0.0; }
};

using Extras = SpectrumExtras<device::edition::kHasSignalProcessing>;

// The transform input DoFFT settled on.
struct Input {
    enum Source { kNone, kChannel, kList } source = kNone;
    int32_t channel = 0;      // kChannel: the DoFFT channel number
    int32_t listCount = 0;    // kList: items in the list
    int32_t count = 0;        // samples available
};

// What DoFFT transforms: ch decoded into a channel (the capture split into
// the channel arrays first when it is not) or a list of samples, and how
// many samples there are. kNone means "return the empty list".
Input ChooseInput(host::XtraInstance* self, nyx::CallRecord* call, device::DeviceState* d) {
    Input in;
    const nyx::Value* chArg = host::Arg(call, 1);
    int32_t ch = host::ArgInteger(self, call, 1);
    if (ch <= 0) {
        // Not a positive integer: a one-element list names the channel, any
        // other count is a list of samples.
        const int32_t c = host::ListCount(self, chArg);
        if (c == 1) {
            ch = host::ListInteger(self, chArg, 1);
        } else {
            in.source = Input::kList;
            in.listCount = c;
            in.count = c;
            return in;
        }
    }
    const int32_t index = dsp::ChannelIndex(ch);
    if (index < 0 || acquisition::ChannelRoom(d->capture) == 0) return in;
    if (d->capture.channelsSplit == 0 && !Extras::BioDataLoaded(d)) acquisition::SplitChannels(&d->capture);
    in.source = Input::kChannel;
    in.channel = ch;
    // Never more samples than the arrays hold.
    const uint32_t room = acquisition::ChannelRoom(d->capture);
    in.count = d->capture.sampleCount;
    if (in.count > 0 && static_cast<uint32_t>(in.count) > room) in.count = static_cast<int32_t>(room);
    return in;
}

// Transform length and sample period for an input.
struct Shape {
    int32_t length = 0;  // L, a power of two (halved later for 51 and 52)
    int32_t m = 0;       // log2 L
    double period = dsp::kSamplePeriod;
    bool generator = false;  // the signal generator replaces the input
};

// The generator replaces the input whatever ch said; its samples span one
// second, and at most the 556 its table holds are transformed. Then the
// largest power of two not above the sample count. False: no samples.
bool ChooseShape(const device::DeviceState* d, Input* in, Shape* shape) {
    if (Extras::GeneratorOn(d)) {
        shape->generator = true;
        in->count = d->generator.sigGenN < device::kTableMax ? d->generator.sigGenN : device::kTableMax;
        if (d->generator.sigGenN != 0) shape->period = 1.0 / d->generator.sigGenN;
    }
    if (in->count <= 0) return false;
    shape->length = dsp::ChooseLength(in->count, &shape->m);
    return true;
}

// The two transform arrays of one call, from the host allocator, returned
// to it when the call ends, whichever way it ends.
class WorkArrays {
public:
    explicit WorkArrays(host::XtraInstance* self) : self_(self) {}
    ~WorkArrays() {
        host::Free(self_, re);
        host::Free(self_, im);
    }
    WorkArrays(const WorkArrays&) = delete;
    WorkArrays& operator=(const WorkArrays&) = delete;

    // re and im of `length` doubles, im all 0. False when either block
    // cannot be had (or would not fit a 32-bit size).
    bool Allocate(int32_t length) {
        const uint64_t bytes = static_cast<uint64_t>(length) * sizeof(double);
        if (length <= 0 || bytes > UINT32_MAX) return false;
        re = static_cast<double*>(host::Alloc(self_, static_cast<uint32_t>(bytes)));
        im = static_cast<double*>(host::Alloc(self_, static_cast<uint32_t>(bytes)));
        if (!re || !im) return false;
        std::memset(im, 0, static_cast<size_t>(bytes));  // all bits 0: +0.0
        return true;
    }

    double* re = nullptr;
    double* im = nullptr;

private:
    host::XtraInstance* self_;
};

// Real parts from the generator, the channel or the list. Channels 51 and
// 52 halve the shape here. False when the channel's first entries are all
// 0 ("Evaluation ERROR!" printed, beep sounded).
bool Fill(host::XtraInstance* self, nyx::CallRecord* call, device::DeviceState* d, const Input& in, Shape* shape, double* re) {
    if (shape->generator) {
        dsp::FillFromGenerator(&d->generator, re, shape->length);
        return true;
    }
    if (in.source == Input::kChannel) {
        const int32_t index = dsp::ChannelIndex(in.channel);
        if (dsp::HalvesLength(in.channel)) {
            shape->length /= 2;
            if (shape->m > 0) --shape->m;
        }
        dsp::FillFromChannel(d->capture, index, re, shape->length);
        if (dsp::ChannelLooksEmpty(d->capture, index)) {
            host::Print(self, "\nEvaluation ERROR!\n");
            platform::SimpleBeep();
            return false;
        }
        return true;
    }
    const nyx::Value* list = host::Arg(call, 1);
    host::ReadFloatList(self, list, re, shape->length);
    return true;
}

// The record's engine runs the transform (its tables kept for the next
// call); without memory for it, an engine of this call's own does.
void TransformWork(host::XtraInstance* self, device::DeviceState* d, const Shape& shape, double* re, double* im) {
    // A halved one-point transform has nothing to transform.
    if (shape.length <= 0) return;
    bool done;
    if (dsp::FftEngine* engine = dsp::PlanEngine(&d->spectrum)) {
        done = dsp::RunTransform(*engine, shape.length, shape.m, re, im);
    } else {
        dsp::FftEngine local;
        done = dsp::RunTransform(local, shape.length, shape.m, re, im);
    }
    if (!done) {
        host::Print(self, "\nFFT Error!\n");
        platform::SimpleBeep();
    }
}

// Appends bins 1 .. L/2 to the result: flag 0 the complex values, flag 1
// the (equalised) magnitudes, any other flag nothing. Returns the bin of
// the largest magnitude (flag 1), else 0.
int32_t Emit(host::XtraInstance* self, const device::DeviceState* d, nyx::Value* result, int32_t flag, const Shape& shape,
             double freqStep, double* re, const double* im) {
    int32_t maxBin = 0;
    const int32_t bins = shape.length / 2;
    if (flag == 0) {
        if (bins > 0) host::AppendFloatPairs(self, result, re + 1, im + 1, bins);
    } else if (flag == 1) {
        dsp::Magnitudes(d->spectrum, re, im, shape.length, freqStep, Extras::EqualiserOn(d), &maxBin);
        if (bins > 0) host::AppendFloats(self, result, re + 1, bins);
    }
    return maxBin;
}

}  // namespace

// DoFFT(ch, flag): spectrum of a channel, a list or the generator.
//   flag 0: re1, im1, re2, im2, ... (L values); flag 1: L/2 magnitudes.
// It chooses the input and the transform length, fills the real parts,
// applies the window, transforms and appends the bins. The transform
// arrays come from the host allocator for this call only; the engine and
// its tables stay with the record.
nyx::HostCode DoFFT(host::XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* result = host::ResultNewList(self, call);
    device::DeviceState* d = self->device;
    if (!d) return nyx::kOk;

    Input in = ChooseInput(self, call, d);
    if (in.source == Input::kNone) return nyx::kOk;
    const int32_t flag = host::ArgInteger(self, call, 2);

    Shape shape;
    if (!ChooseShape(d, &in, &shape)) return nyx::kOk;
    const double freqStep = 1.0 / (shape.length * shape.period);
    Extras::RememberShape(d, freqStep, shape.length);

    WorkArrays work(self);
    if (!work.Allocate(shape.length)) return nyx::kOk;
    if (!Fill(self, call, d, in, &shape, work.re)) return nyx::kOk;
    Extras::Window(d, work.re, shape.length);
    TransformWork(self, d, shape, work.re, work.im);
    const int32_t maxBin = Emit(self, d, result, flag, shape, freqStep, work.re, work.im);
    Extras::RecordDominant(d, maxBin, freqStep);
    return nyx::kOk;
}

// GetFreqValues: k / (sampleCount / 128 Hz) for k = 1 .. sampleCount / 2.
nyx::HostCode GetFreqValues(host::XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* result = host::ResultNewList(self, call);
    const device::DeviceState* d = self->device;
    if (!d) return nyx::kOk;
    const int32_t n = d->capture.sampleCount;
    const double step = n != 0 ? 1.0 / (n * dsp::kSamplePeriod) : 0.0;
    for (int32_t k = 1; k <= n / 2; ++k) host::AppendFloat(self, result, k * step);
    return nyx::kOk;
}

namespace {

dsp::MaxResult SearchList(host::XtraInstance* self, const nyx::Value* list, int32_t c) {
    return dsp::FindMax(c, [&](int32_t i) { return host::ListFloat(self, list, i); });
}

}  // namespace

// GetMaxValue(lFft, Freq): [position of the largest value * Freq, value].
nyx::HostCode GetMaxValue(host::XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* result = host::ResultNewList(self, call);
    const device::DeviceState* d = self->device;
    const nyx::Value* list = host::Arg(call, 1);
    int32_t c = host::ListCount(self, list);
    if (c == 1) {  // device data: nothing to search
        c = d ? d->capture.sampleCount : 0;
        if (c == 0) return nyx::kOk;
        host::AppendFloat(self, result, 0.0);
        host::AppendFloat(self, result, 0.0);
        return nyx::kOk;
    }
    if (c <= 0) return nyx::kOk;
    const double freq = host::ArgFloat(self, call, 2);
    const dsp::MaxResult r = SearchList(self, list, c);
    host::AppendFloat(self, result, r.position * freq);
    host::AppendFloat(self, result, r.value);
    return nyx::kOk;
}

// GetMaxAmp(lFft): the largest value (at least 0.0).
nyx::HostCode GetMaxAmp(host::XtraInstance* self, nyx::CallRecord* call) {
    host::ResultInteger(self, call, 0);
    const device::DeviceState* d = self->device;
    const nyx::Value* list = host::Arg(call, 1);
    int32_t c = host::ListCount(self, list);
    if (c <= 1) {  // device data: nothing to search
        c = d ? d->capture.sampleCount : 0;
        if (c == 0) return nyx::kOk;
        host::ResultFloat(self, call, 0.0);
        return nyx::kOk;
    }
    host::ResultFloat(self, call, SearchList(self, list, c).value);
    return nyx::kOk;
}

// GetMaxFreq(lFft): frequency of the largest magnitude of a DoFFT list of c
// bins from 2c points of device data (64 / c Hz per position).
nyx::HostCode GetMaxFreq(host::XtraInstance* self, nyx::CallRecord* call) {
    host::ResultInteger(self, call, 0);
    const device::DeviceState* d = self->device;
    const nyx::Value* list = host::Arg(call, 1);
    int32_t c = host::ListCount(self, list);
    if (c <= 1) {  // device data: the last DoFFT's dominant frequency
        c = d ? d->capture.sampleCount : 0;
        if (c == 0) return nyx::kOk;
        host::ResultFloat(self, call, Extras::DominantFrequency(d));
        return nyx::kOk;
    }
    const dsp::MaxResult r = SearchList(self, list, c);
    host::ResultFloat(self, call, r.position * (1.0 / (2.0 * c * dsp::kSamplePeriod)));
    return nyx::kOk;
}

// GetFreqVert: histogram entries 1 .. 32.
nyx::HostCode GetFreqVert(host::XtraInstance* self, nyx::CallRecord* call) {
    nyx::Value* result = host::ResultNewList(self, call);
    const device::DeviceState* d = self->device;
    if (!d) return nyx::kOk;
    for (int32_t i = 1; i <= dsp::kHistogramTop; ++i)
        host::AppendInteger(self, result, d->dominant.domFreqHistogram[i]);
    return nyx::kOk;
}

// GetDomFreq: the most frequent whole-Hz dominant frequency.
nyx::HostCode GetDomFreq(host::XtraInstance* self, nyx::CallRecord* call) {
    host::ResultInteger(self, call, self->device ? self->device->dominant.domFreqMode : 0);
    return nyx::kOk;
}

// EnableDomFreq(flag): 1 clears the statistic and starts counting; any
// other value stops counting and keeps the counts.
nyx::HostCode EnableDomFreq(host::XtraInstance* self, nyx::CallRecord* call) {
    device::DeviceState* d = self->device;
    const int32_t flag = host::ArgInteger(self, call, 1);
    if (d) {
        if (flag == 1) {
            dsp::ClearDomFreqStats(&d->dominant);
            d->dominant.domFreqEnabled = 1;
        } else {
            d->dominant.domFreqEnabled = 0;
        }
    }
    host::ResultInteger(self, call, 1);
    return nyx::kOk;
}

}  // namespace dsp
