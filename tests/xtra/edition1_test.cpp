// The first edition's shell: its fixed method table, two classes, class
// form and interface lookup, Register's service checks, and Call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exports.h"
#include "failing_new.h"
#include "golden_lines.h"
#include "nyx/ids.h"
#include "host_fixture.h"
#include "platform/fake/fake_control.h"

namespace {

constexpr nyx::Guid kRegClass = {0x96DD7921, 0xDCFD, 0x4B25, {0xB5, 0xAD, 0x8C, 0x16, 0x53, 0xBE, 0xDD, 0xA2}};
constexpr nyx::Guid kScriptClass = {0x05523E91, 0x6DC9, 0x11D3, {0x88, 0x57, 0xF0, 0x4B, 0x6C, 0x5D, 0xAF, 0x04}};
constexpr uint32_t kVersion1 = 0x01000040;

// The published first-edition selectors 1..39.
const char* const kMethods1[39] = {
    "SetLimits",     "DoAM",           "DoGM",           "DoQM",           "DoHM",          "DoVar",
    "DoRVar",        "DoADev",         "DoSDev",         "GetMax",         "GetMin",        "GetNyxInit",
    "SetNyxFlowCtrl", "SetNyxTimeOut", "EscapeNyxComm",  "FlushNyxComm",   "PurgeNyxComm",  "DoFFT",
    "SaveNyxComm",   "GetCommError",   "OpenNyxConnection", "SetupNyxConnection", "GetBufferCount", "NyxSynchronize",
    "WriteNyxByte",  "ReadNyxByte",    "ReadNyxFrame",   "RecordNyxSample", "GetNyxEvaluation", "EvaluateNyxList",
    "GetTimeValues", "GetFreqValues",  "GetNyxUnits",    "GetMaxValue",    "GetMaxAmp",     "GetMaxFreq",
    "GetNyxTmpFile", "SetNyxTmpFile",  "CloseNyxConnection"};

std::string Golden1() {
    std::string text = "xtra NyxScript\nnew object me\n-- Template handlers --\n";
    for (const char* name : kMethods1) {
        const char* line = golden::LineOf(name);
        EXPECT_NE(line, nullptr) << name;
        if (line) text += std::string(line) + "\n";
    }
    return text;
}

TEST(Edition1Classes, FourRecordsAndAnEndMarkerIn200Bytes) {
    testhost::Host host;
    nyx::ClassInfo* t = nullptr;
    ASSERT_EQ(DllGetClassInfo(host.Allocator(), &t), nyx::kOk);
    EXPECT_EQ(host.BlockSize(t), 200u);
    const struct {
        const nyx::Guid* cls;
        const nyx::Guid* iid;
        uint32_t iidVersion;
    } want[4] = {{&kRegClass, &ids::kClassItself, 1},
                 {&kRegClass, &ids::kRegistration, kVersion1},
                 {&kScriptClass, &ids::kClassItself, 1},
                 {&kScriptClass, &ids::kScripting, kVersion1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(t[i].classId == *want[i].cls);
        EXPECT_EQ(t[i].classVersion, kVersion1);
        EXPECT_TRUE(t[i].interfaceId == *want[i].iid);
        EXPECT_EQ(t[i].interfaceVersion, want[i].iidVersion);
    }
    EXPECT_TRUE(t[4].classId == ids::kZero);
    EXPECT_TRUE(t[4].interfaceId == ids::kZero);
    host.Allocator()->Free(t);
}

TEST(Edition1Classes, ClassFormPerClass) {
    uint32_t size = 0;
    nyx::CreateRoutine create = nullptr;
    nyx::DestroyRoutine destroy = nullptr;
    // No id: the registration class, the host's header only.
    ASSERT_EQ(DllGetClassForm(nullptr, &size, &create, &destroy), nyx::kOk);
    EXPECT_EQ(size, sizeof(nyx::HostObjectHeader));
    if (sizeof(void*) == 4) {
        EXPECT_EQ(size, 24u);
    }
    nyx::HostObjectHeader header = {};
    EXPECT_EQ(create(&header), nyx::kOk);
    destroy(&header);
    nyx::HostObjectHeader untouched = {};
    EXPECT_EQ(std::memcmp(&header, &untouched, sizeof header), 0);  // they do nothing

    ASSERT_EQ(DllGetClassForm(&kRegClass, &size, &create, &destroy), nyx::kOk);
    EXPECT_EQ(size, sizeof(nyx::HostObjectHeader));
    ASSERT_EQ(DllGetClassForm(&kScriptClass, &size, &create, &destroy), nyx::kOk);
    EXPECT_EQ(size, sizeof(host::XtraInstance));
    if (sizeof(void*) == 4) {
        EXPECT_EQ(size, 52u);
    }

    size = 7;
    EXPECT_EQ(DllGetClassForm(&ids::kClass2, &size, &create, &destroy), nyx::kErrNoClass);
    EXPECT_EQ(size, 7u);
}

TEST(Edition1Classes, InterfacesOnlyFromTheirOwnClass) {
    testhost::Host host;
    host::XtraInstance* x = host.NewInstance();
    ASSERT_EQ(host.LastCreateCode(), nyx::kOk);
    const struct {
        const nyx::Guid* cls;
        const nyx::Guid* iid;
        nyx::HostCode code;
    } cases[] = {
        {&kRegClass, &ids::kRegistration, nyx::kOk},       {&kScriptClass, &ids::kScripting, nyx::kOk},
        {nullptr, &ids::kRegistration, nyx::kOk},          {nullptr, &ids::kScripting, nyx::kOk},
        {&kRegClass, &ids::kScripting, nyx::kErrNoInterface}, {&kScriptClass, &ids::kRegistration, nyx::kErrNoInterface},
        {&kScriptClass, &ids::kClassItself, nyx::kErrNoInterface}, {&ids::kClass2, &ids::kScripting, nyx::kErrNoInterface},
    };
    for (const auto& c : cases) {
        void* out = nullptr;
        EXPECT_EQ(DllGetInterface(&x->header, c.cls, c.iid, &out), c.code);
        EXPECT_EQ(out != nullptr, c.code == nyx::kOk);
        if (out) static_cast<nyx::Unknown*>(out)->Release();
    }
    EXPECT_EQ(DllCanUnloadNow(), nyx::kOk);
    host.DestroyInstance(x);
}

TEST(Edition1Create, ServicesFirstThenRecords) {
    testhost::Host host;
    host.FailAllocation(1);  // the DeviceState record
    host::XtraInstance* x = host.NewInstance();
    EXPECT_EQ(host.LastCreateCode(), nyx::kErrOutOfMemory);
    EXPECT_NE(x->values, nullptr);
    EXPECT_NE(x->file, nullptr);
    EXPECT_EQ(x->device, nullptr);
    host.DestroyInstance(x);
    EXPECT_EQ(host.ServiceRefs(), 0);
    EXPECT_EQ(host.LiveBlocks(), 0u);

    host.RefuseService(nyx::kIidHostLists, 0x80040044);
    x = host.NewInstance();
    EXPECT_EQ(host.LastCreateCode(), 0x80040044u);
    EXPECT_EQ(x->device, nullptr);  // nothing allocated before the services
    host.DestroyInstance(x);
    EXPECT_EQ(host.ServiceRefs(), 0);
}

class Edition1Register : public testhost::HostFixture {
protected:
    void SetUp() override {
        platform::fake::Reset();
        HostFixture::SetUp();
        ASSERT_EQ(host.LastCreateCode(), nyx::kOk);
        void* out = nullptr;
        ASSERT_EQ(DllGetInterface(&x->header, &kRegClass, &ids::kRegistration, &out), nyx::kOk);
        reg_ = static_cast<nyx::RegistrationInterface*>(out);
        refs_ = host.ServiceRefs();
        allocations_ = host.Allocations();
    }
    void TearDown() override {
        EXPECT_EQ(host.ServiceRefs(), refs_);  // every acquired service released
        EXPECT_EQ(host.Allocations(), allocations_);  // Register allocates nothing
        if (reg_) reg_->Release();
        HostFixture::TearDown();
    }
    nyx::RegistrationInterface* reg_ = nullptr;
    int32_t refs_ = 0;
    uint64_t allocations_ = 0;
    int dictionary_ = 0;
};

TEST_F(Edition1Register, RegistersTheFixedText) {
    ASSERT_EQ(reg_->Register(host.Registrar(), &dictionary_), nyx::kOk);
    const std::string text = host.RegisteredText();
    EXPECT_EQ(text, Golden1());
    EXPECT_LE(text.size(), 2042u);
    EXPECT_EQ(platform::fake::Beeps(), 0);
}

TEST_F(Edition1Register, AMissingServiceBeepsOnceAndReturnsItsCode) {
    const nyx::Guid* services[4] = {&nyx::kIidHostValues, &nyx::kIidHostMessages, &nyx::kIidHostLists,
                                    &nyx::kIidHostFile};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        testhost::Host host;  // a host that lacks service i
        host.RefuseService(*services[i], 0x80040100u + static_cast<uint32_t>(i));
        host::XtraInstance* x = host.NewInstance();  // create fails too; the header is what Register uses
        void* out = nullptr;
        ASSERT_EQ(DllGetInterface(&x->header, &kRegClass, &ids::kRegistration, &out), nyx::kOk);
        auto* reg = static_cast<nyx::RegistrationInterface*>(out);
        const int beeps = platform::fake::Beeps();
        const int32_t refs = host.ServiceRefs();
        EXPECT_EQ(reg->Register(host.Registrar(), &dictionary_), 0x80040100u + static_cast<uint32_t>(i));
        EXPECT_EQ(platform::fake::Beeps(), beeps + 1);
        EXPECT_EQ(host.ServiceRefs(), refs);  // those acquired before were released
        EXPECT_EQ(host.RegistrarPuts(), 0);
        reg->Release();
        host.DestroyInstance(x);
    }
}

TEST_F(Edition1Register, RegistrarFailuresAreReturned) {
    host.FailRegistrar(0x80040201, nyx::kOk);
    EXPECT_EQ(reg_->Register(host.Registrar(), &dictionary_), 0x80040201u);
    EXPECT_EQ(host.RegistrarPuts(), 0);
    host.FailRegistrar(nyx::kOk, 0x80040202);
    EXPECT_EQ(reg_->Register(host.Registrar(), &dictionary_), 0x80040202u);
    EXPECT_EQ(host.RegistrarPuts(), 1);
    EXPECT_EQ(platform::fake::Beeps(), 0);
}

class Edition1Call : public testhost::HostFixture {
protected:
    void SetUp() override {
        platform::fake::Reset();
        HostFixture::SetUp();
        ASSERT_EQ(host.LastCreateCode(), nyx::kOk);
    }
};

TEST_F(Edition1Call, SelectorsReachTheirHandlers) {
    nyx::HostCode code = 1;
    nyx::Value r = host.CallSelector(x, 0, {}, &code);
    EXPECT_EQ(code, nyx::kOk);
    EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kVoid);

    r = host.CallSelector(x, 2, {host.List({1, 2, 3, 4})});  // DoAM
    EXPECT_DOUBLE_EQ(host.AsFloat(r), 2.5);
    host.Release(r);

    // 18 is DoFFT here: with no samples it answers the empty list.
    r = host.CallSelector(x, 18, {host.Int(1), host.Int(1)}, &code);
    EXPECT_EQ(code, nyx::kOk);
    EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kList);
    EXPECT_EQ(host.ListCount(r), 0);
    host.Release(r);
}

TEST_F(Edition1Call, LastSelectorClosesTheConnection) {
    platform::fake::AddPort("COM4");
    nyx::Value r = host.CallSelector(x, 21, {host.Str("COM4"), host.Int(8192)});  // OpenNyxConnection
    ASSERT_EQ(host.AsInt(r), 1);
    host.Release(r);
    ASSERT_TRUE(platform::fake::Record("COM4").open);
    r = host.CallSelector(x, 39, {});
    EXPECT_EQ(host.AsInt(r), 1);
    EXPECT_FALSE(platform::fake::Record("COM4").open);
    host.Release(r);
}

TEST_F(Edition1Call, SelectorsBeyondTheTableAreOutOfRangeAndSilent) {
    for (uint32_t selector : {40u, 52u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(selector);
        nyx::HostCode code = 0;
        nyx::Value r = host.CallSelector(x, selector, {host.Int(1)}, &code);
        EXPECT_EQ(code, nyx::kErrSelectorRange);
        EXPECT_EQ(host.KindOf(r), testhost::Host::Kind::kVoid);
        EXPECT_EQ(host.TakeMessages(), "");
    }
}

TEST_F(Edition1Call, AllocationFailureInsideAHandlerIsOutOfMemory) {
    constexpr int32_t kItems = 100003;  // EvaluateNyxList copies them into kItems ints
    nyx::Value list = host.IntList(std::vector<int32_t>(kItems, 7));
    nyx::HostCode code = 0;
    nyx::Value r = host.Void();
    failing_new::Arm(kItems * sizeof(int32_t));
    EXPECT_NO_THROW(r = host.CallSelector(x, 30, {list, host.Int(1)}, &code));
    failing_new::Disarm();
    EXPECT_EQ(failing_new::Refused(), 1);
    EXPECT_EQ(code, nyx::kErrOutOfMemory);
    host.Release(r);
}

}  // namespace
