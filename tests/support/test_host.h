// An in-process host for tests: real implementations of every host service
// over tracked memory, a message log, a file service over real files, and
// helpers to build argument values and call handlers or whole Xtras.
//
// Usage:
//   testhost::Host host;                       // one per test
//   XtraInstance* x = host.NewInstance();      // create routine of this edition run
//   nyx::Value r = host.Call(lingo::DoAM, x, {host.List({1, 2, 3, 4})});
//   EXPECT_DOUBLE_EQ(host.AsFloat(r), 2.5);
//   host.Release(r);
//   host.DestroyInstance(x);                   // destroy routine run
//   EXPECT_EQ(host.LiveBlocks(), 0u);          // nothing leaked
// Values returned by Call and the builders belong to the test; Release them
// (or let ~Host report them as leaks through LiveValues()). Call and
// CallSelector take over the argument values and release them afterwards.
// Link a platform backend beside this library (nyx_platform_fake for most
// tests): the destroy routine may close a serial port.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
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

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Instances of the edition under test, made with its real create routine
    // (the host fills the header and zero-fills the rest first).
    XtraInstance* NewInstance();
    // Create routine result of the last NewInstance (the instance is returned
    // even when create failed, so the destroy path can be tested).
    nyx::HostCode LastCreateCode() const;
    void DestroyInstance(XtraInstance* x);

    // Values (each new value is tracked until released).
    nyx::Value Void();
    nyx::Value Int(int32_t n);
    nyx::Value Float(double d);
    nyx::Value Str(const std::string& text);  // bytes as given (Windows-1252)
    nyx::Value List(const std::vector<Item>& items);
    nyx::Value IntList(const std::vector<int32_t>& items);
    nyx::Value FloatList(const std::vector<double>& items);
    void Release(nyx::Value& v);

    // Calls a handler with arguments 1.. (argument 0, `me`, is added).
    // `code` receives the handler's host code when not null.
    nyx::Value Call(LingoHandler handler, XtraInstance* x, std::initializer_list<nyx::Value> args,
                    nyx::HostCode* code = nullptr);
    // Calls through the scripting interface's Call with a selector.
    nyx::Value CallSelector(XtraInstance* x, uint32_t selector, std::initializer_list<nyx::Value> args,
                            nyx::HostCode* code = nullptr);

    // Reading values.
    enum class Kind { kVoid, kInt, kFloat, kString, kList };
    Kind KindOf(const nyx::Value& v) const;
    int32_t AsInt(const nyx::Value& v) const;
    double AsFloat(const nyx::Value& v) const;
    std::string AsString(const nyx::Value& v) const;
    std::vector<int32_t> AsIntList(const nyx::Value& v) const;    // list of integers
    std::vector<double> AsFloatList(const nyx::Value& v) const;   // list of numbers
    int32_t ListCount(const nyx::Value& v) const;

    // Message window: everything printed since the last TakeMessages.
    std::string TakeMessages();

    // Memory: blocks and values still alive; make the Nth allocation from
    // now on (1 = the next) return null (0 = never).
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
    // and CreateObject, streams included); 0 after a clean destroy.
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
    // Text stored under "msgTable" by the last Register through Registrar().
    std::string RegisteredText() const;

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace testhost
