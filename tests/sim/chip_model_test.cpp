#include <functional>

#include "tests/sim/sim_adapter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Data bytes of a reply stream: every reply that is not an acknowledge bit.
Bytes dataOf(const Bytes& replies, std::size_t acks) {
    return Bytes(replies.begin() + static_cast<long>(acks), replies.end());
}

class ChipModelTest : public SimBenchTest {
protected:
    void SetUp() override {
        SimBenchTest::SetUp();
        openBench();
        adapter.enterHardwareMode(0x2C);
        pvsim_clear_records();
    }
    // Acknowledge replies of setAddress + read request + read address.
    static constexpr std::size_t ReadAcks = 7;
};

TEST_F(ChipModelTest, ReadsTheChipIdOfEachModel) {
    adapter.readRegs(0x2C, 0x00FD, 2);
    EXPECT_EQ((Bytes{0x91, 0x42}), dataOf(adapter.exchange(), ReadAcks));
    adapter.enterHardwareMode(0x2E);
    adapter.readRegs(0x2E, 0x00FD, 2);
    EXPECT_EQ((Bytes{0x91, 0x46}), dataOf(adapter.exchange(), ReadAcks));
}

class ExtraByteTest : public ChipModelTest, public ::testing::WithParamInterface<int> {};

// A read of three or more registers sends one byte that is not register data first.
TEST_P(ExtraByteTest, ReadOfThreeOrMoreSendsOneExtraByteFirst) {
    const int n = GetParam();
    const std::uint16_t reg = 0x01E0;
    Bytes image(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xC0 + i);
    }
    ASSERT_EQ(1, pvsim_chip_write(0x2C, reg, image.data(), n));
    adapter.readRegs(0x2C, reg, n);
    const Bytes data = dataOf(adapter.exchange(), ReadAcks);
    ASSERT_EQ(static_cast<std::size_t>(n) + 1, data.size());
    EXPECT_NE(image[0], data[0]);  // not register data
    EXPECT_EQ(image, Bytes(data.begin() + 1, data.end()));
    EXPECT_EQ(0, pvsim_violation_count());
}

// 3, and 32, which the read request byte 0x80 stands for.
INSTANTIATE_TEST_SUITE_P(Counts, ExtraByteTest, ::testing::Values(3, 32));

TEST_F(ChipModelTest, PointerAdvancesAcrossTransactions) {
    const Bytes image = {0x01, 0x02, 0x03};
    ASSERT_EQ(1, pvsim_chip_write(0x2C, 0x130, image.data(), 3));
    adapter.readRegs(0x2C, 0x0130, 1);
    // A second read without an address phase continues where the first stopped.
    adapter.start().writeByte(0x2C).writeByte(0x82).start().writeByte(0x2D);
    adapter.readByte(true).readByte(false).stop();
    const Bytes replies = adapter.exchange();
    ASSERT_EQ(ReadAcks + 1 + 3 + 2, replies.size());
    EXPECT_EQ(0x01, replies[ReadAcks]);
    EXPECT_EQ(0x02, replies[ReadAcks + 4]);
    EXPECT_EQ(0x03, replies[ReadAcks + 5]);
}

TEST_F(ChipModelTest, WriteTransactionStoresItsBytes) {
    adapter.writeRegs(0x2C, 0x0150, {0xDE, 0xAD, 0xBE, 0xEF});
    const Bytes acks = adapter.exchange();
    ASSERT_EQ(4u + 3u + 4u, acks.size());
    for (std::uint8_t a : acks) {
        EXPECT_EQ(0, a & 1);
    }
    Bytes regs(4);
    ASSERT_EQ(1, pvsim_chip_read(0x2C, 0x150, regs.data(), 4));
    EXPECT_EQ((Bytes{0xDE, 0xAD, 0xBE, 0xEF}), regs);
    EXPECT_EQ(0, pvsim_violation_count());
}

TEST_F(ChipModelTest, LowPowerBitIsSetAtPowerUp) {
    adapter.readRegs(0x2C, 0x00A0, 1);
    const Bytes data = dataOf(adapter.exchange(), ReadAcks);
    ASSERT_EQ(1u, data.size());
    EXPECT_EQ(0x08, data[0] & 0x08);
}

struct PairCase {
    const char* name;
    std::vector<std::pair<int, std::uint8_t>> writes;  // one write transaction each
    std::uint8_t low, high;                            // registers 0x54, 0x55 after
};

class PairLatchTest : public ChipModelTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PairLatchTest, LowByteWaitsForItsHighByte) {
    const Bytes start = {0x10, 0x20};
    ASSERT_EQ(1, pvsim_chip_write(0x2C, 0x54, start.data(), 2));
    for (const auto& [reg, value] : GetParam().writes) {
        adapter.writeRegs(0x2C, static_cast<std::uint16_t>(reg), {value});
    }
    adapter.exchange();
    Bytes regs(2);
    ASSERT_EQ(1, pvsim_chip_read(0x2C, 0x54, regs.data(), 2));
    EXPECT_EQ(GetParam().low, regs[0]);
    EXPECT_EQ(GetParam().high, regs[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, PairLatchTest,
    ::testing::Values(
        // the low byte alone stays latched
        PairCase{"LowAlone", {{0x54, 0x99}}, 0x10, 0x20},
        // high byte after it: both land
        PairCase{"LowThenHigh", {{0x54, 0x99}, {0x55, 0x20}}, 0x99, 0x20},
        // high byte alone is a single write
        PairCase{"HighAlone", {{0x55, 0x77}}, 0x10, 0x77},
        // a later low byte replaces the latched one
        PairCase{"TwoLowsThenHigh", {{0x54, 0x99}, {0x54, 0x98}, {0x55, 0x21}}, 0x98, 0x21},
        // another pair's high byte does not release this pair's low byte
        PairCase{"OtherPairsHigh", {{0x54, 0x99}, {0x57, 0x01}, {0x55, 0x22}}, 0x10, 0x22}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return info.param.name; });

TEST_F(ChipModelTest, BothBytesOfAPairInOneTransactionLand) {
    adapter.writeRegs(0x2C, 0x0056, {0x34, 0x12});
    adapter.exchange();
    Bytes regs(2);
    ASSERT_EQ(1, pvsim_chip_read(0x2C, 0x56, regs.data(), 2));
    EXPECT_EQ((Bytes{0x34, 0x12}), regs);
}

struct NackCase {
    const char* fault;
    long value;
    std::function<void(SimAdapter&)> build;
    const char* log;
};

class NackFaultTest : public ChipModelTest, public ::testing::WithParamInterface<NackCase> {};

// A chip fault silences the chip from then on: nothing it does not acknowledge reaches its
// registers, and a silent chip has nothing to object to.
TEST_P(NackFaultTest, SilencesTheChip) {
    ASSERT_EQ(1, pvsim_chip_fault(0x2C, GetParam().fault, GetParam().value));
    GetParam().build(adapter);
    adapter.exchange();
    EXPECT_STREQ(GetParam().log, pvsim_bus_log());
    std::uint8_t reg = 0;
    ASSERT_EQ(1, pvsim_chip_read(0x2C, 0x150, &reg, 1));
    EXPECT_EQ(0, reg);
    EXPECT_EQ(0, pvsim_violation_count());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NackFaultTest,
    ::testing::Values(NackCase{"nack_address", 1,
                               [](SimAdapter& a) { a.writeRegs(0x2C, 0x0150, {0x5A}); },
                               "S 2C~ 00~ 01~ 50~ P S 2C~ 03~ 01~ 5A~ P"},
                      // two more acknowledges: the address and the set-address byte
                      NackCase{"nack_after", 2,
                               [](SimAdapter& a) {
                                   a.setAddress(0x2C, 0x0150);
                                   a.start().writeByte(0x2C).stop();
                               },
                               "S 2C 00 01~ 50~ P S 2C~ P"}),
    [](const ::testing::TestParamInfo<NackCase>& info) { return info.param.fault; });

TEST_F(ChipModelTest, UnknownChipOrFaultIsRefused) {
    EXPECT_EQ(0, pvsim_chip_fault(0x40, "nack_address", 1));
    EXPECT_EQ(0, pvsim_chip_fault(0x2C, "nack_sometimes", 1));
    std::uint8_t reg = 0;
    EXPECT_EQ(0, pvsim_chip_read(0x40, 0, &reg, 1));
    EXPECT_EQ(0, pvsim_chip_read(0x2C, 0x1FF, &reg, 2));
}

// An empty range needs no buffer, even at the end of the registers; nothing is copied.
TEST_F(ChipModelTest, EmptyRangeBehindTheBusNeedsNoBuffer) {
    for (const int reg : {0x000, 0x0A0, 0x200}) {
        EXPECT_EQ(1, pvsim_chip_read(0x2C, reg, nullptr, 0)) << reg;
        EXPECT_EQ(1, pvsim_chip_write(0x2C, reg, nullptr, 0)) << reg;
    }
    EXPECT_EQ(0, pvsim_chip_read(0x2C, 0x201, nullptr, 0));
    EXPECT_EQ(0, pvsim_chip_read(0x2C, 0, nullptr, 1));
}

}  // namespace
