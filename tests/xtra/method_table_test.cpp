// Register of the second edition: the registered text byte for byte, and
// its failure paths.
#include <gtest/gtest.h>

#include <string>

#include "exports.h"
#include "golden_lines.h"
#include "host_fixture.h"

namespace {

// The registered table: the version line, the two fixed lines and the
// published method lines.
std::string Golden2() {
    std::string text = "xtra NyxScript2 -- version 8.5.2.r1\nnew object me\n-- NyxScript2 Xtra --\n";
    for (const golden::MethodLine& m : golden::kLines2) text += std::string(m.line) + "\n";
    return text;
}

class RegisterTest : public testhost::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        ASSERT_EQ(host.LastCreateCode(), nyx::kOk);
        void* out = nullptr;
        ASSERT_EQ(DllGetInterface(&x->header, &ids::kClass2, &ids::kRegistration, &out), nyx::kOk);
        reg_ = static_cast<nyx::RegistrationInterface*>(out);
    }
    void TearDown() override {
        if (reg_) reg_->Release();
        HostFixture::TearDown();
    }
    nyx::RegistrationInterface* reg_ = nullptr;
    int dictionary_ = 0;
};
TEST_F(RegisterTest, RegistersTheExactTextAndFreesItsBlock) {
    const size_t blocks = host.LiveBlocks();
    ASSERT_EQ(reg_->Register(host.Registrar(), &dictionary_), nyx::kOk);
    const std::string text = host.RegisteredText();
    EXPECT_EQ(text, Golden2());
    // 2 header lines + comment + 52 methods, each ending in a line feed.
    size_t lineFeeds = 0, sharpS = 0, highBytes = 0;
    for (unsigned char c : text) {
        lineFeeds += c == '\n';
        sharpS += c == 0xDF;
        highBytes += c >= 0x80;
    }
    EXPECT_EQ(lineFeeds, 55u);
    EXPECT_EQ(sharpS, 1u);
    EXPECT_EQ(highBytes, 1u);
    EXPECT_LE(text.size() + 1, 2620u);  // fits the block Register allocates
    EXPECT_EQ(host.LiveBlocks(), blocks);
    EXPECT_EQ(host.RegistrarPuts(), 1);
}

TEST_F(RegisterTest, AddEntryFailureEndsBeforeAnyText) {
    host.FailRegistrar(0x80040123, nyx::kOk);
    const uint64_t allocations = host.Allocations();
    EXPECT_EQ(reg_->Register(host.Registrar(), &dictionary_), 0x80040123u);
    EXPECT_EQ(host.Allocations(), allocations);
    EXPECT_EQ(host.RegistrarPuts(), 0);
}

TEST_F(RegisterTest, FailedAllocationIsOutOfMemory) {
    host.FailAllocation(1);
    EXPECT_EQ(reg_->Register(host.Registrar(), &dictionary_), nyx::kErrOutOfMemory);
    EXPECT_EQ(host.RegistrarPuts(), 0);
    EXPECT_TRUE(host.RegisteredText().empty());
}

TEST_F(RegisterTest, PutFailureIsReturnedAfterTheBlockIsFreed) {
    host.FailRegistrar(nyx::kOk, 0x80040777);
    const size_t blocks = host.LiveBlocks();
    EXPECT_EQ(reg_->Register(host.Registrar(), &dictionary_), 0x80040777u);
    EXPECT_EQ(host.RegistrarPuts(), 1);
    EXPECT_EQ(host.LiveBlocks(), blocks);
}

}  // namespace
