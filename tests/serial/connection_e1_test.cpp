// The first edition's port table ("COM1".."COM10") and buffer sizes.
#include "serial_fixture.h"

namespace {

class FirstEditionTest : public SerialFixture {};

TEST_F(FirstEditionTest, PortTableEndsAtCom10) {
    struct Case {
        const char* name;
        const char* opened;
    };
    for (Case c : {Case{"COM10", "COM10"}, Case{"COM1", "COM1"}, Case{"COM12", "COM2"}, Case{"COM20", "COM2"}}) {
        ASSERT_EQ(RunInt(lingo::OpenNyxConnection, c.name, 0), 1) << c.name;
        EXPECT_TRUE(fake::Record(c.opened).open) << c.name;
        RunInt(lingo::CloseNyxConnection);
    }
}

TEST_F(FirstEditionTest, BuffersFollowTheSmallerCapacity) {
    ASSERT_EQ(RunInt(lingo::OpenNyxConnection, "COM5", 0), 1);
    EXPECT_EQ(D()->capture.captureCapacity, 16384u);
    EXPECT_EQ(D()->capture.captureBufferSize, 16384u * 4 + 10);
    EXPECT_EQ(D()->capture.channelEntries, 16384u / 7 + 10);
    // 16-bit entries: the whole array is there and zeroed.
    for (uint32_t i = 0; i < D()->capture.channelEntries; ++i) ASSERT_EQ(D()->capture.channelData[5][i], 0u);
    EXPECT_STREQ(D()->captureFile.tmpFileName, "NyxTemp.txt");
}

}  // namespace
