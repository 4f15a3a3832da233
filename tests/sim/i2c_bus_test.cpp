#include <cstring>
#include <functional>

#include "sim_adapter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class I2cBusTest : public SimBenchTest {};

TEST_F(I2cBusTest, HandBuiltTransactionIsSeenAsStartBytesAcksStop) {
    openBench();
    adapter.setAddress(0x2C, 0x00A0);
    const Bytes acks = adapter.exchange();
    ASSERT_EQ(4u, acks.size());
    for (std::uint8_t a : acks) {
        EXPECT_EQ(0, a & 1);  // acknowledged
    }
    EXPECT_STREQ("S 2C 00 00 A0 P", pvsim_bus_log());
    EXPECT_EQ(0, pvsim_violation_count());
}

TEST_F(I2cBusTest, NobodyAcknowledgesAnAbsentAddress) {
    openBench();
    adapter.start().writeByte(0x50).writeByte(0x00).stop();
    const Bytes acks = adapter.exchange();
    ASSERT_EQ(2u, acks.size());
    EXPECT_EQ(1, acks[0] & 1);
    EXPECT_EQ(1, acks[1] & 1);
    EXPECT_STREQ("S 50~ 00~ P", pvsim_bus_log());
    EXPECT_EQ(0, pvsim_violation_count());
}

TEST_F(I2cBusTest, ReadShowsRepeatedStartAndTheMastersAcknowledges) {
    openBench();
    adapter.enterHardwareMode(0x2C);
    pvsim_clear_records();
    adapter.readRegs(0x2C, 0x00FD, 2);
    const Bytes replies = adapter.exchange();
    // Seven acknowledge bits, then the two data bytes (ID high, low).
    ASSERT_EQ(9u, replies.size());
    EXPECT_EQ(0x91, replies[7]);
    EXPECT_EQ(0x42, replies[8]);
    EXPECT_STREQ("S 2C 00 00 FD P S 2C 82 Sr 2D r91 r42~ P", pvsim_bus_log());
    EXPECT_EQ(0, pvsim_violation_count());
}

struct Malformed {
    const char* name;
    std::function<void(SimAdapter&)> build;
    const char* violation;  // part of the first violation text
};

class MalformedSequenceTest : public SimBenchTest,
                              public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedSequenceTest, IsRecordedAsAViolation) {
    openBench();
    adapter.enterHardwareMode(0x2C);
    pvsim_clear_records();
    GetParam().build(adapter);
    adapter.exchange();
    ASSERT_GE(pvsim_violation_count(), 1) << pvsim_bus_log();
    EXPECT_NE(nullptr, std::strstr(pvsim_violation(0), GetParam().violation)) << pvsim_violation(0);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, MalformedSequenceTest,
    ::testing::Values(
        Malformed{"ClockWithoutStart",
                  [](SimAdapter& a) {
                      a.pins(0x03, 0x03).pins(0x02, 0x03).pins(0x03, 0x03).pins(0x02, 0x03);
                  },
                  "SCL clocked outside a transaction"},
        // three bits of a byte, then STOP
        Malformed{"StopInsideAByte",
                  [](SimAdapter& a) {
                      a.start().raw({0x13, 0x02, 0x20}).stop();
                  },
                  "STOP inside a byte, after 3 bits"},
        // data changing on the rising edge moves SDA while SCL is high
        Malformed{"DataOnTheRisingEdge",
                  [](SimAdapter& a) {
                      a.start().raw({0x10, 0x00, 0x00, 0x5A}).stop();
                  },
                  "inside a byte"},
        // SDA still driven high by the master while the slave acknowledges 0x01
        Malformed{"MasterHoldsSdaDuringAcknowledge",
                  [](SimAdapter& a) {
                      a.start().writeByte(0x2C).writeByte(0x00);
                      a.pins(0, 0x03).raw({0x11, 0x00, 0x00, 0x01, 0x22, 0x00}).stop();
                  },
                  "SDA contention"},
        Malformed{"UnknownCommand",
                  [](SimAdapter& a) { a.start().writeByte(0x2C).writeByte(0x07).stop(); },
                  "chip 0x2C: unknown command byte 0x07"},
        Malformed{
            "WriteCountZero",
            [](SimAdapter& a) { a.start().writeByte(0x2C).writeByte(0x03).writeByte(0x00).stop(); },
            "write count 0 outside 1..32"},
        Malformed{"WriteCutShort",
                  [](SimAdapter& a) {
                      a.start().writeByte(0x2C).writeByte(0x03).writeByte(0x02).writeByte(0x11);
                      a.stop();
                  },
                  "STOP before the transaction was complete"},
        Malformed{"ReadRequestEndedByStop",
                  [](SimAdapter& a) { a.start().writeByte(0x2C).writeByte(0x81).stop(); },
                  "STOP after a read request"},
        Malformed{"ReadWithoutRequest",
                  [](SimAdapter& a) { a.start().writeByte(0x2D).readByte(false).stop(); },
                  "read address without a read request"},
        Malformed{"ByteAfterSetAddress",
                  [](SimAdapter& a) {
                      a.start().writeByte(0x2C).writeByte(0x00).writeByte(0x00);
                      a.writeByte(0xA0).writeByte(0x55).stop();
                  },
                  "byte 0x55 after the end of the transaction"},
        // n = 3 sends 4 bytes; a fifth is past the end
        Malformed{"ReadPastTheEnd",
                  [](SimAdapter& a) {
                      a.start().writeByte(0x2C).writeByte(0x83).start().writeByte(0x2D);
                      for (int i = 0; i < 5; ++i) {
                          a.readByte(i < 4);
                      }
                      a.stop();
                  },
                  "read past the end of the transaction"}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return info.param.name; });

TEST_F(I2cBusTest, RegisterAccessBeforeHardwareModeIsRefused) {
    openBench();
    adapter.start().writeByte(0x2C).writeByte(0x81).stop();
    const Bytes acks = adapter.exchange();
    ASSERT_EQ(2u, acks.size());
    EXPECT_EQ(0, acks[0] & 1);
    EXPECT_EQ(1, acks[1] & 1);
    ASSERT_EQ(1, pvsim_violation_count());
    EXPECT_NE(nullptr, std::strstr(pvsim_violation(0), "before the switch to hardware mode"));
}

}  // namespace
