// The test host's own services: other tests rely on it to notice leaks,
// double releases, bad frees and unsafe formatting, so those are checked
// here against the raw interfaces.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "nyx/ids.h"
#include "test_host.h"

namespace {

TEST(TestHostMessages, OnlyLdAndPercentAreConversions) {
    testhost::Host host;
    nyx::HostMessages* m = host.Messages();
    m->Print("100% %s %ld\n");
    m->Print1("n=%ld, %%, %s %d %x %n\n", -42);
    m->Print2("%ld/%ld %ld\n", 3, 4);
    EXPECT_EQ(host.TakeMessages(), "100% %s %ld\nn=-42, %, %s %d %x %n\n3/4 \n");
    EXPECT_EQ(host.TakeMessages(), "");
}

TEST(TestHostMemory, TracksBlocksFailuresAndBadFrees) {
    testhost::Host host;
    nyx::HostAllocator* a = host.Allocator();
    host.FailAllocation(2);
    void* first = a->Alloc(16);
    void* second = a->Alloc(16);
    void* third = a->Alloc(16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);  // only the second one fails
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(host.LiveBlocks(), 2u);
    EXPECT_EQ(host.BlockSize(first), 16u);
    a->Free(first);
    a->Free(first);  // twice
    int local = 0;
    a->Free(&local);  // never allocated
    EXPECT_EQ(host.BadFrees(), 2u);
    a->Free(third);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    EXPECT_EQ(host.Allocations(), 3u);
}

TEST(TestHostValues, ListsOwnTheirItemsAndDoubleReleasesAreCounted) {
    testhost::Host host;
    nyx::HostValues* v = host.Values();
    nyx::HostLists* l = host.Lists();
    nyx::Value list = host.Void();
    ASSERT_EQ(l->NewList(&list), nyx::kOk);
    nyx::Value item = host.Void();
    v->FromString("abc", &item);
    l->Append(&list, &item);
    v->ReleaseValue(&item);  // the list keeps its own reference
    nyx::Value got = host.Void();
    ASSERT_EQ(l->GetAt(&list, 1, &got), nyx::kOk);
    EXPECT_EQ(host.AsString(got), "abc");
    host.Release(got);
    EXPECT_NE(l->GetAt(&list, 2, &got), nyx::kOk);  // out of range: VOID
    EXPECT_EQ(host.KindOf(got), testhost::Host::Kind::kVoid);
    EXPECT_EQ(l->Count(&list), 1);
    nyx::Value copy = list;
    host.Release(list);
    host.Release(copy);  // the same value a second time
    EXPECT_EQ(host.BadReleases(), 1u);
    EXPECT_EQ(host.LiveValues(), 0u);
}

TEST(TestHostValues, ConversionsLeaveUnconvertibleOutputsAlone) {
    testhost::Host host;
    nyx::HostValues* v = host.Values();
    nyx::Value s = host.Str("12");
    int32_t n = 77;
    double d = 7.5;
    EXPECT_NE(v->ToInteger(&s, &n), nyx::kOk);
    EXPECT_NE(v->ToFloat(&s, &d), nyx::kOk);
    EXPECT_EQ(n, 77);
    EXPECT_EQ(d, 7.5);
    char small[3];
    v->ToString(&s, small, sizeof small);
    EXPECT_STREQ(small, "12");
    nyx::Value f = host.Float(2.5);
    EXPECT_EQ(v->ToInteger(&f, &n), nyx::kOk);
    EXPECT_EQ(n, 3);  // rounded
    host.Release(s);
    host.Release(f);
}

TEST(TestHostFiles, CreateWriteDeleteOverRealFiles) {
    testhost::Host host;
    void* out = nullptr;
    ASSERT_EQ(host.Callback()->CreateObject(&nyx::kClsidHostFile, &nyx::kIidHostFile, &out), nyx::kOk);
    auto* file = static_cast<nyx::HostFile*>(out);
    const std::string path = ::testing::TempDir() + "nyx_test_host_file.txt";
    std::remove(path.c_str());
    ASSERT_EQ(file->SetPath(path.c_str()), nyx::kOk);
    EXPECT_NE(file->Exists(), nyx::kOk);
    nyx::HostStream* stream = nullptr;
    ASSERT_EQ(file->GetStream(64, &stream), nyx::kOk);
    ASSERT_EQ(file->Create(), nyx::kOk);
    EXPECT_EQ(file->Exists(), nyx::kOk);
    ASSERT_EQ(stream->Open(1, 0), nyx::kOk);
    uint32_t written = 0;
    EXPECT_EQ(stream->Write("1 2 3\n", 6, &written), nyx::kOk);
    EXPECT_EQ(written, 6u);
    stream->Release();
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    in.close();
    EXPECT_EQ(content.str(), "1 2 3\n");
    EXPECT_EQ(file->Delete(), nyx::kOk);
    EXPECT_EQ(file->Delete(), nyx::kErrPathNotFound);

    const std::string missing = ::testing::TempDir() + "no_such_folder_nyx/x.txt";
    ASSERT_EQ(file->SetPath(missing.c_str()), nyx::kOk);
    EXPECT_EQ(file->Create(), nyx::kErrPathNotFound);
    file->Release();
    EXPECT_EQ(host.ServiceRefs(), 0);
}

}  // namespace
