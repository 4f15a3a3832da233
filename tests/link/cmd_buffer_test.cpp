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

}  // namespace
