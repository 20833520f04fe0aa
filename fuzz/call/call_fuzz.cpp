// Fuzz target: the scripting interface's Call, as the host would drive it.
// One input is a session on one instance: some device bytes queued on
// every fake port (now and later on the fake clock), optionally a failing
// host allocation, then up to 24 calls with a random selector (mostly in
// and around the method table, sometimes any 32-bit value) and six hostile
// arguments each. Waits cost nothing: the fake clock moves on every idle
// wait. Every input must end with nothing leaked.
#include <cstddef>
#include <cstdint>

#include "common/harness.h"
#include "device/edition.h"
#include "platform/fake/fake_control.h"

namespace {

constexpr uint32_t kMethods = device::edition::kFirst ? 39u : 52u;

void QueueDeviceBytes(FuzzedDataProvider& in) {
    const std::vector<uint8_t> now = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 2048));
    const std::vector<uint8_t> later = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));
    const uint32_t delay = in.ConsumeIntegralInRange<uint32_t>(0, 7000);
    for (int n = 1; n <= 20; ++n) {
        const std::string port = "COM" + std::to_string(n);
        if (!now.empty()) platform::fake::Schedule(port, platform::fake::Now(), now);
        if (!later.empty()) platform::fake::Schedule(port, platform::fake::Now() + delay, later);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzkit::BeginInput(20);
    FuzzedDataProvider in(data, size);

    testhost::Host host;
    const uint8_t failing = in.ConsumeIntegral<uint8_t>();
    QueueDeviceBytes(in);
    if (failing & 0x80) host.FailAllocation(failing & 0x7F);  // 0 = none
    host::XtraInstance* x = host.NewInstance();
    if (host.LastCreateCode() == nyx::kOk) {
        for (int call = 0; call < 24 && in.remaining_bytes() > 0; ++call) {
            uint32_t selector;
            switch (in.ConsumeIntegralInRange<int>(0, 7)) {
                case 0: selector = in.ConsumeIntegral<uint32_t>(); break;
                case 1: selector = in.PickValueInArray<uint32_t>({0u, kMethods + 1, 0xFFFFFFFFu, 0x80000000u}); break;
                default: selector = in.ConsumeIntegralInRange<uint32_t>(1, kMethods); break;
            }
            // Six arguments after `me`: at least as many as any method declares.
            nyx::Value a1 = fuzzkit::HostileValue(host, in), a2 = fuzzkit::HostileValue(host, in);
            nyx::Value a3 = fuzzkit::HostileValue(host, in), a4 = fuzzkit::HostileValue(host, in);
            nyx::Value a5 = fuzzkit::HostileValue(host, in), a6 = fuzzkit::HostileValue(host, in);
            nyx::HostCode code = 0;
            nyx::Value r = host.CallSelector(x, selector, {a1, a2, a3, a4, a5, a6}, &code);
            host.Release(r);
            host.TakeMessages();
        }
    }
    host.DestroyInstance(x);
    fuzzkit::CheckClean(host, "fuzz_call");
    return 0;
}
