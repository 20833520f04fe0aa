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

using platform::File;
using platform::FileMode;

class FilesContract : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        for (const char* n : {"a.txt", "b.txt", "a.txt.lock"}) std::remove(n);
    }
    void TearDown() override {
        for (const char* n : {"a.txt", "b.txt", "a.txt.lock"}) std::remove(n);
    }

    static std::string Contents(const char* name) {
        File* f = platform::OpenRegularFile(name, FileMode::kRead);
        if (!f) return "<none>";
        std::string s;
        char buf[7];
        int32_t n;
        while ((n = platform::ReadFileBytes(f, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
        platform::CloseFile(f);
        return n < 0 ? "<error>" : s;
    }
    static void Put(const char* name, FileMode mode, const std::string& bytes) {
        File* f = platform::OpenRegularFile(name, mode);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(platform::WriteFileBytes(f, bytes.data(), static_cast<uint32_t>(bytes.size())));
        ASSERT_TRUE(platform::CloseFile(f));
    }
};

TEST_F(FilesContract, OpenModesOffsetsAndLengths) {
    EXPECT_EQ(platform::OpenRegularFile("a.txt", FileMode::kRead), nullptr);  // missing
    EXPECT_EQ(platform::OpenRegularFile("", FileMode::kAppend), nullptr);
    EXPECT_EQ(platform::OpenRegularFile(nullptr, FileMode::kAppend), nullptr);

    Put("a.txt", FileMode::kAppend, "hello");
    Put("a.txt", FileMode::kAppend, " world");  // kAppend starts at the end
    EXPECT_EQ(Contents("a.txt"), "hello world");

    // A seek on a kAppend file moves where the next write goes (the
    // capture file's restart in place).
    File* f = platform::OpenRegularFile("a.txt", FileMode::kAppend);
    ASSERT_NE(f, nullptr);
    uint64_t length = 0;
    ASSERT_TRUE(platform::FileLength(f, &length));
    EXPECT_EQ(length, 11u);
    ASSERT_TRUE(platform::SeekFile(f, 0));
    ASSERT_TRUE(platform::WriteFileBytes(f, "HE", 2));
    // Writing past the end (after a cut) fills the gap with zeros. Where a
    // cut leaves the offset differs between systems: seek first.
    ASSERT_TRUE(platform::TruncateFile(f, 1));
    ASSERT_TRUE(platform::SeekFile(f, 2));
    ASSERT_TRUE(platform::WriteFileBytes(f, "y", 1));
    EXPECT_FALSE(platform::SeekFile(f, 1ull << 63));
    ASSERT_TRUE(platform::CloseFile(f));
    EXPECT_EQ(Contents("a.txt"), std::string("H\0y", 3));

    Put("a.txt", FileMode::kTruncate, "new");
    EXPECT_EQ(Contents("a.txt"), "new");
}

TEST_F(FilesContract, ReadersDoNotWriteAndWritersDoNotRead) {
    Put("a.txt", FileMode::kTruncate, "abc");
    File* r = platform::OpenRegularFile("a.txt", FileMode::kRead);
    File* w = platform::OpenRegularFile("a.txt", FileMode::kAppend);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    char c = 0;
    EXPECT_FALSE(platform::WriteFileBytes(r, "x", 1));
    EXPECT_FALSE(platform::TruncateFile(r, 0));
    EXPECT_EQ(platform::ReadFileBytes(w, &c, 1), -1);
    // A reader sees what a writer added, at its own offset.
    EXPECT_EQ(platform::ReadFileBytes(r, &c, 1), 1);
    EXPECT_EQ(c, 'a');
    ASSERT_TRUE(platform::WriteFileBytes(w, "d", 1));
    char rest[8] = {};
    EXPECT_EQ(platform::ReadFileBytes(r, rest, sizeof rest), 3);
    EXPECT_EQ(std::string(rest, 3), "bcd");
    EXPECT_EQ(platform::ReadFileBytes(r, rest, sizeof rest), 0);
    platform::CloseFile(r);
    platform::CloseFile(w);
}

TEST_F(FilesContract, IdentityFollowsTheFileNotTheOpen) {
    Put("a.txt", FileMode::kTruncate, "1");
    Put("b.txt", FileMode::kTruncate, "2");
    File* a1 = platform::OpenRegularFile("a.txt", FileMode::kRead);
    File* a2 = platform::OpenRegularFile("a.txt", FileMode::kTruncate);  // emptied, still the same file
    File* b = platform::OpenRegularFile("b.txt", FileMode::kRead);
    ASSERT_TRUE(a1 && a2 && b);
    platform::FileIdentity i1{}, i2{}, ib{};
    ASSERT_TRUE(platform::GetFileIdentity(a1, &i1));
    ASSERT_TRUE(platform::GetFileIdentity(a2, &i2));
    ASSERT_TRUE(platform::GetFileIdentity(b, &ib));
    EXPECT_TRUE(platform::SameFileIdentity(i1, i2));
    EXPECT_FALSE(platform::SameFileIdentity(i1, ib));
    EXPECT_TRUE(platform::IsFileAt(a1, "a.txt"));
    EXPECT_FALSE(platform::IsFileAt(a1, "b.txt"));
    EXPECT_FALSE(platform::IsFileAt(a1, "missing.txt"));
    EXPECT_FALSE(platform::IsFileAt(a1, nullptr));
    platform::CloseFile(a1);
    platform::CloseFile(a2);
    platform::CloseFile(b);
}

TEST_F(FilesContract, AClaimHoldsUntilItsFileIsClosed) {
    File* first = nullptr;
    File* second = nullptr;
    ASSERT_EQ(platform::ClaimFile("a.txt.lock", &first), platform::ClaimOutcome::kClaimed);
    EXPECT_TRUE(platform::IsFileAt(first, "a.txt.lock"));  // created
    EXPECT_EQ(platform::ClaimFile("a.txt.lock", &second), platform::ClaimOutcome::kHeld);
    EXPECT_EQ(second, nullptr);
    // Other opens of the file and their closes leave the claim alone.
    Put("a.txt.lock", FileMode::kAppend, "");
    EXPECT_EQ(platform::ClaimFile("a.txt.lock", &second), platform::ClaimOutcome::kHeld);
    EXPECT_TRUE(platform::CloseFile(first));
    ASSERT_EQ(platform::ClaimFile("a.txt.lock", &second), platform::ClaimOutcome::kClaimed);
    EXPECT_TRUE(platform::CloseFile(second));
    EXPECT_TRUE(platform::CloseFile(nullptr));
}

}  // namespace
