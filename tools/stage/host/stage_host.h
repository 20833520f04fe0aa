// The stage's side of the host boundary: one StageHost per run holds the
// tracked memory, the value table and one object per host service.
//
// Ownership: the service objects are owned by StageHost and hand out
// counted references (QueryInterface/AddRef/Release), which must all be
// released by the end of the run. HostFile and HostStream objects are made
// per request and deleted on their last Release. Registry entries belong to
// the registrar (the Xtra does not release them).
// CheckAtExit reports what is still held: references, files, streams, values
// and memory blocks.
//
// The same host serves the unit tests in process (tests/support/test_host.h),
// which need a few hooks the stage itself leaves at their defaults: message
// capture, refused services, failing file operations, registrar failure
// codes, and misuse counts (see "Hooks" below and in HostMemory and
// Registrar). None of them is read on a value or list fast path.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nyx/host.h"
#include "stage/host/diagnostics.h"
#include "stage/host/host_files.h"
#include "stage/host/host_memory.h"
#include "stage/host/value_table.h"

namespace stage {

struct StageHost;

// AddRef/Release bookkeeping of a service object owned by the host.
class ServiceRefs {
public:
    ServiceRefs(StageHost* host, const char* name) : host_(host), name_(name) {}
    uint32_t Add() { return static_cast<uint32_t>(++refs_); }
    uint32_t Drop();
    int Refs() const { return refs_; }
    const char* Name() const { return name_; }

protected:
    StageHost* host_;

private:
    const char* name_;
    int refs_ = 0;
};

class ValuesService : public nyx::HostValues, public ServiceRefs {
public:
    explicit ValuesService(StageHost* h) : ServiceRefs(h, "HostValues") {}
    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override;
    uint32_t NYX_STDCALL AddRef() override { return Add(); }
    uint32_t NYX_STDCALL Release() override { return Drop(); }
    nyx::HostCode NYX_STDCALL ToInteger(const nyx::Value* v, int32_t* out) override;
    nyx::HostCode NYX_STDCALL ToFloat(const nyx::Value* v, double* out) override;
    nyx::HostCode NYX_STDCALL ToString(const nyx::Value* v, char* buffer, uint32_t size) override;
    nyx::HostCode NYX_STDCALL FromInteger(int32_t n, nyx::Value* out) override;
    nyx::HostCode NYX_STDCALL FromFloat(double d, nyx::Value* out) override;
    nyx::HostCode NYX_STDCALL FromString(const char* text, nyx::Value* out) override;
    nyx::HostCode NYX_STDCALL ReleaseValue(nyx::Value* v) override;

private:
    // The whole of each call; the calls above first try a number's fast path.
    NYX_STAGE_COLD nyx::HostCode ToFloatFull(const nyx::Value* v, double* out);
    NYX_STAGE_COLD nyx::HostCode ReleaseFull(nyx::Value* v);
    NYX_STAGE_COLD nyx::HostCode StoreFull(uint64_t word, Kind kind, nyx::Value* out, const char* who);
};

class ListsService : public nyx::HostLists, public ServiceRefs {
public:
    explicit ListsService(StageHost* h) : ServiceRefs(h, "HostLists") {}
    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override;
    uint32_t NYX_STDCALL AddRef() override { return Add(); }
    uint32_t NYX_STDCALL Release() override { return Drop(); }
    nyx::HostCode NYX_STDCALL NewList(nyx::Value* out) override;
    nyx::HostCode NYX_STDCALL Append(nyx::Value* list, const nyx::Value* item) override;
    int32_t NYX_STDCALL Count(const nyx::Value* list) override;
    nyx::HostCode NYX_STDCALL GetAt(const nyx::Value* list, int32_t position, nyx::Value* out) override;

private:
    NYX_STAGE_COLD nyx::HostCode AppendFull(nyx::Value* list, const nyx::Value* item);
    NYX_STAGE_COLD nyx::HostCode GetAtFull(const nyx::Value* list, int32_t position, nyx::Value* out);
};

class MessagesService : public nyx::HostMessages, public ServiceRefs {
public:
    explicit MessagesService(StageHost* h) : ServiceRefs(h, "HostMessages") {}
    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override;
    uint32_t NYX_STDCALL AddRef() override { return Add(); }
    uint32_t NYX_STDCALL Release() override { return Drop(); }
    nyx::HostCode NYX_STDCALL Print(const char* text) override;
    nyx::HostCode NYX_STDCALL Print1(const char* format, int32_t a) override;
    nyx::HostCode NYX_STDCALL Print2(const char* format, int32_t a, int32_t b) override;
};

class CallbackService : public nyx::HostCallback, public ServiceRefs {
public:
    explicit CallbackService(StageHost* h) : ServiceRefs(h, "HostCallback") {}
    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override;
    uint32_t NYX_STDCALL AddRef() override { return Add(); }
    uint32_t NYX_STDCALL Release() override { return Drop(); }
    nyx::HostCode NYX_STDCALL CreateObject(const nyx::Guid* classId, const nyx::Guid* iid, void** out) override;
};

// Registration: one dictionary per plug-in file; AddEntry makes an entry
// (class id, interface id) whose Put stores keyed items.
class Registrar : public nyx::HostRegistrar {
public:
    struct Entry;
    explicit Registrar(StageHost* h);
    ~Registrar();
    nyx::HostCode NYX_STDCALL QueryInterface(const nyx::Guid* iid, void** out) override;
    uint32_t NYX_STDCALL AddRef() override { return 1; }
    uint32_t NYX_STDCALL Release() override { return 1; }
    nyx::HostCode NYX_STDCALL AddEntry(void* xtraDictionary, const nyx::Guid* classId, const nyx::Guid* iid,
                                       nyx::RegistryEntry** out) override;

    // A dictionary the registrar accepts in AddEntry.
    void OpenDictionary(void* dict);
    // The item stored under key by any entry of dict, and that entry's class.
    bool Find(void* dict, const std::string& key, std::string* data, nyx::Guid* classId) const;

    // Hooks for tests. AcceptAnyDictionary: AddEntry opens a dictionary it
    // does not know instead of refusing it (a test registers into a
    // dictionary of its own). FailWith: the codes AddEntry and Put return
    // instead of working (kOk: work normally). Puts: Put calls so far.
    // LastItem: the item stored under key by the entry made last.
    void AcceptAnyDictionary(bool accept) { acceptAny_ = accept; }
    void FailWith(nyx::HostCode addEntry, nyx::HostCode put) {
        addEntryCode_ = addEntry;
        putCode_ = put;
    }
    int Puts() const { return puts_; }
    bool LastItem(const std::string& key, std::string* data) const;

private:
    StageHost* host_;
    std::map<void*, std::vector<std::unique_ptr<Entry>>> dicts_;
    Entry* last_ = nullptr;
    bool acceptAny_ = false;
    nyx::HostCode addEntryCode_ = nyx::kOk;
    nyx::HostCode putCode_ = nyx::kOk;
    int puts_ = 0;
};

struct StageHost {
    Diagnostics diag;
    HostMemory memory{&diag};
    ValueTable values;
    int floatPrecision = 4;
    nyx::Value* currentResult = nullptr;  // result slot of the running call
    FILE* messageOut = stdout;
    int liveFiles = 0;
    int liveStreams = 0;

    ValuesService valuesService{this};
    ListsService listsService{this};
    MessagesService messagesService{this};
    CallbackService callbackService{this};
    Registrar registrar{this};

    // ---- Hooks (defaults: off) ----
    // Print, Print1 and Print2 append their text here instead of writing it
    // to messageOut.
    std::string* messageLog = nullptr;
    // Host objects (CreateObject, GetStream) are charged as an allocation of
    // the memory's count, so that --fail-alloc reaches their failure paths;
    // false counts only the allocations of memory itself.
    bool chargeHostObjects = true;
    // QueryInterface (of the callback) and CreateObject for this interface
    // id fail with the code; kOk succeeds with an empty output.
    void RefuseService(const nyx::Guid& iid, nyx::HostCode code) { refusals_.push_back({iid, code}); }
    // A file or stream operation that fails with this code (kOk: works).
    void FailFileOp(FileOp op, nyx::HostCode code) { fileFailures_[static_cast<int>(op)] = code; }
    nyx::HostCode FileFailure(FileOp op) const { return fileFailures_[static_cast<int>(op)]; }
    // Charges one allocation for a new host object (see chargeHostObjects);
    // false when that allocation fails.
    bool ChargeHostObject(const char* who);
    // True when iid is refused; *code is then the answer to give.
    bool Refused(const nyx::Guid* iid, nyx::HostCode* code) const;
    // ReleaseValue calls of a released or unknown value (each also reported).
    size_t BadReleases() const { return badReleases_; }
    // References held on the four services, plus the file and stream
    // objects still alive (what CheckAtExit reports as leaks of them).
    int ServiceRefsHeld() const;

    // Writes a new handle into an out slot, first releasing what the running
    // call's result slot held when out is that slot.
    NYX_STAGE_INLINE nyx::HostCode Store(LValue&& v, nyx::Value* out, const char* who) {
        if (NYX_STAGE_UNLIKELY(!out || (out == currentResult && out->kind != 0)))
            return StoreSlow(std::move(v), out, who);
        try {
            values.Put(std::move(v), out);
        } catch (...) {
            *out = nyx::Value{0, {0, 0, 0}};
            return nyx::kErrOutOfMemory;
        }
        return nyx::kOk;
    }
    // Store of a copy of v: no temporary for the common case of a number.
    NYX_STAGE_INLINE nyx::HostCode StoreCopy(const LValue& v, nyx::Value* out, const char* who) {
        if (NYX_STAGE_UNLIKELY(!out || (out == currentResult && out->kind != 0)))
            return StoreSlow(LValue(v), out, who);
        try {
            values.PutCopy(v, out);
        } catch (...) {
            *out = nyx::Value{0, {0, 0, 0}};
            return nyx::kErrOutOfMemory;
        }
        return nyx::kOk;
    }
    // Store into a null slot (misuse) or over the running call's result.
    NYX_STAGE_COLD nyx::HostCode StoreSlow(LValue&& v, nyx::Value* out, const char* who);
    // Lookup that reports a dead handle as misuse.
    NYX_STAGE_INLINE const LValue* Read(const nyx::Value* h, const char* who) {
        const LValue* v = h ? values.Lookup(h) : nullptr;
        if (NYX_STAGE_UNLIKELY(!v)) ReportRead(h, who);
        return v;
    }
    NYX_STAGE_COLD void ReportRead(const nyx::Value* h, const char* who);
    NYX_STAGE_COLD void ReportMisuse(const char* what);
    // Reports leaks; true when nothing is left.
    bool CheckAtExit();

private:
    friend class ValuesService;
    std::vector<std::pair<nyx::Guid, nyx::HostCode>> refusals_;
    nyx::HostCode fileFailures_[kFileOpCount] = {};
    size_t badReleases_ = 0;
};

}  // namespace stage
