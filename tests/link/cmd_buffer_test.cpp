#include "link/cmd_buffer.h"

#include <gtest/gtest.h>

namespace {

struct GrowthCase {
    int appended;
    int capacity;
};

class CmdBufferGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(CmdBufferGrowth, CapacityAfterAppending) {
    CmdBuffer buffer;
    for (int i = 0; i < GetParam().appended; ++i) {
        buffer.Append(static_cast<uint8_t>(i * 7));
    }
    EXPECT_EQ(buffer.Length(), GetParam().appended);
    EXPECT_EQ(buffer.Capacity(), GetParam().capacity);
    // Every byte survives the moves between storage blocks.
    for (int i = 0; i < GetParam().appended; ++i) {
        ASSERT_EQ(buffer[i], static_cast<uint8_t>(i * 7)) << "index " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, CmdBufferGrowth,
                         testing::Values(GrowthCase{0, 256},
                                         // last byte that fits inline
                                         GrowthCase{255, 256},
                                         // filling the inline storage moves to the heap
                                         GrowthCase{256, 4096},
                                         // last byte of the first heap block
                                         GrowthCase{4095, 4096},
                                         // the first block full: grows by 4096
                                         GrowthCase{4096, 8192},
                                         // and again, from a heap block to a larger one
                                         GrowthCase{8192, 12288}));

TEST(CmdBuffer, ResetReturnsToInlineStorage) {
    CmdBuffer buffer;
    for (int i = 0; i < 5000; ++i) {
        buffer.Append(0xAA);
    }
    buffer.Reset();
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_EQ(buffer.Capacity(), 256);
    buffer.Append({0x80, 0x0B, 0x08});
    EXPECT_EQ(buffer.Length(), 3);
    EXPECT_EQ(buffer[2], 0x08);
}

// A command that would straddle a USB packet boundary starts the next packet; the rest of the
// packet is filled with one-byte commands that change nothing.
TEST(CmdBuffer, CommandsNeverStraddleAPacket) {
    CmdBuffer buffer;
    for (int i = 0; i < 15; ++i) {
        buffer.AppendCommand({0x80, 0x00, 0x0B});  // 45 bytes
    }
    buffer.AppendCommand({0x11, 0x00, 0x00, 0x5A});  // 49 bytes
    buffer.AppendCommand({0x80, 0x00, 0x0B});        // 52
    for (int i = 0; i < 3; ++i) {
        buffer.AppendCommand({0x87});  // 55; single bytes never need filling
    }
    buffer.AppendCommand({0x86, 0x95, 0x00});  // 58
    buffer.AppendCommand({0x80, 0x00, 0x0B});  // 61
    buffer.AppendCommand({0x80, 0x00, 0x0B});  // 64: ends on the boundary, no filling
    buffer.AppendCommand({0x80, 0x00, 0x0B});  // 67
    for (int i = 0; i < 19; ++i) {
        buffer.AppendCommand({0x80, 0x00, 0x0B});  // 124
    }
    buffer.AppendCommand({0x87});                    // 125
    buffer.AppendCommand({0x11, 0x00, 0x00, 0xA5});  // 3 bytes left in the packet: filled
    ASSERT_EQ(buffer.Length(), 132);
    for (int i = 125; i < 128; ++i) {
        EXPECT_EQ(buffer[i], 0x85) << i;
    }
    EXPECT_EQ(buffer[128], 0x11);
    EXPECT_EQ(buffer[131], 0xA5);
    EXPECT_EQ(buffer[64], 0x80) << "a command that ended on the boundary needed no filling";
}

}  // namespace
