#include <set>
#include <utility>

#include "tests/sim/sim_adapter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class MpsseEngineTest : public SimBenchTest {};

TEST_F(MpsseEngineTest, CommandsSplitAcrossWritesRunAsOne) {
    openBench();
    // Loopback, then 0x31 (bytes out on -ve, in on +ve) of two bytes, cut inside the length
    // and between the data bytes: each reply appears once its eight bits are clocked.
    EXPECT_TRUE(adapter.send({0x84, 0x31}).empty());
    EXPECT_TRUE(adapter.send({0x01}).empty());
    EXPECT_EQ((Bytes{0xA5}), adapter.send({0x00, 0xA5}));
    EXPECT_EQ((Bytes{0x3C}), adapter.send({0x3C, 0x85}));
    // A pin command cut after its value byte takes effect when its direction arrives.
    const int before = pvsim_low_pins(0);
    adapter.send({0x80, 0x89});
    EXPECT_EQ(before, pvsim_low_pins(0));
    adapter.send({0x8B});
    EXPECT_EQ(0x8B89, pvsim_low_pins(0));
}

TEST_F(MpsseEngineTest, ShortBitReadsShiftIntoTheLowEnd) {
    openBench();
    // Loopback, three bits 1 0 1 out (top bits of the data byte) and in.
    const Bytes reply = adapter.send({0x84, 0x33, 0x02, 0xA0, 0x85});
    ASSERT_EQ(1u, reply.size());
    EXPECT_EQ(0x05, reply[0] & 0x07);
}

TEST_F(MpsseEngineTest, OneBitReadLeavesTheOtherBitsUndefined) {
    openBench();
    // SDA released and pulled up: bit 0 reads 1; what lies above it must not be relied on.
    std::set<int> upper;
    for (int i = 0; i < 16; ++i) {
        const Bytes reply = adapter.send({0x80, 0x00, 0x01, 0x22, 0x00});
        ASSERT_EQ(1u, reply.size());
        EXPECT_EQ(1, reply[0] & 1);
        upper.insert(reply[0] >> 1);
    }
    EXPECT_GT(upper.size(), 4u);
}

struct ReplyCase {
    const char* name;
    const char* config;  // nullptr: the default bench, set up at 100 kHz
    std::vector<std::pair<Bytes, Bytes>> exchanges;  // bytes written, replies they give
};

class EngineReplyTest : public SimBenchTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(EngineReplyTest, EachWriteGivesItsReplies) {
    if (GetParam().config == nullptr) {
        openBench();
    } else {
        ASSERT_EQ(1, pvsim_configure(GetParam().config));
        ASSERT_TRUE(adapter.open());
    }
    for (const auto& [written, replies] : GetParam().exchanges) {
        EXPECT_EQ(replies, adapter.send(written));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, EngineReplyTest,
    ::testing::Values(
        // loopback: the bytes clocked out come back with their command
        ReplyCase{"LoopbackBytes",
                  nullptr,
                  {{{0x84, 0x31, 0x01, 0x00, 0xA5, 0x3C, 0x85, 0x87}, {0xA5, 0x3C}}}},
        // an unknown opcode answers 0xFA and itself, and the engine goes on with the next
        // command
        ReplyCase{"BadOpcode",
                  nullptr,
                  {{{0xAA, 0xAB}, {0xFA, 0xAA, 0xFA, 0xAB}},
                   {{0x40, 0x84, 0x31, 0x00, 0x00, 0x7E, 0x85}, {0xFA, 0x40, 0x7E}}}},
        // the high-speed opcodes are unknown to an FT2232D
        ReplyCase{"HighSpeedOpcodesOnAnFt2232d",
                  "[Adapter0]\ndescription = Dual RS232 A\ntype = 4\n",
                  {{{0x8A, 0x97, 0x8D}, {0xFA, 0x8A, 0xFA, 0x97, 0xFA, 0x8D}}}},
        // drive-zero (0x9E, two mask bytes) is one command on the H chips, with nothing to
        // answer; to an FT2232D its three bytes are three unknown opcodes
        ReplyCase{"DriveZeroOnAnFt2232h", nullptr, {{{0x9E, 0x07, 0x00, 0x81}, {0xFF}}}},
        ReplyCase{"DriveZeroOnAnFt232h",
                  "[Adapter0]\ndescription = Single RS232-HS\ntype = 8\n",
                  {{{0x9E, 0x07, 0x00}, {}}}},
        ReplyCase{"DriveZeroOnAnFt4232h",
                  "[Adapter0]\ndescription = Quad RS232-HS A\ntype = 7\n",
                  {{{0x9E, 0x07, 0x00}, {}}}},
        ReplyCase{"DriveZeroOnAnFt2232d",
                  "[Adapter0]\ndescription = Dual RS232 A\ntype = 4\n",
                  {{{0x9E, 0x07, 0x00}, {0xFA, 0x9E, 0xFA, 0x07, 0xFA, 0x00}}}}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// A drive-zero pin drives only its zeros: SDA's latch at 1 lets the line go, so the chip's
// acknowledge is no contention and is read as it is on the line.
TEST_F(MpsseEngineTest, DriveZeroPinsLetGoOfTheirOnes) {
    openBench();
    const auto acknowledgeUnderAHighLatch = [this] {
        // START, the chip's address out, then SDA's latch high and still an output while the
        // chip acknowledges, clocked in on the rising edge.
        adapter.start().pins(0, SimAdapter::Scl | SimAdapter::Sda).raw({0x11, 0x00, 0x00, 0x2C});
        adapter.pins(SimAdapter::Sda, SimAdapter::Scl | SimAdapter::Sda).raw({0x22, 0x00});
        return adapter.exchange();
    };
    const Bytes plain = acknowledgeUnderAHighLatch();
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(pvsim_violation_count(), 1) << "the master drove SDA high over the acknowledge";
    adapter.stop().exchange();
    pvsim_clear_records();
    adapter.send({0x9E, 0x06, 0x00});
    const Bytes open = acknowledgeUnderAHighLatch();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0] & 0x01, 0) << "acknowledged";
    EXPECT_EQ(pvsim_violation_count(), 0) << pvsim_violation(0);
}

// A pin-setting command takes the bench's pin-command time from one change to the next (0.5 us
// by default, as measured on an FT2232H), whatever the bytes' engine cycles.
TEST_F(MpsseEngineTest, PinCommandsTakeTheirSetTime) {
    openBench();
    for (const long ns : {0L, 50L, 650L}) {
        SCOPED_TRACE(ns);
        if (ns) {
            ASSERT_EQ(pvsim_pin_command_ns(ns), 1);
        }
        adapter.send({0x80, 0x00, 0x03, 0x80, 0x01, 0x03, 0x82, 0x00, 0x00, 0x80, 0x00, 0x03});
        EXPECT_NEAR(pvsim_last_write_bus_time_us(), 4 * (ns ? ns : 500) / 1000.0, 1e-9);
    }
    EXPECT_EQ(pvsim_pin_command_ns(49), 0) << "less than the command's own three cycles";
    // The same as a setting of the adapter's section.
    ASSERT_EQ(1, pvsim_configure("[Adapter0]\ndescription = FT2232H MiniModule A\ntype = 6\n"
                                 "pin_command_ns = 650\n"));
    ASSERT_TRUE(adapter.open());
    adapter.send({0x80, 0x00, 0x03, 0x80, 0x01, 0x03});
    EXPECT_NEAR(pvsim_last_write_bus_time_us(), 1.3, 1e-9);
}

TEST_F(MpsseEngineTest, NothingRunsOutsideMpsseMode) {
    ASSERT_EQ(FT_OK, FT_Open(0, &adapter.handle));
    EXPECT_TRUE(adapter.send({0x81, 0xAA, 0x80, 0x0B, 0x0B}).empty());
    EXPECT_EQ(0, pvsim_low_pins(0));
    ASSERT_EQ(FT_OK, FT_SetBitMode(adapter.handle, 0, 2));
    EXPECT_EQ(1u, adapter.send({0x81}).size());
}

struct ClockCase {
    const char* config;
    Bytes setup;  // clock commands sent before the measured write
    double tckKHz;
};

class BusTimeTest : public SimBenchTest, public ::testing::WithParamInterface<ClockCase> {};

// 80 bits clocked in by 0x20 (ten bytes), plus one engine cycle for each of its 3 bytes.
TEST_P(BusTimeTest, EachClockedBitTakesOneTckPeriod) {
    ASSERT_EQ(1, pvsim_configure(GetParam().config));
    ASSERT_TRUE(adapter.open());
    adapter.send(GetParam().setup);
    adapter.send({0x20, 0x09, 0x00});
    const double expected = 80 * 1000.0 / GetParam().tckKHz + 3 / 60.0;
    EXPECT_NEAR(expected, pvsim_last_write_bus_time_us(), 1e-6);
}

const char* const Ft2232h = "[Adapter0]\ndescription = FT2232H MiniModule A\ntype = 6\n";
const char* const Ft232h = "[Adapter0]\ndescription = Single RS232-HS\ntype = 8\n";
const char* const Ft2232d = "[Adapter0]\ndescription = Dual RS232 A\ntype = 4\n";

INSTANTIATE_TEST_SUITE_P(Divisors, BusTimeTest,
                         ::testing::Values(
                             // 60 MHz / ((1 + 4) * 2)
                             ClockCase{Ft2232h, {0x8A, 0x86, 0x04, 0x00}, 6000},
                             ClockCase{Ft2232h, {0x8A, 0x86, 0x95, 0x00}, 200},
                             // divide-by-5 is the power-up state: 12 MHz / ((1 + 29) * 2)
                             ClockCase{Ft2232h, {0x86, 0x1D, 0x00}, 200},
                             ClockCase{Ft232h, {0x8A, 0x8B, 0x86, 0x2B, 0x01}, 20},
                             // FT2232D: 12 MHz only, divisor 0 gives the fastest clock
                             ClockCase{Ft2232d, {0x86, 0x00, 0x00}, 6000},
                             // three-phase clocking stretches each bit by half a period
                             ClockCase{Ft2232h, {0x8A, 0x8C, 0x86, 0x04, 0x00}, 4000}));

}  // namespace
