// The test host (the stage's host services with its test hooks on): other
// tests rely on it to notice leaks, double releases, bad frees and unsafe
// formatting, so those are checked here against the raw interfaces, with
// the hooks and the scoped holders the tests use.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nyx/ids.h"
#include "test_host.h"

namespace {

TEST(TestHostMessages, OnlyLdAndPercentAreConversions) {
    testhost::Host host;
    nyx::HostMessages* m = host.Messages();
    m->Print("100% %s %ld\n");
    m->Print1("n=%ld, %%, %s %d %x %n\n", -42);
    m->Print2("%ld/%ld %ld\n", 3, 4);
    // A "%ld" with no number left stays as it is.
    EXPECT_EQ(host.TakeMessages(), "100% %s %ld\nn=-42, %, %s %d %x %n\n3/4 %ld\n");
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
    ASSERT_NE(third, nullptr);
    // Not zero-filled: a plug-in that forgets to clear a block sees this.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<unsigned char*>(third)[i], 0xCD) << i;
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

TEST(TestHostKeptList, SharedFromHostToHostAndNeverRewrittenWhileHeld) {
    testhost::KeptList kept;
    const double items[] = {1.5, 2.5, 3.5};
    kept.AssignFloats(items, 3);
    {
        testhost::Host first;
        nyx::Value v = first.Share(kept);
        EXPECT_TRUE(kept.InUse());
        EXPECT_EQ(first.AsFloatList(v), (std::vector<double>{1.5, 2.5, 3.5}));
        // A call may append to an argument list: the kept list is that list.
        nyx::Value extra = first.Int(9);
        nyx::Value text = first.Str("appended");
        first.Lists()->Append(&v, &extra);
        first.Lists()->Append(&v, &text);
        first.Release(extra);
        first.Release(text);
        first.Release(v);
        EXPECT_FALSE(kept.InUse());
        EXPECT_EQ(kept.size(), 5u);
        EXPECT_EQ(first.LiveValues(), 0u);
        // Every fourth item from the first, to the end: the text is let go.
        kept.SetEveryFloat(0, 4, 0.5);
        nyx::Value again = first.Share(kept);
        EXPECT_EQ(first.AsFloatList(again), (std::vector<double>{0.5, 2.5, 3.5, 9.0, 0.5}));
        first.Release(again);
    }
    kept.AssignFloats(items, 3);
    kept.SetEveryFloat(1, 5, -7.0);
    testhost::Host second;
    nyx::Value held = second.Share(kept);
    // Assigned while held: the holder keeps what it had.
    const int32_t numbers[] = {4, 5};
    kept.AssignIntegers(numbers, 2);
    EXPECT_FALSE(kept.InUse());
    EXPECT_EQ(second.AsFloatList(held), (std::vector<double>{1.5, -7.0, 3.5}));
    kept.SetEveryInteger(0, 2, 6);
    nyx::Value now = second.Share(kept);
    EXPECT_EQ(second.AsIntList(now), (std::vector<int32_t>{6, 5}));
    second.Release(held);
    second.Release(now);
    EXPECT_EQ(second.LiveValues(), 0u);
    EXPECT_EQ(second.BadReleases(), 0u);
}

TEST(TestHostValues, ConversionsSetEveryOutput) {
    testhost::Host host;
    nyx::HostValues* v = host.Values();
    struct Case {
        nyx::Value value;
        nyx::HostCode intCode;
        int32_t integer;
        nyx::HostCode floatCode;
        double real;
    } cases[] = {
        {host.Str("12"), nyx::kOk, 12, nyx::kOk, 12.0},  // whole numbers in text convert
        {host.Str("abc"), nyx::kErrBadArgument, 0, nyx::kErrBadArgument, 0.0},
        {host.Float(2.5), nyx::kOk, 3, nyx::kOk, 2.5},  // rounded half away from zero
        {host.Float(1e12), nyx::kErrBadArgument, INT32_MAX, nyx::kOk, 1e12},
        {host.List({1}), nyx::kErrBadArgument, 0, nyx::kErrBadArgument, 0.0},
    };
    for (Case& c : cases) {
        int32_t n = 77;
        double d = 7.5;
        EXPECT_EQ(v->ToInteger(&c.value, &n), c.intCode);
        EXPECT_EQ(n, c.integer);
        EXPECT_EQ(v->ToFloat(&c.value, &d), c.floatCode);
        EXPECT_EQ(d, c.real);
        host.Release(c.value);
    }
    nyx::Value s = host.Str("123");
    char small[3];
    EXPECT_EQ(v->ToString(&s, small, sizeof small), nyx::kOk);
    EXPECT_STREQ(small, "12");  // cut and terminated
    host.Release(s);
    EXPECT_EQ(host.LiveValues(), 0u);
    EXPECT_EQ(host.BadReleases(), 0u);
}

TEST(TestHostScoped, HoldersGiveBackWhatTheyHold) {
    testhost::Host host;
    {
        testhost::ScopedValue list(host, host.List({1, "two", 3.0}));
        EXPECT_EQ(host.ListCount(list.get()), 3);
        testhost::ScopedRef<nyx::HostValues> values;
        ASSERT_EQ(host.Callback()->QueryInterface(&nyx::kIidHostValues, values.Out()), nyx::kOk);
        testhost::ScopedRef<nyx::HostFile> file;
        ASSERT_EQ(host.Callback()->CreateObject(&nyx::kClsidHostFile, &nyx::kIidHostFile, file.Out()), nyx::kOk);
        testhost::ScopedBlock block(host.Allocator(), 8);
        EXPECT_EQ(host.BlockSize(block.get()), 8u);
        EXPECT_EQ(host.ServiceRefs(), 2);
        EXPECT_EQ(host.LiveValues(), 1u);
        EXPECT_EQ(host.LiveBlocks(), 1u);
    }
    EXPECT_EQ(host.ServiceRefs(), 0);
    EXPECT_EQ(host.LiveValues(), 0u);
    EXPECT_EQ(host.LiveBlocks(), 0u);
    EXPECT_EQ(host.BadReleases(), 0u);
    EXPECT_EQ(host.BadFrees(), 0u);
}

TEST(TestHostHooks, RefusedServicesAndFailingFileOperations) {
    testhost::Host host;
    host.RefuseService(nyx::kIidHostLists, 0x80040013);
    host.RefuseService(nyx::kIidHostMessages, nyx::kOk);  // success with nothing
    void* out = &host;
    EXPECT_EQ(host.Callback()->QueryInterface(&nyx::kIidHostLists, &out), 0x80040013u);
    EXPECT_EQ(out, nullptr);
    out = &host;
    EXPECT_EQ(host.Callback()->QueryInterface(&nyx::kIidHostMessages, &out), nyx::kOk);
    EXPECT_EQ(out, nullptr);
    testhost::ScopedRef<nyx::HostFile> file;
    ASSERT_EQ(host.Callback()->CreateObject(&nyx::kClsidHostFile, &nyx::kIidHostFile, file.Out()), nyx::kOk);
    const std::string path = ::testing::TempDir() + "nyx_test_host_hooks.txt";
    std::remove(path.c_str());
    host.FailFileOp("Create", nyx::kErrFileIo);
    host.FailFileOp("Write", 0x80040999);
    ASSERT_EQ(file->SetPath(path.c_str()), nyx::kOk);
    EXPECT_EQ(file->Create(), nyx::kErrFileIo);
    EXPECT_NE(file->Exists(), nyx::kOk);  // nothing was made
    testhost::ScopedRef<nyx::HostStream> stream;
    ASSERT_EQ(file->GetStream(64, reinterpret_cast<nyx::HostStream**>(stream.Out())), nyx::kOk);
    ASSERT_EQ(stream->Open(1, 0), nyx::kOk);
    uint32_t written = 99;
    EXPECT_EQ(stream->Write("x", 1, &written), 0x80040999u);
    EXPECT_EQ(written, 0u);
    stream.Reset();
    file.Reset();
    std::remove(path.c_str());
    EXPECT_EQ(host.ServiceRefs(), 0);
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
