// Fuzz target: the byte stream from the device. The input's tail chooses
// the queue size, the pacing of the bytes on the fake clock and a short
// programme of acquisition calls; the rest of the input is the stream, as
// received on the wire (bit-reversed). Built once per edition, so both
// frame formats (7 and 13 bytes) are read. The programme may also unplug
// the port or raise line errors mid-way.
#include <cstddef>
#include <cstdint>

#include "acquisition/handlers.h"
#include "common/harness.h"
#include "device/edition.h"
#include "dsp/handlers.h"
#include "platform/fake/fake_control.h"
#include "serial/handlers.h"

namespace {

enum Op : uint8_t { kSync, kFrames, kRecord, kEval, kReadBytes, kCount, kError, kSave, kFft, kUnplug, kRaise, kOps };

struct Step {
    Op op;
    int32_t a, b;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzkit::BeginInput(1);
    FuzzedDataProvider in(data, size);

    // Controls come from the end of the input, the stream is what is left.
    const int32_t queue = in.PickValueInArray<int32_t>({0, 4096, 8192, 1 << 16, 1 << 20, 7, -1});
    const uint32_t chunk = in.ConsumeIntegralInRange<uint32_t>(1, 2048);
    const double period = in.ConsumeIntegralInRange<uint32_t>(0, 400) / 10.0;  // ms between chunks
    std::vector<Step> steps(in.ConsumeIntegralInRange<size_t>(1, 8));
    for (Step& s : steps) {
        s.op = static_cast<Op>(in.ConsumeIntegralInRange<uint8_t>(0, kOps - 1));
        s.a = in.ConsumeIntegralInRange<int32_t>(-2, 700);
        s.b = in.ConsumeIntegralInRange<int32_t>(0, 60);
    }
    const std::vector<uint8_t> stream = in.ConsumeRemainingBytes<uint8_t>();
    if (!stream.empty()) platform::fake::Stream("COM1", platform::fake::Now(), stream, chunk, period);

    testhost::Host host;
    host::XtraInstance* x = host.NewInstance();
    auto call = [&](host::LingoHandler h, std::initializer_list<nyx::Value> args) {
        nyx::Value r = host.Call(h, x, args);
        host.Release(r);
        host.TakeMessages();
    };
    call(serial::OpenNyxConnection, {host.Str("COM1"), host.Int(queue)});
    call(serial::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)});
    call(acquisition::SetNyxTmpFile, {host.Str("capture.txt")});

    static const int32_t kChannels[] = {0, 1, 2, 3, 4, 5, 6, 7, 50, 51, 52, -1, 255};
    for (const Step& s : steps) {
        switch (s.op) {
            case kSync: call(acquisition::NyxSynchronize, {}); break;
            case kFrames: call(acquisition::ReadNyxFrame, {host.Int(s.a)}); break;
            case kRecord: call(acquisition::RecordNyxSample, {host.Int(s.a % 8), host.Int(s.b & 1)}); break;
            case kEval: call(acquisition::GetNyxEvaluation, {host.Int(kChannels[s.b % 13])}); break;
            case kReadBytes: call(serial::ReadNyxByte, {host.Int(s.a * 7)}); break;
            case kCount: call(serial::GetBufferCount, {}); break;
            case kError: call(serial::GetCommError, {}); break;
            case kSave: call(acquisition::SaveNyxComm, {host.Str("saved.txt")}); break;
            case kFft: call(dsp::DoFFT, {host.Int(kChannels[s.b % 13]), host.Int(s.a & 1)}); break;
            case kUnplug: platform::fake::Unplug("COM1"); break;
            case kRaise: platform::fake::RaiseErrors("COM1", static_cast<uint32_t>(s.a) & 0x1FF); break;
            default: break;
        }
    }
    call(serial::CloseNyxConnection, {});
    host.DestroyInstance(x);
    fuzzkit::CheckClean(host, "fuzz_stream");
    return 0;
}
