// What the plug-in relies on from regular files (platform/files.h), built
// twice: over the target's real files (platform_files_real_test) and over
// the fake's files in memory (platform_files_memory_test, backend
// "fakemem", which the files fuzz target runs on). Both must give the same
// answers, so the fuzz target reaches the same paths as the real thing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/fake/fake_control.h"
#include "platform/files.h"

namespace {

using platform::files::File;
using platform::files::FileMode;

class FilesContract : public ::testing::Test {
protected:
    void SetUp() override {
        platform::fake::Reset();
        for (const char* n : {"a.txt", "b.txt", "a.txt.lock"}) std::remove(n);
    }
    void TearDown() override {
        for (const char* n : {"a.txt", "b.txt", "a.txt.lock"}) std::remove(n);
    }

    static std::string Contents(const char* name) {
        File* f = platform::files::OpenRegularFile(name, FileMode::kRead);
        if (!f) return "<none>";
        std::string s;
        char buf[7];
        int32_t n;
        while ((n = platform::files::ReadFileBytes(f, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
        platform::files::CloseFile(f);
        return n < 0 ? "<error>" : s;
    }
    static void Put(const char* name, FileMode mode, const std::string& bytes) {
        File* f = platform::files::OpenRegularFile(name, mode);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(platform::files::WriteFileBytes(f, bytes.data(), static_cast<uint32_t>(bytes.size())));
        ASSERT_TRUE(platform::files::CloseFile(f));
    }
};

TEST_F(FilesContract, OpenModesOffsetsAndLengths) {
    EXPECT_EQ(platform::files::OpenRegularFile("a.txt", FileMode::kRead), nullptr);  // missing
    EXPECT_EQ(platform::files::OpenRegularFile("", FileMode::kAppend), nullptr);
    EXPECT_EQ(platform::files::OpenRegularFile(nullptr, FileMode::kAppend), nullptr);

    Put("a.txt", FileMode::kAppend, "hello");
    Put("a.txt", FileMode::kAppend, " world");  // kAppend starts at the end
    EXPECT_EQ(Contents("a.txt"), "hello world");

    // A seek on a kAppend file moves where the next write goes (the
    // capture file's restart in place).
    File* f = platform::files::OpenRegularFile("a.txt", FileMode::kAppend);
    ASSERT_NE(f, nullptr);
    uint64_t length = 0;
    ASSERT_TRUE(platform::files::FileLength(f, &length));
    EXPECT_EQ(length, 11u);
    ASSERT_TRUE(platform::files::SeekFile(f, 0));
    ASSERT_TRUE(platform::files::WriteFileBytes(f, "HE", 2));
    // Writing past the end (after a cut) fills the gap with zeros. Where a
    // cut leaves the offset differs between systems: seek first.
    ASSERT_TRUE(platform::files::TruncateFile(f, 1));
    ASSERT_TRUE(platform::files::SeekFile(f, 2));
    ASSERT_TRUE(platform::files::WriteFileBytes(f, "y", 1));
    EXPECT_FALSE(platform::files::SeekFile(f, 1ull << 63));
    ASSERT_TRUE(platform::files::CloseFile(f));
    EXPECT_EQ(Contents("a.txt"), std::string("H\0y", 3));

    Put("a.txt", FileMode::kTruncate, "new");
    EXPECT_EQ(Contents("a.txt"), "new");
}

TEST_F(FilesContract, ReadersDoNotWriteAndWritersDoNotRead) {
    Put("a.txt", FileMode::kTruncate, "abc");
    File* r = platform::files::OpenRegularFile("a.txt", FileMode::kRead);
    File* w = platform::files::OpenRegularFile("a.txt", FileMode::kAppend);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    char c = 0;
    EXPECT_FALSE(platform::files::WriteFileBytes(r, "x", 1));
    EXPECT_FALSE(platform::files::TruncateFile(r, 0));
    EXPECT_EQ(platform::files::ReadFileBytes(w, &c, 1), -1);
    // A reader sees what a writer added, at its own offset.
    EXPECT_EQ(platform::files::ReadFileBytes(r, &c, 1), 1);
    EXPECT_EQ(c, 'a');
    ASSERT_TRUE(platform::files::WriteFileBytes(w, "d", 1));
    char rest[8] = {};
    EXPECT_EQ(platform::files::ReadFileBytes(r, rest, sizeof rest), 3);
    EXPECT_EQ(std::string(rest, 3), "bcd");
    EXPECT_EQ(platform::files::ReadFileBytes(r, rest, sizeof rest), 0);
    platform::files::CloseFile(r);
    platform::files::CloseFile(w);
}

TEST_F(FilesContract, IdentityFollowsTheFileNotTheOpen) {
    Put("a.txt", FileMode::kTruncate, "1");
    Put("b.txt", FileMode::kTruncate, "2");
    File* a1 = platform::files::OpenRegularFile("a.txt", FileMode::kRead);
    File* a2 = platform::files::OpenRegularFile("a.txt", FileMode::kTruncate);  // emptied, still the same file
    File* b = platform::files::OpenRegularFile("b.txt", FileMode::kRead);
    ASSERT_TRUE(a1 && a2 && b);
    platform::files::FileIdentity i1{}, i2{}, ib{};
    ASSERT_TRUE(platform::files::GetFileIdentity(a1, &i1));
    ASSERT_TRUE(platform::files::GetFileIdentity(a2, &i2));
    ASSERT_TRUE(platform::files::GetFileIdentity(b, &ib));
    EXPECT_TRUE(platform::files::SameFileIdentity(i1, i2));
    EXPECT_FALSE(platform::files::SameFileIdentity(i1, ib));
    EXPECT_TRUE(platform::files::IsFileAt(a1, "a.txt"));
    EXPECT_FALSE(platform::files::IsFileAt(a1, "b.txt"));
    EXPECT_FALSE(platform::files::IsFileAt(a1, "missing.txt"));
    EXPECT_FALSE(platform::files::IsFileAt(a1, nullptr));
    platform::files::CloseFile(a1);
    platform::files::CloseFile(a2);
    platform::files::CloseFile(b);
}

TEST_F(FilesContract, AClaimHoldsUntilItsFileIsClosed) {
    File* first = nullptr;
    File* second = nullptr;
    ASSERT_EQ(platform::files::ClaimFile("a.txt.lock", &first), platform::files::ClaimOutcome::kClaimed);
    EXPECT_TRUE(platform::files::IsFileAt(first, "a.txt.lock"));  // created
    EXPECT_EQ(platform::files::ClaimFile("a.txt.lock", &second), platform::files::ClaimOutcome::kHeld);
    EXPECT_EQ(second, nullptr);
    // Other opens of the file and their closes leave the claim alone.
    Put("a.txt.lock", FileMode::kAppend, "");
    EXPECT_EQ(platform::files::ClaimFile("a.txt.lock", &second), platform::files::ClaimOutcome::kHeld);
    EXPECT_TRUE(platform::files::CloseFile(first));
    ASSERT_EQ(platform::files::ClaimFile("a.txt.lock", &second), platform::files::ClaimOutcome::kClaimed);
    EXPECT_TRUE(platform::files::CloseFile(second));
    EXPECT_TRUE(platform::files::CloseFile(nullptr));
}

// A file removed (the real one deleted, the memory one gone with the fake
// world's reset, whose storage a later file may reuse) leaves nothing for
// the next file of any name: it starts empty and unclaimed, whether it is
// written from its start, appended to or written past a gap.
TEST_F(FilesContract, AFileMadeAfterOthersWentStartsEmpty) {
    const std::string old(5000, 'x');
    for (const char* n : {"a.txt", "b.txt"}) Put(n, FileMode::kTruncate, old);
    platform::fake::Reset();
    for (const char* n : {"a.txt", "b.txt"}) std::remove(n);

    EXPECT_EQ(Contents("a.txt"), "<none>");
    Put("a.txt", FileMode::kAppend, "new");
    EXPECT_EQ(Contents("a.txt"), "new");
    File* f = platform::files::OpenRegularFile("b.txt", FileMode::kTruncate);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(platform::files::SeekFile(f, 3));
    ASSERT_TRUE(platform::files::WriteFileBytes(f, "z", 1));
    ASSERT_TRUE(platform::files::CloseFile(f));
    EXPECT_EQ(Contents("b.txt"), std::string("\0\0\0z", 4));
    File* claim = nullptr;
    EXPECT_EQ(platform::files::ClaimFile("a.txt", &claim), platform::files::ClaimOutcome::kClaimed);
    EXPECT_TRUE(platform::files::CloseFile(claim));
}

}  // namespace
