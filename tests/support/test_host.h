// The in-process host for tests: the stage's own host services
// (tools/stage/host/stage_host.h, library nyx_stagehost) with the hooks tests
// need switched on, plus helpers to build argument values and call handlers
// or whole Xtras. There is one implementation of the host services; this is
// a façade that makes instances, builds and reads values, and turns the
// stage's test hooks (message capture, refused services, failing file
// operations and registrar calls, misuse counts) into this API.
//
// Usage:
//   testhost::Host host;                       // one per test
//   XtraInstance* x = host.NewInstance();      // create routine of this edition run
//   nyx::Value r = host.Call(stats::DoAM, x, {host.List({1, 2, 3, 4})});
//   EXPECT_DOUBLE_EQ(host.AsFloat(r), 2.5);
//   host.Release(r);
//   host.DestroyInstance(x);                   // destroy routine run
//   EXPECT_EQ(host.LiveBlocks(), 0u);          // nothing leaked
// Values returned by Call and the builders belong to the test; Release them
// (or hold them in a ScopedValue). Call and CallSelector take over the
// argument values and release them afterwards. host_fixture.h has the
// GoogleTest fixture that checks a test left nothing behind.
// Link a platform backend beside this library (nyx_platform_fake for most
// tests): the destroy routine may close a serial port.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "host/instance.h"
#include "nyx/host.h"

namespace testhost {

// A number or text for list literals: host.List({1, 2.5, "a"}).
struct Item {
    enum Kind { kInt, kFloat, kString, kList } kind;
    int32_t i = 0;
    double d = 0.0;
    std::string s;
    std::vector<Item> items;
    Item(int v) : kind(kInt), i(v) {}
    Item(double v) : kind(kFloat), d(v) {}
    Item(const char* v) : kind(kString), s(v) {}
    Item(std::string v) : kind(kString), s(std::move(v)) {}
    Item(std::vector<Item> v) : kind(kList), items(std::move(v)) {}
};

// A list of numbers kept beyond any one host and handed to host after host
// without being made again (Host::Share gives a host a new value of the
// same list; the items are not copied). A fuzz target makes a host per
// input, and making and clearing its argument lists of up to 70,000 items
// every time was a tenth of its work. While a host's value of the list is
// alive the list is in use: it is never rewritten then.
class KeptList {
public:
    KeptList();
    ~KeptList();
    KeptList(const KeptList&) = delete;
    KeptList& operator=(const KeptList&) = delete;

    size_t size() const;
    bool InUse() const;
    // Makes it exactly items[0..n): in place when it is not in use, else as
    // a new list (the old one stays with its holders).
    void AssignIntegers(const int32_t* items, size_t n);
    void AssignFloats(const double* items, size_t n);
    // Rewrites items first, first + step, ... up to the end (step >= 1;
    // the list not in use).
    void SetEveryInteger(size_t first, size_t step, int32_t v);
    void SetEveryFloat(size_t first, size_t step, double v);

private:
    friend class Host;
    struct Impl;
    Impl* impl_;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Instances of the edition under test, made with its real create routine
    // (the host fills the header and zero-fills the rest first). The
    // instance memory is the test's, not a block of the host allocator, so
    // FailAllocation counts only the plug-in's own requests.
    host::XtraInstance* NewInstance();
    // Create routine result of the last NewInstance (the instance is returned
    // even when create failed, so the destroy path can be tested).
    nyx::HostCode LastCreateCode() const;
    void DestroyInstance(host::XtraInstance* x);

    // Values (each new value is live until released).
    nyx::Value Void();
    nyx::Value Int(int32_t n);
    nyx::Value Float(double d);
    nyx::Value Str(const std::string& text);  // bytes as given (Windows-1252)
    nyx::Value List(const std::vector<Item>& items);
    nyx::Value IntList(const std::vector<int32_t>& items);
    nyx::Value FloatList(const std::vector<double>& items);
    nyx::Value IntList(const int32_t* items, size_t n);  // the first n of items
    nyx::Value FloatList(const double* items, size_t n);
    // A new value of this host for a kept list: the same list, not a copy.
    nyx::Value Share(KeptList& list);
    // Releases v through the host's ReleaseValue (a value that is not alive
    // counts in BadReleases) and leaves it VOID.
    void Release(nyx::Value& v);

    // Calls a handler with arguments 1.. (argument 0, `me`, is added).
    // `code` receives the handler's host code when not null.
    nyx::Value Call(host::LingoHandler handler, host::XtraInstance* x, std::initializer_list<nyx::Value> args,
                    nyx::HostCode* code = nullptr);
    // Calls through the scripting interface's Call with a selector.
    nyx::Value CallSelector(host::XtraInstance* x, uint32_t selector, std::initializer_list<nyx::Value> args,
                            nyx::HostCode* code = nullptr);

    // Reading values.
    enum class Kind { kVoid, kInt, kFloat, kString, kList };
    Kind KindOf(const nyx::Value& v) const;
    int32_t AsInt(const nyx::Value& v) const;
    double AsFloat(const nyx::Value& v) const;
    std::string AsString(const nyx::Value& v) const;
    std::vector<int32_t> AsIntList(const nyx::Value& v) const;    // list of integers
    std::vector<double> AsFloatList(const nyx::Value& v) const;   // list of numbers
    int32_t ListCount(const nyx::Value& v) const;                 // -1 for a value that is no list
    // The same readings of a value the caller is done with: it is released.
    int32_t TakeInt(nyx::Value v);
    double TakeFloat(nyx::Value v);
    std::string TakeString(nyx::Value v);
    std::vector<int32_t> TakeIntList(nyx::Value v);
    std::vector<double> TakeFloatList(nyx::Value v);

    // Message window: everything printed since the last TakeMessages.
    std::string TakeMessages();

    // Memory: blocks and values still alive; make the Nth allocation from
    // now on (1 = the next) return null (0 = never). Only the plug-in's
    // Alloc calls count here (the stage also counts its host objects).
    size_t LiveBlocks() const;
    size_t LiveValues() const;
    void FailAllocation(uint64_t nth);
    uint64_t Allocations() const;  // allocations so far
    size_t BlockSize(const void* block) const;  // bytes of a live block, 0 if none
    // Frees of blocks the allocator never gave (or gave and took back), and
    // releases of values that are not alive: each is a fault of the caller.
    size_t BadFrees() const;
    size_t BadReleases() const;

    // Host service references the plug-in still holds (from QueryInterface
    // and CreateObject, files and streams included); 0 after a clean destroy.
    int32_t ServiceRefs() const;
    // Make QueryInterface / CreateObject of the service with this interface
    // id fail with `code` (kOk: succeed but leave the output empty).
    void RefuseService(const nyx::Guid& iid, nyx::HostCode code);
    // Make a file operation fail with `code`: op is one of "SetPath",
    // "GetStream", "Exists", "Create", "Delete", "Open", "Write".
    void FailFileOp(const std::string& op, nyx::HostCode code);
    // Codes that AddEntry and RegistryEntry::Put return (kOk: work normally).
    void FailRegistrar(nyx::HostCode addEntry, nyx::HostCode put);
    int32_t RegistrarPuts() const;  // Put calls so far

    // The raw services, for tests of the boundary itself.
    nyx::HostCallback* Callback();
    nyx::HostAllocator* Allocator();
    nyx::HostValues* Values();
    nyx::HostLists* Lists();
    nyx::HostMessages* Messages();
    nyx::HostRegistrar* Registrar();
    // Text stored under "msgTable" by the last Register through Registrar()
    // (any dictionary is accepted).
    std::string RegisteredText() const;

private:
    // Call and CallSelector: `call(context, record)` runs with the record's
    // arguments `me`, args..., which are released afterwards.
    using Caller = nyx::HostCode (*)(void* context, nyx::CallRecord* record);
    nyx::Value Run(std::initializer_list<nyx::Value> args, nyx::HostCode* code, Caller call, void* context,
                   uint32_t selector);
    struct Impl;
    Impl* impl_;
};

// ---- Scoped holders: each gives back what it holds when it goes ----------

// A value released through the host at the end of the scope. Take() hands
// the value on (to Call, which releases its arguments itself).
class ScopedValue {
public:
    ScopedValue(Host& host, nyx::Value v) : host_(&host), v_(v) {}
    ~ScopedValue() { Reset(); }
    ScopedValue(ScopedValue&& o) noexcept : host_(o.host_), v_(o.Take()) {}
    ScopedValue& operator=(ScopedValue&& o) noexcept {
        if (this != &o) {
            Reset();
            host_ = o.host_;
            v_ = o.Take();
        }
        return *this;
    }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

    const nyx::Value& get() const { return v_; }
    nyx::Value* ptr() { return &v_; }  // an output slot or an argument
    nyx::Value Take() {
        nyx::Value v = v_;
        v_ = nyx::Value{0, {0, 0, 0}};
        return v;
    }
    void Reset() {
        if (v_.kind != 0) host_->Release(v_);
    }

private:
    Host* host_;
    nyx::Value v_;
};

// A counted interface reference, released at the end of the scope. Out()
// is the slot to give QueryInterface, CreateObject or DllGetInterface.
template <class T>
class ScopedRef {
public:
    ScopedRef() = default;
    explicit ScopedRef(T* p) : p_(p) {}
    ~ScopedRef() { Reset(); }
    ScopedRef(const ScopedRef&) = delete;
    ScopedRef& operator=(const ScopedRef&) = delete;

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void** Out() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }
    T* Take() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
};

// A block of a host allocator, freed at the end of the scope.
class ScopedBlock {
public:
    ScopedBlock(nyx::HostAllocator* allocator, uint32_t bytes)
        : allocator_(allocator), block_(allocator->Alloc(bytes)) {}
    ~ScopedBlock() {
        if (block_) allocator_->Free(block_);
    }
    ScopedBlock(const ScopedBlock&) = delete;
    ScopedBlock& operator=(const ScopedBlock&) = delete;
    void* get() const { return block_; }

private:
    nyx::HostAllocator* allocator_;
    void* block_;
};

}  // namespace testhost
