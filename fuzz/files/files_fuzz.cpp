// Fuzz target: files as the plug-in reads them back. A connected instance
// records a few blocks of a clean simulated stream into the capture file;
// then the file is replaced by the input's first part and read back by the
// load mode of RecordNyxSample and by GetNyxEvaluation, before and after a
// further append (a file that has grown beyond the load buffer). In the
// second edition the input's second part is also played as a bio-data file
// with LoadBioData, chunk by chunk, and transformed with DoFFT. The files
// are the fake backend's in memory (platform_files_memory_test holds them
// to the real files' behaviour), so an input costs no system calls.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "acquisition/handlers.h"
#include "common/harness.h"
#include "device/device_state.h"
#include "device/edition.h"
#include "dsp/handlers.h"
#include "platform/fake/fake_control.h"
#include "platform/files.h"
#include "serial/handlers.h"
#include "sim/device_model.h"

namespace {

// Wire bytes of a clean stream in this edition's frame format.
const std::vector<uint8_t>& CleanStream() {
    static const std::vector<uint8_t> bytes = [] {
        sim::SimOptions o;
        o.firstEdition = device::edition::kFirst;
        sim::DeviceModel model(o);
        std::vector<uint8_t> out;
        for (int k = 0; k < 128 * 6; ++k) model.NextFrame(out);
        return out;
    }();
    return bytes;
}

// Replaces a file's contents as another program would (the same file,
// emptied and rewritten), through the platform's files: in memory here.
void WriteFile(const char* name, const std::string& bytes) {
    platform::files::File* f = platform::files::OpenRegularFile(name, platform::files::FileMode::kTruncate);
    if (!f || !platform::files::WriteFileBytes(f, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        std::fprintf(stderr, "fuzz_files: cannot write %s\n", name);
        std::abort();
    }
    platform::files::CloseFile(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzkit::BeginInput(1);
    FuzzedDataProvider in(data, size);

    const int blocks = in.ConsumeIntegralInRange<int>(0, 3);
    const bool bumpCount = in.ConsumeBool();
    const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 100000);
    const int32_t bioMax = in.PickValueInArray<int32_t>({0, -1, 1, 64, 128, 129, 5851, 6000, 1 << 30});
    const int32_t bioReset = in.ConsumeIntegralInRange<int32_t>(-1, 2);
    const uint8_t channels = in.ConsumeIntegral<uint8_t>();
    const std::string capture = in.ConsumeRandomLengthString(200000);
    const std::string bio = in.ConsumeRemainingBytesAsString();

    platform::fake::Stream("COM1", platform::fake::Now(), CleanStream(), device::edition::kFrameBytes, 7.8125);
    testhost::Host host;
    host::XtraInstance* x = host.NewInstance();
    auto call = [&](host::LingoHandler h, std::initializer_list<nyx::Value> args) {
        nyx::Value r = host.Call(h, x, args);
        host.Release(r);
        host.TakeMessages();
    };
    static const int32_t kChannels[] = {0, 1, 2, 3, 4, 6, 7, 50, 51, 52, 5, -1};
    auto evaluate = [&] {
        call(acquisition::RecordNyxSample, {host.Int(0), host.Int(0)});
        for (int i = 0; i < 3; ++i) call(acquisition::GetNyxEvaluation, {host.Int(kChannels[(channels >> (2 * i)) % 12])});
    };

    call(serial::OpenNyxConnection, {host.Str("COM1"), host.Int(1 << 16)});
    call(serial::SetupNyxConnection, {host.Int(9600), host.Int(8), host.Int(0), host.Int(0)});
    call(acquisition::SetNyxTmpFile, {host.Str("capture.txt")});
    for (int b = 0; b < blocks; ++b) call(acquisition::RecordNyxSample, {host.Int(1), host.Int(b == 0 ? 1 : 0)});
    // Any count is reachable by recording long enough; the file decides
    // how many values are really there.
    if (bumpCount && x->device) x->device->captureFile.tmpFileValues = count;

    WriteFile("capture.txt", capture);
    evaluate();
    call(acquisition::RecordNyxSample, {host.Int(1), host.Int(0)});  // the file grows past the load buffer
    evaluate();

    if (!device::edition::kFirst) {
        WriteFile("bio.txt", bio);
        for (int chunk = 0; chunk < 3; ++chunk) {
            call(dsp::LoadBioData, {host.Str("bio.txt"), host.Int(bioMax), host.Int(chunk == 0 ? bioReset : 0)});
            call(dsp::DoFFT, {host.Int(kChannels[(channels + chunk) % 12]), host.Int(chunk & 1)});
            call(acquisition::GetNyxEvaluation, {host.Int(kChannels[(channels >> 4) % 12])});
        }
    }
    call(serial::CloseNyxConnection, {});
    host.DestroyInstance(x);
    fuzzkit::CheckClean(host, "fuzz_files");
    return 0;
}
