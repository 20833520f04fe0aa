// The exports of the second edition: class description, class form,
// interface lookup, reference counting and unloading.
#include <gtest/gtest.h>

#include "exports.h"
#include "nyx/ids.h"
#include "test_host.h"

namespace {

constexpr uint32_t kClassVersion = 0x080501C0;

TEST(ClassInfo, ThreeRecordsAndAnEndMarkerIn160Bytes) {
    testhost::Host host;
    nyx::ClassInfo* table = nullptr;
    ASSERT_EQ(DllGetClassInfo(host.Allocator(), &table), nyx::kOk);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(host.BlockSize(table), 160u);
    const nyx::Guid* iids[3] = {&ids::kClassItself, &ids::kRegistration, &ids::kScripting};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(table[i].classId == ids::kClass2);
        EXPECT_EQ(table[i].classVersion, kClassVersion);
        EXPECT_TRUE(table[i].interfaceId == *iids[i]);
        EXPECT_EQ(table[i].interfaceVersion, 1u);
    }
    EXPECT_TRUE(table[3].classId == ids::kZero);
    EXPECT_TRUE(table[3].interfaceId == ids::kZero);
    host.Allocator()->Free(table);
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

TEST(ClassInfo, FailedAllocationGivesOutOfMemoryAndNoTable) {
    testhost::Host host;
    host.FailAllocation(1);
    nyx::ClassInfo* table = reinterpret_cast<nyx::ClassInfo*>(&host);
    EXPECT_EQ(DllGetClassInfo(host.Allocator(), &table), nyx::kErrOutOfMemory);
    EXPECT_EQ(table, nullptr);
}

struct FormCase {
    const char* name;
    const nyx::Guid* classId;
    nyx::HostCode code;
};

class ClassForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(ClassForm, ReportsTheClassOnlyForItsIdOrNone) {
    const FormCase& c = GetParam();
    uint32_t size = 7;
    nyx::CreateRoutine create = nullptr;
    nyx::DestroyRoutine destroy = nullptr;
    EXPECT_EQ(DllGetClassForm(c.classId, &size, &create, &destroy), c.code);
    if (c.code == nyx::kOk) {
        EXPECT_EQ(size, sizeof(host::XtraInstance));
        if (sizeof(void*) == 4) {
            EXPECT_EQ(size, 52u);
        }
        EXPECT_NE(create, nullptr);
        EXPECT_NE(destroy, nullptr);
    } else {
        EXPECT_EQ(size, 7u);  // nothing written
        EXPECT_EQ(create, nullptr);
        EXPECT_EQ(destroy, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, ClassForm,
                         ::testing::Values(FormCase{"own", &ids::kClass2, nyx::kOk},
                                           FormCase{"none", nullptr, nyx::kOk},
                                           FormCase{"other", &ids::kOther, nyx::kErrNoClass},
                                           FormCase{"interface", &ids::kScripting, nyx::kErrNoClass}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClassForm, RoutinesCreateAndDestroyAnInstance) {
    testhost::Host host;
    nyx::CreateRoutine create = nullptr;
    nyx::DestroyRoutine destroy = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(DllGetClassForm(&ids::kClass2, &size, &create, &destroy), nyx::kOk);
    // The host's part: a zero-filled instance with its header filled.
    host::XtraInstance* model = host.NewInstance();  // borrow a filled header
    std::vector<unsigned char> memory(size, 0);
    auto* x = reinterpret_cast<host::XtraInstance*>(memory.data());
    x->header = model->header;
    ASSERT_EQ(create(&x->header), nyx::kOk);
    EXPECT_NE(x->device, nullptr);
    EXPECT_NE(x->rangeStats, nullptr);
    EXPECT_NE(x->values, nullptr);
    EXPECT_NE(x->file, nullptr);
    EXPECT_EQ(x->fileStream, nullptr);
    destroy(&x->header);
    host.DestroyInstance(model);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    EXPECT_EQ(host.ServiceRefs(), 0);
}

TEST(ClassObject, AlwaysNoSuchClass) {
    void* out = nullptr;
    EXPECT_EQ(DllGetClassObject(&ids::kClass2, &ids::kScripting, &out), nyx::kErrNoClass);
    EXPECT_EQ(DllGetClassObject(nullptr, nullptr, nullptr), nyx::kErrNoClass);
    EXPECT_EQ(out, nullptr);
}

class Interfaces : public ::testing::Test {
protected:
    void SetUp() override {
        x_ = host_.NewInstance();
        ASSERT_EQ(host_.LastCreateCode(), nyx::kOk);
        baseRefs_ = x_->header.refCount;
    }
    void TearDown() override {
        host_.DestroyInstance(x_);
        EXPECT_EQ(host_.LiveBlocks(), 0u);
    }
    testhost::Host host_;
    host::XtraInstance* x_ = nullptr;
    int32_t baseRefs_ = 0;
};

struct LookupCase {
    const char* name;
    const nyx::Guid* classId;
    const nyx::Guid* iid;
    nyx::HostCode code;
};

class InterfaceLookup : public Interfaces, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(InterfaceLookup, FindsOnlyTheTwoInterfacesOfTheClass) {
    const LookupCase& c = GetParam();
    void* sentinel = &baseRefs_;
    void* out = sentinel;
    EXPECT_EQ(DllGetInterface(&x_->header, c.classId, c.iid, &out), c.code);
    if (c.code == nyx::kOk) {
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(DllCanUnloadNow(), nyx::kErrObjectsAlive);
        EXPECT_EQ(static_cast<nyx::Unknown*>(out)->Release(), 0u);
    } else {
        EXPECT_EQ(out, sentinel);  // nothing written
    }
    EXPECT_EQ(DllCanUnloadNow(), nyx::kOk);
    EXPECT_EQ(x_->header.refCount, baseRefs_);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, InterfaceLookup,
    ::testing::Values(LookupCase{"registration", &ids::kClass2, &ids::kRegistration, nyx::kOk},
                      LookupCase{"scripting", &ids::kClass2, &ids::kScripting, nyx::kOk},
                      LookupCase{"noClassFilter", nullptr, &ids::kScripting, nyx::kOk},
                      LookupCase{"classItself", &ids::kClass2, &ids::kClassItself, nyx::kErrNoInterface},
                      LookupCase{"unknownInterface", &ids::kClass2, &ids::kOther, nyx::kErrNoInterface},
                      LookupCase{"otherClass", &ids::kOther, &ids::kScripting, nyx::kErrNoInterface}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Interfaces, ReferenceCountsFollowTheOwner) {
    void* out = nullptr;
    ASSERT_EQ(DllGetInterface(&x_->header, &ids::kClass2, &ids::kScripting, &out), nyx::kOk);
    auto* s = static_cast<nyx::ScriptingInterface*>(out);
    // One reference for the count, one for the object's lifetime.
    EXPECT_EQ(x_->header.refCount, baseRefs_ + 2);
    EXPECT_EQ(s->AddRef(), 2u);
    EXPECT_EQ(x_->header.refCount, baseRefs_ + 3);
    EXPECT_EQ(s->Release(), 1u);
    EXPECT_EQ(x_->header.refCount, baseRefs_ + 2);
    EXPECT_EQ(DllCanUnloadNow(), nyx::kErrObjectsAlive);
    const size_t blocks = host_.LiveBlocks();
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(x_->header.refCount, baseRefs_);
    EXPECT_EQ(host_.LiveBlocks(), blocks - 1);  // the object's memory went back
    EXPECT_EQ(DllCanUnloadNow(), nyx::kOk);
}

TEST_F(Interfaces, TwoObjectsKeepTheModuleLoadedUntilBothAreGone) {
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(DllGetInterface(&x_->header, &ids::kClass2, &ids::kRegistration, &a), nyx::kOk);
    ASSERT_EQ(DllGetInterface(&x_->header, &ids::kClass2, &ids::kScripting, &b), nyx::kOk);
    static_cast<nyx::Unknown*>(a)->Release();
    EXPECT_EQ(DllCanUnloadNow(), nyx::kErrObjectsAlive);
    static_cast<nyx::Unknown*>(b)->Release();
    EXPECT_EQ(DllCanUnloadNow(), nyx::kOk);
}

TEST_F(Interfaces, QueryInterfaceGoesToTheOwner) {
    void* out = nullptr;
    ASSERT_EQ(DllGetInterface(&x_->header, &ids::kClass2, &ids::kRegistration, &out), nyx::kOk);
    auto* r = static_cast<nyx::RegistrationInterface*>(out);
    void* values = nullptr;
    EXPECT_EQ(r->QueryInterface(&nyx::kIidHostValues, &values), nyx::kOk);
    EXPECT_EQ(values, static_cast<void*>(host_.Values()));
    static_cast<nyx::Unknown*>(values)->Release();
    void* none = nullptr;
    EXPECT_EQ(r->QueryInterface(&ids::kOther, &none), nyx::kErrNoInterface);
    r->Release();
}

TEST_F(Interfaces, FailedAllocationGivesOutOfMemoryAndNoObject) {
    host_.FailAllocation(1);
    void* out = &baseRefs_;
    EXPECT_EQ(DllGetInterface(&x_->header, &ids::kClass2, &ids::kScripting, &out), nyx::kErrOutOfMemory);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(x_->header.refCount, baseRefs_);
    EXPECT_EQ(DllCanUnloadNow(), nyx::kOk);
}

}  // namespace
