#include "harness.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <unistd.h>

#include "platform/fake/fake_control.h"

namespace fuzzkit {
namespace {

std::filesystem::path& Scratch() {
    static std::filesystem::path dir;
    return dir;
}

}  // namespace

void EnterScratch() {
    if (!Scratch().empty()) return;
    // In memory where the system has a tmpfs for it (every input writes and
    // reads its files: a disk-backed folder costs a journal commit each),
    // else the temporary folder.
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (access(base.c_str(), W_OK | X_OK) != 0) base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "nyx-fuzz-%ld", static_cast<long>(getpid()));
    Scratch() = base / leaf;
    std::filesystem::create_directories(Scratch(), ec);
    std::filesystem::current_path(Scratch(), ec);
    if (ec) {
        std::fprintf(stderr, "fuzz: cannot enter scratch folder %s\n", Scratch().c_str());
        std::abort();
    }
    // The folder goes when the process ends normally.
    std::atexit([] {
        std::error_code e;
        std::filesystem::current_path("/", e);
        std::filesystem::remove_all(Scratch(), e);
    });
}

void ClearScratch() {
    // Most inputs leave the folder empty (the files target writes none of
    // its files there): one stream kept open and read again from its start
    // finds that out without a new stream and its buffer per input.
    static DIR* const dir = opendir(Scratch().c_str());
    if (dir) {
        rewinddir(dir);
        bool empty = true;
        while (const dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                empty = false;
                break;
            }
        }
        if (empty) return;
    }
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(Scratch(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code e;
        std::filesystem::remove_all(it->path(), e);
    }
}

void ResetWorld(int ports) {
    platform::fake::Reset(1000);
    platform::fake::SetIdleJump(true);  // a 5000 ms wait in a few turns, same outcome
    for (int n = 1; n <= ports; ++n) platform::fake::AddPort("COM" + std::to_string(n));
}

void BeginInput(int ports) {
    EnterScratch();
    ResetWorld(ports);
    ClearScratch();
}

std::string HostileString(FuzzedDataProvider& in) {
    std::string s;
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: break;  // empty
        case 1: s = in.ConsumeRandomLengthString(300); break;
        case 2: s = in.PickValueInArray({"COM1", "COM2", "COM5", "COM10", "COM20", "COM21", "com7", "COM0"}); break;
        case 3: s = in.PickValueInArray({"%s%s%s%n", "%ld %ld %ld", "%%", "100%", "\xDF\xFF\x80", "a\0b"}); break;
        case 4: {  // long: 255 .. 10,000 bytes of one repeated piece
            const size_t n = in.ConsumeIntegralInRange<size_t>(250, 10000);
            static const std::string kPieces[] = {"x", "%s", "\xE9", std::string(1, '\0'), "ab%"};
            const std::string& piece = in.PickValueInArray(kPieces);
            while (s.size() < n) s += piece;
            s.resize(n);
            break;
        }
        default: s = in.ConsumeRandomLengthString(10000); break;
    }
    for (char& c : s)
        if (c == '/' || c == '\\') c = '_';
    return s;
}

int32_t HostileInt(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return in.ConsumeIntegral<int32_t>();
    return in.PickValueInArray<int32_t>({0, 1, -1, 2, 7, 128, 255, 256, 896, 4096, 4097, 65535, 65536,
                                         std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                         -3, 1000000000, 50, 51, 52, 6, 8, 9600});
}

double HostileFloat(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return in.ConsumeFloatingPoint<double>();
    return in.PickValueInArray<double>({0.0, -0.0, 1.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::denorm_min(), 1e-310, 1e308, -1e308,
                                        2147483648.0, -2147483649.0, 4294967296.0, 0.5, 64.0, 1e-9});
}

namespace {

// A kept list of n integers (or floats) that no host holds now: the first
// free one of its length and kind, or a new one (empty: the caller fills it).
// The pools are never destroyed: at exit the stage's cache of item blocks,
// which their lists would go back to, may already be gone.
struct KeptEntry {
    testhost::KeptList list;
    uint64_t base = 0;  // the bits of the base its items hold
};
KeptEntry& Kept(size_t n, bool floats) {
    using Pools = std::map<std::pair<size_t, bool>, std::vector<std::unique_ptr<KeptEntry>>>;
    static Pools* const pools = new Pools;
    std::vector<std::unique_ptr<KeptEntry>>& pool = (*pools)[{n, floats}];
    for (const std::unique_ptr<KeptEntry>& e : pool)
        if (!e->list.InUse()) return *e;
    pool.push_back(std::make_unique<KeptEntry>());
    return *pool.back();
}

testhost::Item HostileItem(FuzzedDataProvider& in, int depth, size_t* budget) {
    switch (in.ConsumeIntegralInRange<int>(0, depth > 0 ? 3 : 2)) {
        case 0: return testhost::Item(static_cast<int>(HostileInt(in)));
        case 1: return testhost::Item(HostileFloat(in));
        case 2: {
            std::string s = in.ConsumeRandomLengthString(40);
            return testhost::Item(s);
        }
        default: {
            std::vector<testhost::Item> items;
            const size_t n = in.ConsumeIntegralInRange<size_t>(0, 8);
            for (size_t i = 0; i < n && *budget > 0; ++i, --*budget) items.push_back(HostileItem(in, depth - 1, budget));
            return testhost::Item(std::move(items));
        }
    }
}

}  // namespace

nyx::Value HostileValue(testhost::Host& host, FuzzedDataProvider& in, int depth) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0: return host.Void();
        case 1: case 2: return host.Int(HostileInt(in));
        case 3: return host.Float(HostileFloat(in));
        case 4: return host.Str(HostileString(in));
        case 5: {  // a plain list of numbers, short or huge
            const size_t n = in.PickValueInArray<size_t>({0, 1, 2, 3, 64, 127, 128, 129, 1024, 65536, 70000});
            const bool floats = in.ConsumeBool();
            const int32_t base = HostileInt(in);
            const double fbase = HostileFloat(in);
            // The items are made in buffers kept from input to input: a
            // huge one is above AddressSanitizer's 128 KiB, where every new
            // block is a fresh mapping that faults in page by page. Item i
            // is i % 251 (floats) or i % 256 (integers) but every 7th (5th)
            // from 3 (2), which is the input's base: the buffers hold the
            // pattern (grown to the largest list so far), and each input
            // writes only its base into its first n.
            //
            // A list of 1024 items and more is also kept itself, as a
            // testhost::KeptList: this input's base is written into the
            // kept list (unless it holds that base already) and a new
            // value of it is handed out, so that a huge list is neither
            // made nor cleared again. A list a call appended to is made
            // again; one still in use (two arguments of one call of the
            // same length) is left alone and another is taken.
            if (floats) {
                static std::vector<double> v;
                while (v.size() < n) v.push_back(static_cast<double>(v.size() % 251));
                for (size_t i = 3; i < n; i += 7) v[i] = fbase;
                if (n < 1024) return host.FloatList(v.data(), n);
                uint64_t bits;
                std::memcpy(&bits, &fbase, sizeof bits);
                KeptEntry& kept = Kept(n, true);
                if (kept.list.size() != n) kept.list.AssignFloats(v.data(), n);
                else if (kept.base != bits) kept.list.SetEveryFloat(3, 7, fbase);
                kept.base = bits;
                return host.Share(kept.list);
            }
            static std::vector<int32_t> v;
            while (v.size() < n) v.push_back(static_cast<int32_t>(v.size() % 256));
            for (size_t i = 2; i < n; i += 5) v[i] = base;
            if (n < 1024) return host.IntList(v.data(), n);
            KeptEntry& kept = Kept(n, false);
            const uint64_t bits = static_cast<uint32_t>(base);
            if (kept.list.size() != n) kept.list.AssignIntegers(v.data(), n);
            else if (kept.base != bits) kept.list.SetEveryInteger(2, 5, base);
            kept.base = bits;
            return host.Share(kept.list);
        }
        default: {  // mixed and nested
            size_t budget = 200;
            std::vector<testhost::Item> items;
            const size_t n = in.ConsumeIntegralInRange<size_t>(0, 16);
            for (size_t i = 0; i < n && budget > 0; ++i, --budget) items.push_back(HostileItem(in, depth, &budget));
            return host.List(items);
        }
    }
}

void CheckClean(testhost::Host& host, const char* target) {
    const size_t blocks = host.LiveBlocks(), values = host.LiveValues();
    const size_t badFrees = host.BadFrees(), badReleases = host.BadReleases();
    const int32_t refs = host.ServiceRefs();
    if (blocks || values || badFrees || badReleases || refs) {
        std::fprintf(stderr,
                     "%s: host not clean after the input: %zu blocks, %zu values alive, %zu bad frees, "
                     "%zu bad releases, %d service references\n",
                     target, blocks, values, badFrees, badReleases, static_cast<int>(refs));
        std::abort();
    }
    if (platform::port::PortsOpen() != 0) {
        std::fprintf(stderr, "%s: %u ports left open\n", target, static_cast<unsigned>(platform::port::PortsOpen()));
        std::abort();
    }
    // The world's input, handles and records go now rather than at the
    // next input's start: libFuzzer runs an input a second time (and then
    // looks for leaks) whenever it ends with more blocks than it began with.
    platform::fake::Reset(1000);
}

}  // namespace fuzzkit
