// Register of the second edition: the registered text byte for byte, and
// its failure paths.
#include <gtest/gtest.h>

#include <string>

#include "exports.h"
#include "test_host.h"

namespace {

// The registered table, written out from the published method lines.
const char kGolden[] =
    "xtra NyxScript2 -- version 8.5.2.r1\n"
    "new object me\n"
    "-- NyxScript2 Xtra --\n"
    "SetLimits object me, integer n, integer start, integer endpos -- set limits for local calcs \n"
    "DoAM object me, any field -- arithmetisches Mittel (average mean)\n"
    "DoGM object me, any field -- geometrisches  Mittel\n"
    "DoQM object me, any field -- quadratisches  Mittel\n"
    "DoHM object me, any field -- harmonisches   Mittel\n"
    "DoVar object me, any field -- empirische streuung (variance)\n"
    "DoRVar object me, any field -- relatives Streuungsma\xDF"" (Variationskoeffizient) in prozent\n"
    "DoADev object me, any field -- lineare streuung, durchschnittliche Abweichung (aver. deviation)\n"
    "DoSDev object me, any field -- std. Abweichung (std. deviation)\n"
    "GetMax object me, any field -- abs. maximum\n"
    "GetMin object me, any field -- abs. minimum\n"
    "GetNyxInit object me -- \n"
    "SetNyxFlowCtrl object me, integer bFlow, integer xChar --\n"
    "SetNyxTimeOut object me, integer Time, integer Factor --\n"
    "EscapeNyxComm object me, integer func --\n"
    "FlushNyxComm object me -- \n"
    "PurgeNyxComm object me, integer flag -- \n"
    "SetSigGen object me, integer flag, float Freq, float Amp, integer N --\n"
    "GetSignal object me --\n"
    "SetWindow object me, integer winid --\n"
    "GetWindow object me --\n"
    "SetBandbreite object me, integer b --\n"
    "GetBandbreite object me --\n"
    "ActivateEQ object me, integer flag -- \n"
    "SetEQ object me, integer freq, integer MdB --\n"
    "ResetEQ object me --\n"
    "LoadBioData object me, string bioFile, integer maxFrame, integer fReset --\n"
    "DoFFT object me, any ch, integer flag --\n"
    "GetFreqVert object me --\n"
    "GetDomFreq object me --\n"
    "EnableDomFreq object me, integer flag --\n"
    "SaveNyxComm object me, string file --\n"
    "GetCommError object me --\n"
    "OpenNyxConnection object me, string sPort, integer InQueue --\n"
    "SetupNyxConnection object me, integer Baud, integer Size, integer Par, integer Stop --\n"
    "GetBufferCount object me -- \n"
    "NyxSynchronize object me --\n"
    "WriteNyxByte object me, string sByte --\n"
    "ReadNyxByte object me, integer nByte --\n"
    "ReadNyxFrame object me, integer MaxFrame -- \n"
    "RecordNyxSample object me, integer MaxSample, integer flag -- \n"
    "GetNyxEvaluation object me, integer ch --\n"
    "EvaluateNyxList object me, any list, integer ch --\n"
    "GetTimeValues object me --\n"
    "GetFreqValues object me --\n"
    "GetNyxUnits object me, integer num --\n"
    "GetMaxValue object me, any lFft, float Freq--\n"
    "GetMaxAmp object me, any lFft --\n"
    "GetMaxFreq object me, any lFft --\n"
    "GetNyxTmpFile object me --\n"
    "SetNyxTmpFile object me, string sFile --\n"
    "CloseNyxConnection object me -- \n";

class RegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        x_ = host_.NewInstance();
        ASSERT_EQ(host_.LastCreateCode(), nyx::kOk);
        void* out = nullptr;
        ASSERT_EQ(DllGetInterface(&x_->header, &ids::kClass2, &ids::kRegistration, &out), nyx::kOk);
        reg_ = static_cast<nyx::RegistrationInterface*>(out);
    }
    void TearDown() override {
        reg_->Release();
        host_.DestroyInstance(x_);
        EXPECT_EQ(host_.LiveBlocks(), 0u);
        EXPECT_EQ(host_.BadFrees(), 0u);
    }
    testhost::Host host_;
    XtraInstance* x_ = nullptr;
    nyx::RegistrationInterface* reg_ = nullptr;
    int dictionary_ = 0;
};

TEST_F(RegisterTest, RegistersTheExactTextAndFreesItsBlock) {
    const size_t blocks = host_.LiveBlocks();
    ASSERT_EQ(reg_->Register(host_.Registrar(), &dictionary_), nyx::kOk);
    const std::string text = host_.RegisteredText();
    EXPECT_EQ(text, std::string(kGolden));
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
    EXPECT_EQ(host_.LiveBlocks(), blocks);
    EXPECT_EQ(host_.RegistrarPuts(), 1);
}

TEST_F(RegisterTest, AddEntryFailureEndsBeforeAnyText) {
    host_.FailRegistrar(0x80040123, nyx::kOk);
    const uint64_t allocations = host_.Allocations();
    EXPECT_EQ(reg_->Register(host_.Registrar(), &dictionary_), 0x80040123u);
    EXPECT_EQ(host_.Allocations(), allocations);
    EXPECT_EQ(host_.RegistrarPuts(), 0);
}

TEST_F(RegisterTest, FailedAllocationIsOutOfMemory) {
    host_.FailAllocation(1);
    EXPECT_EQ(reg_->Register(host_.Registrar(), &dictionary_), nyx::kErrOutOfMemory);
    EXPECT_EQ(host_.RegistrarPuts(), 0);
    EXPECT_TRUE(host_.RegisteredText().empty());
}

TEST_F(RegisterTest, PutFailureIsReturnedAfterTheBlockIsFreed) {
    host_.FailRegistrar(nyx::kOk, 0x80040777);
    const size_t blocks = host_.LiveBlocks();
    EXPECT_EQ(reg_->Register(host_.Registrar(), &dictionary_), 0x80040777u);
    EXPECT_EQ(host_.RegistrarPuts(), 1);
    EXPECT_EQ(host_.LiveBlocks(), blocks);
}

}  // namespace
