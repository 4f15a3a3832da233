#include <cstring>
#include <functional>
#include <string>

#include "tests/sim/sim_adapter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class I2cBusTest : public SimBenchTest {};

struct WellFormed {
    const char* name;
    bool hardwareMode;  // switch 0x2C to hardware mode first
    std::function<void(SimAdapter&)> build;
    std::string acks;  // bit 0 of each acknowledge reply, '0' = acknowledged
    Bytes data;        // the replies after the acknowledges
    const char* log;
};

class WellFormedTest : public SimBenchTest, public ::testing::WithParamInterface<WellFormed> {};

TEST_P(WellFormedTest, IsSeenAsStartBytesAcksStop) {
    const WellFormed& c = GetParam();
    openBench();
    if (c.hardwareMode) {
        adapter.enterHardwareMode(0x2C);
        pvsim_clear_records();
    }
    c.build(adapter);
    const Bytes replies = adapter.exchange();
    ASSERT_EQ(c.acks.size() + c.data.size(), replies.size());
    std::string acks;
    for (std::size_t i = 0; i < c.acks.size(); ++i) {
        acks += (replies[i] & 1) ? '1' : '0';
    }
    EXPECT_EQ(c.acks, acks);
    EXPECT_EQ(c.data, Bytes(replies.begin() + static_cast<long>(c.acks.size()), replies.end()));
    EXPECT_STREQ(c.log, pvsim_bus_log());
    EXPECT_EQ(0, pvsim_violation_count());
}

INSTANTIATE_TEST_SUITE_P(
    Transactions, WellFormedTest,
    ::testing::Values(WellFormed{"SetAddress",
                                 false,
                                 [](SimAdapter& a) { a.setAddress(0x2C, 0x00A0); },
                                 "0000",
                                 {},
                                 "S 2C 00 00 A0 P"},
                      WellFormed{
                          "NobodyAtTheAddress",
                          false,
                          [](SimAdapter& a) { a.start().writeByte(0x50).writeByte(0x00).stop(); },
                          "11",
                          {},
                          "S 50~ 00~ P"},
                      // seven acknowledges, then the two data bytes (ID high, low); the master does
                      // not acknowledge the last
                      WellFormed{"ReadWithRepeatedStart",
                                 true,
                                 [](SimAdapter& a) { a.readRegs(0x2C, 0x00FD, 2); },
                                 "0000000",
                                 {0x91, 0x42},
                                 "S 2C 00 00 FD P S 2C 82 Sr 2D r91 r42~ P"},
                      // nine clocks with SDA left to the pull-up, no START: a bus clear, which
                      // the slaves ignore; then SCL let go again
                      WellFormed{"BusClear",
                                 false,
                                 [](SimAdapter& a) {
                                     a.pins(SimAdapter::Scl, SimAdapter::Scl)
                                         .raw({0x8E, 0x07, 0x8E, 0x00})
                                         .pins(SimAdapter::Scl, 0);
                                 },
                                 "",
                                 {},
                                 ""}),
    [](const ::testing::TestParamInfo<WellFormed>& info) { return info.param.name; });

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

// SCL phases against the I2C-bus minimum of the clock set: the engine's own time (command
// bytes, half a TCK period per clock edge), never what the stream is meant to be.
struct SclTiming {
    const char* name;
    std::function<void(SimAdapter&)> build;  // after the clock is set, in one write
    const char* violation;                   // the first timing violation; nullptr: none
};

class SclTimingTest : public SimBenchTest, public ::testing::WithParamInterface<SclTiming> {};

TEST_P(SclTimingTest, PhasesShorterThanTheMinimumAreRecorded) {
    openBench();
    // 60 MHz master clock, divisor 299: 100 kHz, standard mode (low 4.7 us, high 4.0 us).
    adapter.raw({0x8A, 0x86, 0x2B, 0x01}).pins(SimAdapter::Scl, SimAdapter::Scl);
    GetParam().build(adapter);
    adapter.exchange();
    if (GetParam().violation == nullptr) {
        EXPECT_EQ(0, pvsim_timing_violation_count()) << pvsim_timing_violation(0);
    } else {
        ASSERT_GE(pvsim_timing_violation_count(), 1);
        EXPECT_STREQ(GetParam().violation, pvsim_timing_violation(0));
    }
    EXPECT_EQ(0, pvsim_violation_count()) << pvsim_violation(0);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, SclTimingTest,
    ::testing::Values(
        // each edge half a period (5 us) after the one before
        SclTiming{"ClockedPulses",
                  [](SimAdapter& a) {
                      a.raw({0x8E, 0x07});
                  },
                  nullptr},
        // SCL low for the five pin commands after it fell, 0.5 us each
        SclTiming{"PulsesFromPinCommands",
                  [](SimAdapter& a) {
                      for (int i = 0; i < 5; ++i) {
                          a.pins(0, SimAdapter::Scl);
                      }
                      a.pins(SimAdapter::Scl, SimAdapter::Scl);
                  },
                  "SCL low for 2.500 us, below 4.70 us at 100 kHz"},
        // a clocked pulse right after a pin command took SCL low: its first edge still comes
        // half a period (5 us) later, so the low phase is long enough
        SclTiming{"ClockedPulseAfterAPinCommand",
                  [](SimAdapter& a) {
                      a.pins(0, SimAdapter::Scl).raw({0x8E, 0x00});
                  },
                  nullptr},
        // the same pulses with divide-by-5 back on: 20 kHz, still standard mode
        SclTiming{"SlowerClock",
                  [](SimAdapter& a) {
                      a.raw({0x8B, 0x8E, 0x07});
                  },
                  nullptr},
        // three-phase clocking: half a period of set-up, half of clock, half of hold, so the
        // clock leaves its idle level (high here) for half a TCK period only (3.33 us at
        // 150 kHz), and the bus runs at 100 kHz, standard mode
        SclTiming{"ThreePhaseActivePhase",
                  [](SimAdapter& a) {
                      a.raw({0x8C, 0x86, 0xC7, 0x00, 0x8E, 0x07});
                  },
                  "SCL low for 3.333 us, below 4.70 us at 100 kHz"},
        // judged by the rate on the wire: at 600 kHz TCK three-phase clocks 400 kHz, fast mode
        // (low 1.3 us, high 0.6 us), which its 1.67 us low and 0.83 us high meet with SCL idling
        // low (set in a write before, as the phase across two writes is not judged)
        SclTiming{"ThreePhaseAt400kHz",
                  [](SimAdapter& a) {
                      a.pins(0, SimAdapter::Scl).raw({0x8C, 0x86, 0x31, 0x00}).exchange();
                      a.raw({0x8E, 0x07});
                  },
                  nullptr},
        // even phases at 400 kHz: 1.25 us low, below fast mode's 1.3
        SclTiming{"TwoPhaseAt400kHz",
                  [](SimAdapter& a) {
                      a.raw({0x86, 0x4A, 0x00, 0x8E, 0x07});
                  },
                  "SCL low for 1.250 us, below 1.30 us at 400 kHz"},
        // a START right after a clock: SDA falls one pin command (0.5 us) after SCL rose
        SclTiming{"StartRightAfterAClock",
                  [](SimAdapter& a) {
                      a.raw({0x8E, 0x00}).pins(SimAdapter::Scl, SimAdapter::Scl | SimAdapter::Sda);
                  },
                  "START set-up 0.500 us, below 4.70 us at 100 kHz"},
        // the same with SCL let go for a clock period first: set up long enough
        SclTiming{"StartAClockPeriodAfterAClock",
                  [](SimAdapter& a) {
                      a.raw({0x8E, 0x00}).pins(SimAdapter::Scl, 0).raw({0x8E, 0x00});
                      a.pins(SimAdapter::Scl, SimAdapter::Scl | SimAdapter::Sda);
                  },
                  nullptr},
        // after a STOP the bus-free time rules, which is not judged
        SclTiming{"StartRightAfterAStop",
                  [](SimAdapter& a) {
                      a.raw({0x8E, 0x00}).pins(SimAdapter::Scl, SimAdapter::Scl | SimAdapter::Sda);
                      a.pins(SimAdapter::Scl | SimAdapter::Sda, SimAdapter::Scl | SimAdapter::Sda);
                      a.pins(SimAdapter::Scl, SimAdapter::Scl | SimAdapter::Sda);
                      a.pins(SimAdapter::Scl | SimAdapter::Sda, SimAdapter::Scl | SimAdapter::Sda);
                  },
                  "START set-up 0.500 us, below 4.70 us at 100 kHz"}),
    [](const ::testing::TestParamInfo<SclTiming>& info) { return info.param.name; });

// A phase that spans two writes is the host's time, not the engine's: not judged.
TEST_F(I2cBusTest, PhasesAcrossWritesAreNotJudged) {
    openBench();
    adapter.raw({0x8A, 0x86, 0x2B, 0x01}).pins(SimAdapter::Scl, SimAdapter::Scl);
    adapter.exchange();
    adapter.pins(0, SimAdapter::Scl);
    adapter.exchange();
    adapter.pins(SimAdapter::Scl, SimAdapter::Scl);
    adapter.exchange();
    EXPECT_EQ(0, pvsim_timing_violation_count()) << pvsim_timing_violation(0);
}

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
