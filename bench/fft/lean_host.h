// A lean host for bench_fft: HostValues and HostLists with values that need
// no table at all. An integer or a float lives in the 16-byte handle itself
// (kind 1 or 2, the number in the words); a list handle (kind 5) holds the
// index of a vector of handles. Releasing a number is free; GetAt copies a
// handle; Append stores one. It shows what DoFFT costs when the host's value
// model costs next to nothing: the plug-in's own share of a call, including
// its required host calls (three per list item read, three per result item).
//
// Usage: LeanHost lean; lean.Attach(x) ... DoFFT(x, &call) ... lean.Detach(x);
// Lists made with MakeList are released with ReleaseValue.
#pragma once

#include <cstdint>
#include <vector>

#include "host/instance.h"
#include "nyx/host.h"

namespace fftbench {

class LeanHost {
public:
    LeanHost();
    ~LeanHost();
    LeanHost(const LeanHost&) = delete;
    LeanHost& operator=(const LeanHost&) = delete;
    // Points the instance's value and list services at this host (the old
    // ones are kept for Detach).
    void Attach(host::XtraInstance* x);
    void Detach(host::XtraInstance* x);
    nyx::Value MakeList(const std::vector<double>& items);
    nyx::Value MakeInt(int32_t n);
    // The numbers of a list handle.
    std::vector<double> Floats(const nyx::Value& list) const;
    void Release(nyx::Value* v);

    struct Values;
    struct Lists;

private:
    friend struct Values;
    friend struct Lists;
    std::vector<std::vector<nyx::Value>> lists_;
    std::vector<uint32_t> freeLists_;
    Values* values_;
    Lists* listsService_;
    nyx::HostValues* savedValues_ = nullptr;
    nyx::HostLists* savedLists_ = nullptr;
};

}  // namespace fftbench
