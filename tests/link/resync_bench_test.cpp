// The adapter after an exchange that went wrong half-way: a short or failed write, a reply
// time-out, a reply that comes after the reader gave up. The MPSSE may then be inside a cut
// command and old replies may still be queued or on their way; the next exchange brings the
// adapter back in step first. No later access may hand out wrong bytes as success.

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "link/mpsse.h"
#include "link/my_ft_i2c.h"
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
        // Short writes here are cut at the very byte asked for, inside a USB packet.
        ASSERT_EQ(pvsim_set_fault("write_cut_any", 1), 1);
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
    EXPECT_EQ(TakeErrorText(), FaceText(upset.text + kReadFailed));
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
        // the replies come with the next write, which is the resync's own: it drops them
        // before its probe's echo
        Upset{"LateReply", "late_reply", 1, "ReadExact() timeout!\n", 0}),
    [](const testing::TestParamInfo<Upset>& info) { return info.param.name; });

// Replies slower than the 5 s time-out (a USB latency of 6 s): the access times out; the
// resync that follows waits for its own probe's echo behind the old replies and drops them.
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
    // Nothing came in the whole bound: the first resync waits only briefly for its echo (an
    // adapter that answers nothing costs one bound, not two), so the access after it fails;
    // the next resync waits the bound, behind the old replies.
    EXPECT_EQ(ReadsUntilInStep(conn), 1);
    ExpectNoViolation();
    pvsim_reply_timing(0);
}

// The resync's wait for its echo waits as the reply wait does: the same looks and streams
// either way (each resync's own probe apart), and resting, one rest after every look but the
// last of each wait.
TEST_F(ResyncBench, ResyncWaitsAsTheReplyWait) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    std::vector<std::string> streams[2];
    int looks[2] = {};
    for (int resting = 0; resting < 2; ++resting) {
        SCOPED_TRACE(resting);
        PutOutOfStep(conn);
        CMyFtSpi::SetRestingWait(resting);
        pvsim_reply_timing(1);
        LinkClock::SetTickSource(BenchTick);
        ASSERT_EQ(pvsim_usb_latency_us(3000), 1);  // a few looks for the echo too
        pvsim_clear_records();
        g_sleepsUs.clear();
        std::vector<uint8_t> got(kCount, 0xEE);
        EXPECT_EQ(conn.Read(kReg, got.data(), kCount), 1) << TakeErrorText();
        EXPECT_EQ(got, ChipBytes());
        looks[resting] = pvsim_calls(kBackend.queueLook);
        streams[resting] = WrittenStreams();
        EXPECT_EQ(streams[resting].size(), 2u);  // the resync's, then the read's
        EXPECT_GE(looks[resting], 6);
        const size_t rests = resting ? static_cast<size_t>(looks[resting] - 2) : 0;
        EXPECT_EQ(g_sleepsUs.size(), rests);
        ASSERT_EQ(pvsim_usb_latency_us(125), 1);
        pvsim_reply_timing(0);
        LinkClock::SetTickSource(FakeTick);
    }
    EXPECT_EQ(looks[1], looks[0]);
    // Each resync sends a probe of its own; the rest of the streams is the same.
    ASSERT_EQ(streams[1].size(), streams[0].size());
    EXPECT_EQ(streams[1][0].size(), streams[0][0].size());
    EXPECT_EQ(streams[1][1], streams[0][1]);
    ExpectNoViolation();
}

// A read cut right before the clocks of its first data byte leaves the chip driving that
// byte's first bit; the chip sends a read of four first as the complement of the register,
// so with the register at 0xFF it holds SDA low for all eight bits. The resync's bus
// clear clocks the chip through the byte with SDA released, so the chip sees its byte end
// unacknowledged (r00~), and then a STOP: nine clocks, no fewer, since after eight the STOP's
// pull on SDA would be the acknowledge that has the chip send its next byte. The next read is
// the chip's. With and without clocking without data (an FT2232D clocks bits out onto SDA while
// it is an input).
TEST_F(ResyncBench, BusClearFreesAChipHoldingSda) {
    for (const char* bench : {static_cast<const char*>(nullptr),
                              "[Adapter0]\ndescription = FT2232H MiniModule A\ntype = 4\n"
                              "[Chip0]\naddress = 0x2C\n"}) {
        SCOPED_TRACE(bench == nullptr ? "FT2232H" : "FT2232D");
        Configure(bench);
        ASSERT_EQ(pvsim_set_fault("write_cut_any", 1), 1);
        const uint8_t ones[kCount] = {0xFF, 0xFF, 0xFF, 0xFF};
        ASSERT_EQ(pvsim_chip_write(kChip, kReg, ones, kCount), 1);
        Connection conn(kChip);
        ASSERT_TRUE(conn) << TakeErrorText();
        const std::string stream = HealthyStream(conn);
        // The first data byte's clocks: bytes in, one byte.
        const size_t at = stream.find(Hex({mpsse::BytesInFallingEdge, 0x00, 0x00}));
        ASSERT_NE(at, std::string::npos) << stream;
        ASSERT_EQ(at % 2, 0u);
        ASSERT_EQ(pvsim_set_fault("write_limit", static_cast<long>(at / 2)), 1);
        std::vector<uint8_t> got(kCount, 0xEE);
        EXPECT_EQ(conn.Read(kReg, got.data(), kCount), 0);
        ASSERT_EQ(pvsim_set_fault("write_limit", 0), 1);
        TakeErrorText();
        pvsim_clear_records();
        Refill(1);
        ASSERT_EQ(conn.Read(kReg, got.data(), kCount), 1) << TakeErrorText();
        EXPECT_EQ(got, ChipBytes());
        // The chip's byte, unacknowledged; the STOP (its pull on SDA a START to the bus);
        // then the read. The bus monitor's complaints of the clocks after the byte are the
        // price of a bus clear that cannot know where the chip stands.
        const std::string log = pvsim_bus_log();
        EXPECT_EQ(log.rfind("r00~ Sr P S 2C ", 0), 0u) << log;
    }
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

// What the bus sees of a resync's bus clear on an idle bus: a STOP, nine clocks with SDA
// released (the bus counts each such rise outside a transaction), a STOP. Each STOP's pull on
// SDA is a START to the bus, so the slaves see START and STOP twice.
constexpr long kBusClearClocks = 9;
constexpr const char* kBusClearLog = "S P S P ";

// A written stream's hex less the loopback-off bytes (0x85) that fill the end of a 64-byte USB
// packet so that no command straddles it: the commands, wherever the packets fall.
std::string WithoutPacketFill(const std::string& hex) {
    constexpr size_t kPacketHex = 2 * 64;
    std::string out;
    for (size_t at = 0; at < hex.size(); at += kPacketHex) {
        std::string packet = hex.substr(at, kPacketHex);
        while (at + kPacketHex < hex.size() && packet.size() >= 2 &&
               packet.compare(packet.size() - 2, 2, "85") == 0) {
            packet.resize(packet.size() - 2);
        }
        out += packet;
    }
    return out;
}

// The zeros that finish a cut command, in front of every resync stream.
const std::string kFinishCut = Hex({0x00, 0x00, 0x00});

// The echo wait's first sleep is the resync stream's bus time (its bus clear at the clock set),
// also behind the zeros that lead a stream after a cut nobody can place: the engine takes each
// as a one-byte command and goes on.
// A clock that only the rests move, taking the frozen simulated time along in whole milliseconds.
int64_t g_restedUs = 0;
uint32_t RestedTickMs() {
    return static_cast<uint32_t>(g_restedUs / 1000);
}
void RestedSleepUs(int us) {
    const int64_t before = g_restedUs / 1000;
    g_restedUs += us;
    g_sleepsUs.push_back(us);
    pvsim_advance_ms(static_cast<long>(g_restedUs / 1000 - before));
}

TEST_F(ResyncBench, EchoWaitFirstSleepsTheResyncsBusTime) {
    CMyFtI2c adapter;
    ASSERT_EQ(adapter.OpenI2c(), 1) << TakeErrorText();
    ASSERT_EQ(adapter.SetClock(20), 1) << TakeErrorText();
    std::lock_guard<std::mutex> hold(adapter.lock);
    ASSERT_EQ(pvsim_set_fault("write_status", 4), 1);
    const uint8_t pins[] = {mpsse::SetBitsLow, 0x0B, 0x0B};
    EXPECT_EQ(adapter.Write(pins, 3), 0);
    ASSERT_EQ(pvsim_set_fault("write_status", 0), 1);
    TakeErrorText();
    CMyFtSpi::SetRestingWait(1);
    pvsim_reply_timing(1);
    LinkClock::SetTickSource(RestedTickMs);
    LinkClock::SetSleepUs(RestedSleepUs);
    g_sleepsUs.clear();
    pvsim_clear_records();
    ASSERT_EQ(adapter.Resync(), 1) << TakeErrorText();
    ASSERT_EQ(WrittenStreams().front().rfind(kFinishCut, 0), 0u) << "led by the zeros";
    const double busUs = pvsim_last_write_bus_time_us();
    ASSERT_GT(busUs, 500.0) << "a period, nine clocks and two STOPs at 20 kHz";
    ASSERT_FALSE(g_sleepsUs.empty());
    // Its command bytes add a few tens of microseconds to the engine's bus time.
    EXPECT_LE(g_sleepsUs[0], busUs - 100);
    EXPECT_GE(g_sleepsUs[0], busUs - 200);
    pvsim_reply_timing(0);
}

// A resync's probe as its stream ends (two unknown opcodes of 0xA0..0xBF, then 0x87): the two
// opcodes' hex, or "" when the stream does not end that way.
std::string ProbeOf(const std::string& stream) {
    if (stream.size() < 6 || stream.compare(stream.size() - 2, 2, "87") != 0) {
        return "";
    }
    const std::string probe = stream.substr(stream.size() - 6, 4);
    for (const size_t at : {size_t{0}, size_t{2}}) {
        const int op = std::stoi(probe.substr(at, 2), nullptr, 16);
        if (op < 0xA0 || op > 0xBF) {
            return "";
        }
    }
    return probe;
}

struct ResyncStreamCase {
    const char* name;
    const char* bench;
    std::string setup;  // high pin byte, high-speed set-up, the clock
    bool writer;        // ADBUS7 driven low while connected
    bool hChip = true;  // clocking without data
};

// The low pins as the host set them last (the shared adapter keeps them from one connection to
// the next): value and direction.
std::pair<uint8_t, uint8_t> LowPins() {
    const int pins = pvsim_low_pins(0);
    return {static_cast<uint8_t>(pins & 0xFF), static_cast<uint8_t>(pins >> 8)};
}

class ResyncStream : public ResyncBench, public testing::WithParamInterface<ResyncStreamCase> {};

// After a write the adapter refused whole, nothing of the cut stream ran, so what follows is
// the resync alone: one stream, read up to its probe's echo, nothing the slaves object to and
// no SCL phase shorter than the bus clock's.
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
    const std::string probe = ProbeOf(lines[0]);
    ASSERT_FALSE(probe.empty()) << lines[0];
    ASSERT_EQ(lines[0].rfind("w ", 0), 0u);
    // The cut's zeros, the set-up, the bus clear, the low pins as they were, the probe.
    const std::string sent = WithoutPacketFill(lines[0].substr(2));
    EXPECT_EQ(sent.rfind(kFinishCut + c.setup, 0), 0u) << sent;
    const std::string end = Hex({0x80, value, dir}) + probe + "87";
    EXPECT_EQ(sent.compare(sent.size() - end.size(), end.size(), end), 0) << sent;
    EXPECT_EQ(pvsim_calls("bus_clear_clock"), kBusClearClocks);
    // Each zero is an unknown opcode between commands; then the probe's echo.
    EXPECT_EQ(lines[1], "r fa00fa00fa00fa" + probe.substr(0, 2) + "fa" + probe.substr(2));
    EXPECT_EQ(lines[2], "w " + healthy);
    EXPECT_EQ(pvsim_calls(kBackend.setBitModeCall), 0);
    EXPECT_EQ(LowPins(), std::make_pair(value, dir));
    // On an idle bus each STOP comes with a START; the clocks between them frame nothing.
    EXPECT_EQ(std::string(pvsim_bus_log())
                  .rfind(std::string(kBusClearLog) + "S 2C 00 01 00 P S 2C 84 Sr 2D ", 0),
              0u)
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
                         Hex({0x82, 0x00, 0x00, 0x86, 0x1D, 0x00}), true},
        // an FT2232D has no clocking without data: bits out while SDA is an input
        ResyncStreamCase{"Ft2232dType",
                         "[Adapter0]\ndescription = FT2232H MiniModule A\ntype = 4\n"
                         "[Chip0]\naddress = 0x2C\n",
                         Hex({0x82, 0x00, 0x00, 0x86, 0x1D, 0x00}), false, false}),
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
    const std::vector<std::string> w = WrittenStreams();
    ASSERT_EQ(w.size(), 2u);
    const std::string sent = WithoutPacketFill(w[0]);
    EXPECT_EQ(sent.rfind(kFinishCut + Hex({0x82, 0x00, 0x00, 0x8A, 0x97, 0x8D, 0x86, 74, 0x00}), 0),
              0u)
        << sent;
    const std::string end = Hex({0x80, value, dir}) + ProbeOf(w[0]) + "87";
    EXPECT_EQ(sent.compare(sent.size() - end.size(), end.size(), end), 0) << sent;
    EXPECT_EQ(pvsim_calls("bus_clear_clock"), kBusClearClocks);
    EXPECT_EQ(w[1], Hex({0x86, 0x95, 0x00}));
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
    EXPECT_EQ(TakeErrorText(), FaceText(c.text + kReadFailed));
    EXPECT_EQ(untouched, std::vector<uint8_t>(kCount, 0xEE));
    ASSERT_EQ(pvsim_set_fault(c.fault, 0), 1);
    EXPECT_EQ(ReadsUntilInStep(conn), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ResyncFails,
    testing::Values(FailedResync{"SetupWriteFails", "write_status", 4,
                                 "FT_Write() failed -- (4), bytes-written 0\n"},
                    FailedResync{"SetupWriteShort", "write_limit", 5,
                                 "FT_Write() failed -- (0), bytes-written 5\n"},
                    FailedResync{"EchoNeverComes", "no_reply", 1, "ReadExact() timeout!\n"},
                    // a byte after the probe's echo answers nothing that was sent
                    FailedResync{"ByteAfterTheEcho", "stray_reply_behind", 1,
                                 "Resync() failed: replies after the echo\n"}),
    [](const testing::TestParamInfo<FailedResync>& info) { return info.param.name; });

// The echo ends one read exactly, with more waiting behind it than that read took (a read
// takes at most 256 bytes): what waits behind the echo answers nothing sent, and the resync
// fails rather than leave it to shift the next access's replies.
TEST_F(ResyncBench, BytesWaitingBehindAnEchoThatEndsARead) {
    if (kBackend.writeChunk != 0) {
        GTEST_SKIP() << "the long read's stream goes out in more than one USB write, and "
                        "late_reply holds back only the first one's replies";
    }
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    // A read of 220 registers (252 replies) that come only with the next write, ahead of the
    // resync's echo: 256 bytes up to the echo, and a stray byte behind it.
    ASSERT_EQ(pvsim_set_fault("late_reply", 1), 1);
    std::vector<uint8_t> got(220, 0xEE);
    EXPECT_EQ(conn.Read(kReg, got.data(), 220), 0);
    EXPECT_EQ(TakeErrorText(),
              "ReadExact() timeout!\nFailed to ReadRegs(0x0100) for 220 byte(s) length\n");
    ASSERT_EQ(pvsim_set_fault("stray_reply_behind", 1), 1);
    pvsim_clear_records();
    EXPECT_EQ(conn.Read(kReg, got.data(), kCount), 0);
    EXPECT_EQ(TakeErrorText(), "Resync() failed: replies after the echo\n" + kReadFailed);
    ASSERT_EQ(pvsim_set_fault("stray_reply_behind", 0), 1);
    EXPECT_EQ(ReadsUntilInStep(conn), 0);
}

// A second fault that meets the resync's own exchange, after any first: the access it runs in
// fails with the texts of what failed, nothing wrong is handed out as success, and the next
// resync brings the adapter back. A resync that read an older resync's echo as its own would
// let its own echo land in the acknowledge slots of the access after it.
struct Fault {
    const char* name;
    const char* fault;
    long value;
    std::string text;  // before the access's Failed text
};

const Fault kFirstFaults[] = {
    {"ShortWrite", "write_limit", 100, "FT_Write() failed -- (0), bytes-written 100\n"},
    {"FailedWrite", "write_status", 4, "FT_Write() failed -- (4), bytes-written 0\n"},
    {"TimeOut", "no_reply", 1, "ReadExact() timeout!\n"},
    {"LateReply", "late_reply", 1, "ReadExact() timeout!\n"},
};

// The same faults on the resync's stream; 21 bytes end right after the opcode of its nine
// clocks (0x8E), so the next resync finds the engine inside that command.
const Fault kSecondFaults[] = {
    {"ShortWrite", "write_limit", 21, "FT_Write() failed -- (0), bytes-written 21\n"},
    {"FailedWrite", "write_status", 4, "FT_Write() failed -- (4), bytes-written 0\n"},
    {"TimeOut", "no_reply", 1, "ReadExact() timeout!\n"},
    // the echo comes with the next write, the next resync's
    {"LateReply", "late_reply", 1, "ReadExact() timeout!\n"},
};

class SecondFault : public ResyncBench,
                    public testing::WithParamInterface<std::tuple<Fault, Fault>> {};

TEST_P(SecondFault, HitsTheResyncAndTheNextOneStillHolds) {
    const auto& [first, second] = GetParam();
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    const std::string healthy = HealthyStream(conn);
    int round = 8;
    for (const Fault* f : {&first, &second}) {
        SCOPED_TRACE(f == &first ? "first fault" : "second fault");
        Refill(round++);
        ASSERT_EQ(pvsim_set_fault(f->fault, f->value), 1);
        std::vector<uint8_t> got(kCount, 0xEE);
        EXPECT_EQ(conn.Read(kReg, got.data(), kCount), 0);
        EXPECT_EQ(TakeErrorText(), FaceText(f->text + kReadFailed));
        EXPECT_EQ(got, std::vector<uint8_t>(kCount, 0xEE)) << "written on failure";
        ASSERT_EQ(pvsim_set_fault(f->fault, 0), 1);
    }
    EXPECT_EQ(ReadsUntilInStep(conn), 0);
    EXPECT_EQ(HealthyStream(conn), healthy);
    EXPECT_EQ(pvsim_calls(kBackend.writeCall), 1);
    ExpectNoViolation();
}

INSTANTIATE_TEST_SUITE_P(Pairs, SecondFault,
                         testing::Combine(testing::ValuesIn(kFirstFaults),
                                          testing::ValuesIn(kSecondFaults)),
                         [](const testing::TestParamInfo<std::tuple<Fault, Fault>>& info) {
                             return std::string(std::get<0>(info.param).name) + "Then" +
                                    std::get<1>(info.param).name;
                         });

// The probe is never one an earlier resync used, so no old echo can pass for it.
TEST_F(ResyncBench, EveryResyncHasAProbeOfItsOwn) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    std::vector<std::string> probes;
    for (int i = 0; i < 40; ++i) {
        PutOutOfStep(conn);
        pvsim_clear_records();
        ASSERT_EQ(I2cSetClock(conn.get(), 200), 1) << TakeErrorText();
        const std::vector<std::string> w = WrittenStreams();
        ASSERT_EQ(w.size(), 2u);
        probes.push_back(ProbeOf(w[0]));
        ASSERT_FALSE(probes.back().empty()) << w[0];
    }
    std::sort(probes.begin(), probes.end());
    EXPECT_EQ(std::adjacent_find(probes.begin(), probes.end()), probes.end());
}

// The resync's clocks run at the bus clock: no SCL phase on the bus is shorter than the I2C-bus
// minimum for it. (At 400 kHz a clock of even phases is 1.25 us low, below fast mode's 1.3.)
// The START that begins the STOP after the bus clear is set up long enough after the ninth
// clock however long a pin command takes: at the least an adapter's engine allows (three
// 60 MHz cycles), at 0.5 us as measured on an FT2232H, and above.
class ResyncTiming : public ResyncBench, public testing::WithParamInterface<int> {};

TEST_P(ResyncTiming, EveryPhaseMeetsTheMinimumOfTheBusClock) {
    const int kHz = GetParam();
    for (const long pinCommandNs : {50L, 500L, 650L}) {
        SCOPED_TRACE(pinCommandNs);
        ASSERT_EQ(pvsim_pin_command_ns(pinCommandNs), 1);
        Connection conn(kChip);
        ASSERT_TRUE(conn) << TakeErrorText();
        ASSERT_EQ(I2cSetClock(conn.get(), kHz), 1) << TakeErrorText();
        PutOutOfStep(conn);
        pvsim_clear_records();
        // The clock change sends no bus traffic of its own: what the bus sees is the resync.
        ASSERT_EQ(I2cSetClock(conn.get(), kHz), 1) << TakeErrorText();
        EXPECT_EQ(pvsim_timing_violation_count(), 0) << pvsim_timing_violation(0);
        EXPECT_STREQ(pvsim_bus_log(), "S P S P");
        ExpectNoViolation();
        // Nine clocks and one in each STOP: 11 bit times at least.
        EXPECT_GE(pvsim_bus_time_us(), 11 * 1000.0 / kHz);
        EXPECT_EQ(ReadsUntilInStep(conn), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, ResyncTiming, testing::Values(20, 100, 200));

// Replies that do not add up: a byte of no command in front of an access's replies. Seen in
// the queue beside them it fails the access; read as the first reply, it shifts the others
// into the acknowledge slots, and the failed acknowledge finds bytes still queued. Either way
// the adapter is out of step and the next access resyncs, instead of reading one place late
// from then on.
struct StrayCase {
    const char* name;
    long chunk;        // reply_chunk: how many replies one look at the queue sees
    std::string text;  // before the Failed text
};

class StrayReply : public ResyncBench, public testing::WithParamInterface<StrayCase> {};

TEST_P(StrayReply, FailsTheAccessAndTheNextResyncs) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    ASSERT_EQ(pvsim_set_fault("reply_chunk", GetParam().chunk), 1);
    ASSERT_EQ(pvsim_set_fault("stray_reply", 1), 1);
    std::vector<uint8_t> got(kCount, 0xEE);
    EXPECT_EQ(conn.Read(kReg, got.data(), kCount), 0);
    EXPECT_EQ(TakeErrorText(), GetParam().text + kReadFailed);
    EXPECT_EQ(got, std::vector<uint8_t>(kCount, 0xEE));
    EXPECT_EQ(ReadsUntilInStep(conn), 0);
    ASSERT_EQ(pvsim_set_fault("reply_chunk", 0), 1);
    ExpectNoViolation();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, StrayReply,
    testing::Values(
        // all replies visible at once: one more waiting than the read is for
        StrayCase{"SeenBesideTheReplies", 0, "ReadExact() failed: replies left over\n"},
        // one at a time: the read never sees more than it still needs; the stray 0xFF lands in
        // the first acknowledge slot
        StrayCase{"ReadAsAReply", 1, "No ACK!\n"}),
    [](const testing::TestParamInfo<StrayCase>& info) { return info.param.name; });

// The resync's own stream cut after any number of bytes: the engine may be inside its bus
// clear or one of its pin commands; the next resync still finds its way back.
TEST_F(ResyncBench, ResyncCutAnywhere) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    PutOutOfStep(conn);
    pvsim_clear_records();
    ASSERT_EQ(I2cSetClock(conn.get(), 200), 1) << TakeErrorText();
    const int length = static_cast<int>(WrittenStreams().front().size() / 2);
    ASSERT_GT(length, 40);
    for (int limit = 1; limit < length; ++limit) {
        SCOPED_TRACE("resync cut after " + std::to_string(limit));
        PutOutOfStep(conn);
        ASSERT_EQ(pvsim_set_fault("write_limit", limit), 1);
        std::vector<uint8_t> got(kCount, 0xEE);
        EXPECT_EQ(conn.Read(kReg, got.data(), kCount), 0);
        EXPECT_EQ(TakeErrorText(), FaceText("FT_Write() failed -- (0), bytes-written " +
                                            std::to_string(limit) + "\n" + kReadFailed));
        ASSERT_EQ(pvsim_set_fault("write_limit", 0), 1);
        EXPECT_EQ(ReadsUntilInStep(conn), 0);
    }
}

// The writer line goes high as the last connection closes, whatever it returns: a resync in
// front of it that fails leaves no text behind.
TEST_F(ResyncBench, FailedResyncAtCloseLeavesNoText) {
    Configure(
        "[Adapter0]\ndescription = USB -> SPI Tessel Writer A\ntype = 8\n"
        "[Chip0]\naddress = 0x2C\n");
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    PutOutOfStep(conn);
    ASSERT_EQ(pvsim_set_fault("write_status", 4), 1);
    conn.Close();
    EXPECT_EQ(TakeErrorText(), "");
    EXPECT_EQ(I2cConnectionCount(), 0);
}

// A write cut inside the command of one of its data bytes: the resync finishes that command
// with the host's own byte, and the chip has taken everything up to it. The registers after it keep
// their values: the STOP before the nine clocks ends the transaction, so the clocks cannot complete
// another byte of ones for the chip to write.
TEST_F(ResyncBench, ClocksWriteNothingAfterACutWrite) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    const uint8_t before[kCount] = {0xA0, 0xA1, 0xA2, 0xA3};
    const uint8_t data[kCount] = {0x11, 0x22, 0x33, 0x44};
    pvsim_clear_records();
    ASSERT_EQ(conn.Write(kReg, data, kCount), 1) << TakeErrorText();
    const std::string stream = WrittenStreams().back();
    // Right after the opcode of the command that clocks out the third data byte.
    const size_t at = stream.find("11000033");
    ASSERT_NE(at, std::string::npos) << stream;
    ASSERT_EQ(at % 2, 0u);
    ASSERT_EQ(pvsim_chip_write(kChip, kReg, before, kCount), 1);
    ASSERT_EQ(pvsim_set_fault("write_limit", static_cast<long>(at / 2 + 1)), 1);
    EXPECT_EQ(conn.Write(kReg, data, kCount), 0);
    TakeErrorText();
    ASSERT_EQ(pvsim_set_fault("write_limit", 0), 1);
    uint8_t id[2] = {};
    ASSERT_EQ(conn.Read(0x00FD, id, 2), 1) << TakeErrorText();  // resyncs first
    uint8_t after[kCount] = {};
    ASSERT_EQ(pvsim_chip_read(kChip, kReg, after, kCount), 1);
    EXPECT_EQ(after[0], 0x11);
    EXPECT_EQ(after[1], 0x22);
    // A library that says nothing of the part taken leaves the place of a cut inside a packet
    // (which no bulk transfer makes) unknown: then nothing can be said of that byte.
    if (!kBackend.shortWriteFails) {
        EXPECT_EQ(after[2], 0x33) << "the cut byte finished with another";
    }
    EXPECT_EQ(after[3], 0xA3) << "written by the bus clear";
}

}  // namespace
}  // namespace linktest
