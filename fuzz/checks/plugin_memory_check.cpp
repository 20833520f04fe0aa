// The fuzz build's value and list services are not instrumented by
// AddressSanitizer; they check the plug-in's bytes at their entry instead.
// This program holds that they still report what the instrumentation
// reported, as the test host's argument arrays report a handler that reads
// past its last argument: each case makes one bad call in a child process,
// which must die with ASan's report of the right kind, and one good call of
// the same service, which must not. Exit status 0 when every case holds.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "stage/host/plugin_memory.h"
#include "support/test_host.h"

namespace {

struct Case {
    const char* name;
    const char* report;  // what ASan's report must say
    std::function<void(testhost::Host&, bool bad)> run;
};

// A value block the plug-in freed; writing a handle into it is a use after free.
nyx::Value* FreedValue() {
    nyx::Value* v = new nyx::Value{};
    delete v;
    return v;
}

// A plug-in's call that reads its last argument, or (bad) the one after it.
template <bool kPast>
nyx::HostCode ReadLastArgument(host::XtraInstance*, nyx::CallRecord* rec) {
    volatile int32_t kind = rec->args[kPast ? rec->argCount : rec->argCount - 1].kind;
    (void)kind;
    return nyx::kOk;
}

// A call of 2 (short) or 20 integer arguments whose handler reads up to the
// last one, or one past it. The host releases the arguments.
void CallReading(testhost::Host& h, bool longCall, bool bad) {
    std::vector<nyx::Value> a;
    for (int32_t k = 0; k < 20; ++k) a.push_back(h.Int(k));
    const host::LingoHandler read = bad ? ReadLastArgument<true> : ReadLastArgument<false>;
    nyx::Value r{};
    if (longCall) {
        r = h.Call(read, nullptr,
                   {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14],
                    a[15], a[16], a[17], a[18], a[19]});
    } else {
        r = h.Call(read, nullptr, {a[0], a[1]});
        for (size_t k = 2; k < a.size(); ++k) h.Release(a[k]);
    }
    h.Release(r);
}

const Case kCases[] = {
    {"a read past a short call's last argument", "use-after-poison on address",
     [](testhost::Host& h, bool bad) { CallReading(h, false, bad); }},
    {"a read past a long call's last argument", "heap-buffer-overflow on address",
     [](testhost::Host& h, bool bad) { CallReading(h, true, bad); }},
    {"GetAt into a freed handle", "heap-use-after-free on address", [](testhost::Host& h, bool bad) {
         nyx::Value list = h.IntList({1, 2, 3});
         nyx::Value ok{};
         nyx::Value* out = bad ? FreedValue() : &ok;
         h.Lists()->GetAt(&list, 2, out);
         if (!bad) h.Release(ok);
         h.Release(list);
     }},
    {"FromInteger past an array", "heap-buffer-overflow on address", [](testhost::Host& h, bool bad) {
         nyx::Value* items = new nyx::Value[2]();
         h.Values()->FromInteger(7, items + (bad ? 2 : 1));
         if (!bad) h.Release(items[1]);
         delete[] items;
     }},
    {"ToFloat of a freed handle", "heap-use-after-free on address", [](testhost::Host& h, bool bad) {
         nyx::Value* v = new nyx::Value{};
         h.Values()->FromFloat(2.5, v);
         nyx::Value copy = *v;
         if (bad) delete v;
         double d = 0;
         h.Values()->ToFloat(v, &d);
         h.Release(copy);
         if (!bad) delete v;
     }},
    {"ToString into a short buffer", "WRITE of size 12", [](testhost::Host& h, bool bad) {
         nyx::Value s = h.Str("hello world");
         char* buffer = new char[bad ? 4 : 12];
         h.Values()->ToString(&s, buffer, 64);
         delete[] buffer;
         h.Release(s);
     }},
    {"Append of a freed item", "heap-use-after-free on address", [](testhost::Host& h, bool bad) {
         nyx::Value list = h.IntList({});
         nyx::Value* item = new nyx::Value{};
         h.Values()->FromInteger(5, item);
         nyx::Value copy = *item;
         if (bad) delete item;
         h.Lists()->Append(&list, item);
         h.Release(copy);
         if (!bad) delete item;
         h.Release(list);
     }},
    {"ReleaseValue of a freed handle", "heap-use-after-free on address", [](testhost::Host& h, bool bad) {
         nyx::Value* v = new nyx::Value{};
         h.Values()->FromInteger(9, v);
         nyx::Value copy = *v;
         if (bad) {
             delete v;
             h.Values()->ReleaseValue(v);
         } else {
             h.Values()->ReleaseValue(v);
             delete v;
             copy = nyx::Value{};
         }
         if (copy.kind) h.Release(copy);
     }},
};

// Runs one side of a case in a child; its stderr comes back in *report.
int RunChild(const Case& c, bool bad, std::string* report) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        testhost::Host host;
        c.run(host, bad);
        const bool clean = host.LiveValues() == 0 && host.BadReleases() == 0;
        _exit(clean ? 0 : 3);
    }
    close(pipeFds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) report->append(buf, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main() {
    int failures = 0;
    // The services' quick check reads ASan's shadow where this build's
    // runtime keeps it.
    size_t scale = 0, offset = 0;
    __asan_get_shadow_mapping(&scale, &offset);
    if (scale != 3 || offset != stage::kAsanShadowOffset) {
        std::fprintf(stderr, "FAIL ASan's shadow: scale %zu, offset %#zx; the services assume 3 and %#zx\n", scale,
                     offset, static_cast<size_t>(stage::kAsanShadowOffset));
        ++failures;
    }
    for (const Case& c : kCases) {
        std::string goodReport, badReport;
        const int good = RunChild(c, false, &goodReport);
        const int bad = RunChild(c, true, &badReport);
        const bool reported = badReport.find("ERROR: AddressSanitizer") != std::string::npos &&
                              badReport.find(c.report) != std::string::npos;
        if (good != 0 || bad == 0 || !reported) {
            ++failures;
            std::fprintf(stderr, "FAIL %s: good call exit %d, bad call exit %d%s\n--- good call:\n%s--- bad call:\n%s\n",
                         c.name, good, bad, reported ? "" : ", no matching report", goodReport.c_str(),
                         badReport.c_str());
        } else {
            std::printf("ok   %s\n", c.name);
        }
    }
    return failures == 0 ? 0 : 1;
}
