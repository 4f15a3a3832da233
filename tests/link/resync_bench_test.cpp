// The adapter after an exchange that went wrong half-way: a short or failed write, a reply
// time-out, a reply that comes after the reader gave up. The MPSSE may then be inside a cut
// command and old replies may still be queued or on their way; the next exchange brings the
// adapter back in step first. No later access may hand out wrong bytes as success.

#include <string>
#include <utility>
#include <vector>

#include "tests/link/link_bench.h"

namespace linktest {
namespace {

constexpr int kChip = 0x2C;  // PV9142 of the default bench
constexpr int kReg = 0x0100;
constexpr int kCount = 4;
const std::string kReadFailed = "Failed to ReadRegs(0x0100) for 4 byte(s) length\n";

std::vector<uint8_t> ChipBytes() {
    std::vector<uint8_t> bytes(kCount);
    EXPECT_EQ(pvsim_chip_read(kChip, kReg, bytes.data(), kCount), 1);
    return bytes;
}

// New register contents behind the bus, so a reply left over from an earlier read cannot
// pass for the true bytes.
void Refill(int round) {
    std::vector<uint8_t> bytes(kCount);
    for (int i = 0; i < kCount; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(0x40 + 16 * round + i);
    }
    ASSERT_EQ(pvsim_chip_write(kChip, kReg, bytes.data(), kCount), 1);
}

class ResyncBench : public LinkBench {
protected:
    void SetUp() override {
        LinkBench::SetUp();
        pvsim_freeze_time(1);
    }

    // The stream of a healthy read (or write) of kReg, as the trace shows it.
    static std::string HealthyStream(Connection& conn, bool read = true) {
        pvsim_clear_records();
        std::vector<uint8_t> bytes = ChipBytes();
        EXPECT_EQ(
            read ? conn.Read(kReg, bytes.data(), kCount) : conn.Write(kReg, bytes.data(), kCount),
            1)
            << TakeErrorText();
        const std::vector<std::string> w = WrittenStreams();
        return w.empty() ? "" : w.back();
    }

    // A read whose stream the adapter refuses whole: nothing of it reaches the engine, but
    // the adapter cannot know that and is out of step.
    static void PutOutOfStep(Connection& conn) {
        ASSERT_EQ(pvsim_set_fault("write_status", 4), 1);
        uint8_t got[kCount] = {};
        EXPECT_EQ(conn.Read(kReg, got, kCount), 0);
        ASSERT_EQ(pvsim_set_fault("write_status", 0), 1);
        EXPECT_EQ(TakeErrorText(), "FT_Write() failed -- (4), bytes-written 0\n" + kReadFailed);
    }

    // The reads after an upset: each returns the chip's bytes or fails, and once one has
    // succeeded every later one does. Returns how many failed before the first success.
    static int ReadsUntilInStep(Connection& conn) {
        int failed = 0;
        bool inStep = false;
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            Refill(round);
            std::vector<uint8_t> got(kCount, 0xEE);
            const int ok = conn.Read(kReg, got.data(), kCount);
            const std::string text = TakeErrorText();
            if (ok) {
                EXPECT_EQ(got, ChipBytes()) << "wrong bytes handed out as success";
                inStep = true;
            } else {
                EXPECT_FALSE(inStep) << "failed again after it was back in step: " << text;
                EXPECT_EQ(got, std::vector<uint8_t>(kCount, 0xEE)) << "written on failure";
                EXPECT_FALSE(text.empty());
                failed += inStep ? 0 : 1;
            }
        }
        EXPECT_TRUE(inStep) << "never back in step";
        return failed;
    }
};

struct Upset {
    const char* name;
    const char* fault;
    long value;
    std::string text;   // what the access that meets the upset leaves, before its Failed text
    int failuresAfter;  // accesses that still fail once the fault is gone
};

class AfterAnUpset : public ResyncBench, public testing::WithParamInterface<Upset> {};

TEST_P(AfterAnUpset, LaterReadsReturnTheChipsBytesOrFail) {
    const Upset& upset = GetParam();
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    const std::string healthy = HealthyStream(conn);

    ASSERT_EQ(pvsim_set_fault(upset.fault, upset.value), 1);
    std::vector<uint8_t> got(kCount, 0xEE);
    EXPECT_EQ(conn.Read(kReg, got.data(), kCount), 0);
    EXPECT_EQ(TakeErrorText(), upset.text + kReadFailed);
    ASSERT_EQ(pvsim_set_fault(upset.fault, 0), 1);

    EXPECT_EQ(ReadsUntilInStep(conn), upset.failuresAfter);
    // Back in step, an access sends exactly the stream it always sends, in one exchange.
    EXPECT_EQ(HealthyStream(conn), healthy);
    EXPECT_EQ(pvsim_calls(kBackend.writeCall), 1);
    EXPECT_EQ(pvsim_calls(kBackend.setBitModeCall), 0);
    ExpectNoViolation();
}

INSTANTIATE_TEST_SUITE_P(
    Upsets, AfterAnUpset,
    testing::Values(
        // the engine stops inside the cut stream (here right after the opcode of a byte out)
        Upset{"ShortWrite", "write_limit", 100, "FT_Write() failed -- (0), bytes-written 100\n", 0},
        Upset{"FailedWrite", "write_status", 4, "FT_Write() failed -- (4), bytes-written 0\n", 0},
        // the replies are lost for good
        Upset{"TimeOut", "no_reply", 1, "ReadExact() timeout!\n", 0},
        // the replies come with the next write, which is the resync's own: its echo check
        // sees them and fails; the one after that drains them and succeeds
        Upset{"LateReply", "late_reply", 1, "ReadExact() timeout!\n", 1}),
    [](const testing::TestParamInfo<Upset>& info) { return info.param.name; });

// Replies slower than the 5 s time-out (a USB latency of 6 s): the access times out, the
// resync that follows reads the old replies where it expects its echo and fails, the next one
// drains them and is back in step.
TEST_F(ResyncBench, ReplySlowerThanTheTimeOut) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    pvsim_reply_timing(1);
    LinkClock::SetTickSource(BenchTick);
    ASSERT_EQ(pvsim_usb_latency_us(6'000'000), 1);
    std::vector<uint8_t> got(kCount, 0xEE);
    EXPECT_EQ(conn.Read(kReg, got.data(), kCount), 0);
    EXPECT_EQ(TakeErrorText(), "ReadExact() timeout!\n" + kReadFailed);
    EXPECT_EQ(got, std::vector<uint8_t>(kCount, 0xEE));
    ASSERT_EQ(pvsim_usb_latency_us(125), 1);
    EXPECT_EQ(ReadsUntilInStep(conn), 1);
    ExpectNoViolation();
    pvsim_reply_timing(0);
}

// A write cut after any number of bytes, in a read or in a write access.
TEST_F(ResyncBench, ShortWriteAnywhereInTheStream) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    const uint8_t data[kCount] = {0x11, 0x22, 0x33, 0x44};
    for (const bool cutRead : {true, false}) {
        const int length = static_cast<int>(HealthyStream(conn, cutRead).size() / 2);
        ASSERT_GT(length, 300);
        for (int limit = 1; limit < length; ++limit) {
            SCOPED_TRACE((cutRead ? "read cut after " : "write cut after ") +
                         std::to_string(limit));
            ASSERT_EQ(pvsim_set_fault("write_limit", limit), 1);
            std::vector<uint8_t> got(kCount);
            EXPECT_EQ(
                cutRead ? conn.Read(kReg, got.data(), kCount) : conn.Write(kReg, data, kCount), 0);
            TakeErrorText();
            ASSERT_EQ(pvsim_set_fault("write_limit", 0), 1);
            EXPECT_EQ(ReadsUntilInStep(conn), 0);
        }
    }
}

// The pin commands of the bus recovery in a resync, for the low pins value and dir of a
// released bus (SCL and SDA inputs): nine clock pulses with SDA released, and in each clock
// high phase SDA pulled low and let go again.
std::string Recovery(uint8_t value, uint8_t dir) {
    const uint8_t low = value & ~0x03;  // SCL and SDA latches low
    const uint8_t sclOut = dir | 0x01;
    auto pins = [](uint8_t v, uint8_t d) {
        std::string five;
        for (int i = 0; i < 5; ++i) {
            five += Hex({0x80, v, d});
        }
        return five;
    };
    std::string pulses;
    for (int i = 0; i < 9; ++i) {
        pulses += pins(low, sclOut);                // SCL low, SDA released
        pulses += pins(low | 0x01, sclOut);         // SCL high
        pulses += pins(low | 0x01, sclOut | 0x02);  // SDA pulled low: START if it was high
        pulses += pins(low | 0x01, sclOut);         // and let go: STOP
    }
    return pulses;
}

struct ResyncStreamCase {
    const char* name;
    const char* bench;
    std::string setup;  // high pin byte, high-speed set-up, the clock
    bool writer;        // ADBUS7 driven low while connected
};

// The low pins as the host set them last (the shared adapter keeps them from one connection to
// the next): value and direction.
std::pair<uint8_t, uint8_t> LowPins() {
    const int pins = pvsim_low_pins(0);
    return {static_cast<uint8_t>(pins & 0xFF), static_cast<uint8_t>(pins >> 8)};
}

class ResyncStream : public ResyncBench, public testing::WithParamInterface<ResyncStreamCase> {};

// After a write the adapter refused whole, nothing of the cut stream ran, so what follows is
// the resync alone: it leaves no bad-opcode reply behind and nothing the slaves object to.
TEST_P(ResyncStream, IsWhatTheEngineAccepts) {
    const ResyncStreamCase& c = GetParam();
    Configure(c.bench);
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    const std::string healthy = HealthyStream(conn);
    const auto [value, dir] = LowPins();
    // Between accesses SCL and SDA are released and chip select is high.
    ASSERT_EQ(value & 0x0B, 0x0B);
    ASSERT_EQ(dir & 0x0B, 0x08);
    if (c.writer) {
        ASSERT_EQ(value & 0x80, 0x00);
        ASSERT_EQ(dir & 0x80, 0x80);
    }
    PutOutOfStep(conn);

    pvsim_clear_records();
    uint8_t got[kCount];
    ASSERT_EQ(conn.Read(kReg, got, kCount), 1) << TakeErrorText();
    const std::vector<std::string> lines = TraceLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0],
              "w " + c.setup + Recovery(value, dir) + Hex({0x80, value, dir, 0xAA, 0x87}));
    EXPECT_EQ(lines[1], "r faaa") << "the echo of the bad opcode 0xAA";
    EXPECT_EQ(lines[2], "w " + healthy);
    EXPECT_EQ(pvsim_calls(kBackend.setBitModeCall), 2);  // reset, then MPSSE, as at open
    EXPECT_EQ(LowPins(), std::make_pair(value, dir));
    std::string voids;
    for (int i = 0; i < 9; ++i) {
        voids += "S P ";
    }
    EXPECT_EQ(std::string(pvsim_bus_log()).rfind(voids + "S 2C 00 01 00 P", 0), 0u)
        << pvsim_bus_log();
    ExpectNoViolation();
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, ResyncStream,
    testing::Values(
        // high byte inputs, the high-speed set-up, 200 kHz on the 30 MHz base
        ResyncStreamCase{"HighSpeed", nullptr,
                         Hex({0x82, 0x00, 0x00, 0x8A, 0x97, 0x8D, 0x86, 0x95, 0x00}), false},
        // no high-speed set-up; 200 kHz on the 6 MHz base
        ResyncStreamCase{"Ft232hType",
                         "[Adapter0]\ndescription = FT2232H MiniModule A\ntype = 8\n"
                         "[Chip0]\naddress = 0x2C\n",
                         Hex({0x82, 0x00, 0x00, 0x86, 0x1D, 0x00}), false},
        // the writer line stays low (and driven) while the connection is open
        ResyncStreamCase{"Writer",
                         "[Adapter0]\ndescription = USB -> SPI Tessel Writer A\ntype = 8\n"
                         "[Chip0]\naddress = 0x2C\n",
                         Hex({0x82, 0x00, 0x00, 0x86, 0x1D, 0x00}), true}),
    [](const testing::TestParamInfo<ResyncStreamCase>& info) { return info.param.name; });

TEST_F(ResyncBench, ClockSetterResyncsFirstToo) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    const auto [value, dir] = LowPins();
    ASSERT_EQ(pvsim_set_fault("write_status", 4), 1);
    EXPECT_EQ(I2cSetClock(conn.get(), 400), 0);
    EXPECT_EQ(TakeErrorText(), "FT_Write() failed -- (4), bytes-written 0\n");
    ASSERT_EQ(pvsim_set_fault("write_status", 0), 1);
    pvsim_clear_records();
    EXPECT_EQ(I2cSetClock(conn.get(), 200), 1) << TakeErrorText();
    // The resync restores the clock last asked for (400 kHz), then 200 kHz is sent.
    EXPECT_EQ(WrittenStreams(), (std::vector<std::string>{
                                    Hex({0x82, 0x00, 0x00, 0x8A, 0x97, 0x8D, 0x86, 74, 0x00}) +
                                        Recovery(value, dir) + Hex({0x80, value, dir, 0xAA, 0x87}),
                                    Hex({0x86, 0x95, 0x00})}));
    EXPECT_EQ(ReadsUntilInStep(conn), 0);
}

// A resync that fails makes the access fail with the texts of the step that failed; the
// adapter stays out of step, and the next access tries again.
struct FailedResync {
    const char* name;
    const char* fault;  // set while the resync runs
    long value;
    std::string text;  // before the access's own Failed text
};

class ResyncFails : public ResyncBench, public testing::WithParamInterface<FailedResync> {};

TEST_P(ResyncFails, AccessFailsWithTheTextOfTheStep) {
    const FailedResync& c = GetParam();
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    PutOutOfStep(conn);

    ASSERT_EQ(pvsim_set_fault(c.fault, c.value), 1);
    std::vector<uint8_t> untouched(kCount, 0xEE);
    EXPECT_EQ(conn.Read(kReg, untouched.data(), kCount), 0);
    EXPECT_EQ(TakeErrorText(), c.text + kReadFailed);
    EXPECT_EQ(untouched, std::vector<uint8_t>(kCount, 0xEE));
    ASSERT_EQ(pvsim_set_fault(c.fault, 0), 1);
    EXPECT_EQ(ReadsUntilInStep(conn), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ResyncFails,
    testing::Values(
        // calls 1 and 2 since the open were the open's own; 3 is the resync's reset
        FailedResync{"ResetRefused", "bitmode_fail", 3, "ERROR: FT_SetBitMode() failed.\n"},
        FailedResync{"MpsseRefused", "bitmode_fail", 4, "ERROR: FT_SetBitMode() failed.\n"},
        FailedResync{"SetupWriteFails", "write_status", 4,
                     "FT_Write() failed -- (4), bytes-written 0\n"},
        FailedResync{"SetupWriteShort", "write_limit", 5,
                     "FT_Write() failed -- (0), bytes-written 5\n"},
        FailedResync{"EchoNeverComes", "no_reply", 1, "ReadExact() timeout!\n"}),
    [](const testing::TestParamInfo<FailedResync>& info) { return info.param.name; });

// Replies of the failed exchange that arrive during the resync take the echo's place.
TEST_F(ResyncBench, LateRepliesFailTheEchoCheck) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    ASSERT_EQ(pvsim_set_fault("late_reply", 1), 1);
    uint8_t got[kCount] = {};
    EXPECT_EQ(conn.Read(kReg, got, kCount), 0);
    TakeErrorText();
    EXPECT_EQ(conn.Read(kReg, got, kCount), 0);
    const std::string text = TakeErrorText();
    EXPECT_EQ(text.rfind("Resync() failed: 0xAA echoed as ", 0), 0u) << text;
    EXPECT_NE(text.find("\n" + kReadFailed), std::string::npos) << text;
    EXPECT_EQ(ReadsUntilInStep(conn), 0);
}

}  // namespace
}  // namespace linktest
