// I2C connections against the simulated bench: the transactions each access puts on the bus,
// one USB exchange per access, and every failure with the text it leaves, in order.

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "link/my_ft_i2c.h"
#include "tests/link/link_bench.h"

namespace linktest {
namespace {

constexpr int kOtherChip = 0x2E;
constexpr int kNoChip = 0x40;

std::vector<std::string> BusTokens() {
    std::vector<std::string> tokens;
    std::istringstream in(pvsim_bus_log());
    for (std::string token; in >> token;) {
        tokens.push_back(token);
    }
    return tokens;
}

std::vector<uint8_t> Pattern(int count, int start) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(start + 37 * i);
    }
    return bytes;
}

std::vector<uint8_t> ChipBytes(int slave, int reg, int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    EXPECT_EQ(pvsim_chip_read(slave, reg, bytes.data(), count), 1);
    return bytes;
}

long CloseCount() {
    const std::vector<std::string> lines = TraceLines();
    return std::count(lines.begin(), lines.end(), "close");
}

class I2cBench : public LinkBench {
protected:
    void SetUp() override {
        LinkBench::SetUp();
        pvsim_freeze_time(1);  // scan registers hold still
    }
};

// --- transactions -----------------------------------------------------------------------------

TEST_F(I2cBench, OneRegisterIsTwoTransactionsOfEightReplies) {
    Configure(kBenchChipAt50);
    const uint8_t value = 0x09;  // scanning, low-power mode on: the power-up value
    ASSERT_EQ(pvsim_chip_write(0x50, 0x00A0, &value, 1), 1);
    Connection conn(0x50);
    ASSERT_TRUE(conn) << TakeErrorText();
    pvsim_clear_records();
    uint8_t got = 0;
    ASSERT_EQ(conn.Read(0x00A0, &got, 1), 1) << TakeErrorText();
    EXPECT_EQ(got, value);
    EXPECT_EQ(pvsim_bus_log(), std::string("S 50 00 00 A0 P S 50 81 Sr 51 r09 P"));
    EXPECT_EQ(pvsim_bytes_read(), 8);  // 7 acknowledge bits, 1 data byte
    ExpectNoViolation();
}

struct ReadShape {
    int count;
    int clockedIn;                      // data bytes read from the bus
    std::vector<std::string> requests;  // request byte of each read transaction
};

class ReadShapes : public I2cBench, public testing::WithParamInterface<ReadShape> {};

TEST_P(ReadShapes, ClocksInAndHandsOn) {
    const ReadShape& shape = GetParam();
    const int reg = 0x0100;
    const std::vector<uint8_t> expected = Pattern(shape.count, 11);
    ASSERT_EQ(pvsim_chip_write(kChip, reg, expected.data(), shape.count), 1);
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    pvsim_clear_records();
    std::vector<uint8_t> got(static_cast<size_t>(shape.count) + 1, 0xEE);
    ASSERT_EQ(conn.Read(reg, got.data(), shape.count), 1) << TakeErrorText();
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end() - 1), expected);
    EXPECT_EQ(got.back(), 0xEE) << "written past count";

    const std::vector<std::string> tokens = BusTokens();
    int clockedIn = 0;
    std::vector<std::string> requests;
    for (size_t i = 0; i < tokens.size(); ++i) {
        clockedIn += tokens[i][0] == 'r';
        if (tokens[i] == "S" && i + 2 < tokens.size() && tokens[i + 2] != "00") {
            requests.push_back(tokens[i + 2]);
        }
    }
    EXPECT_EQ(clockedIn, shape.clockedIn) << pvsim_bus_log();
    EXPECT_EQ(requests, shape.requests);
    EXPECT_EQ(tokens.front() + " " + tokens[1] + " " + tokens[2] + " " + tokens[3] + " " +
                  tokens[4] + " " + tokens[5],
              "S 2C 00 01 00 P")
        << "one address phase first";
    EXPECT_EQ(pvsim_calls(kBackend.writeCall), UsbWrites(pvsim_bytes_written()));
    EXPECT_EQ(WrittenStreams().size(), 1u);
    ExpectNoViolation();
}

INSTANTIATE_TEST_SUITE_P(
    Counts, ReadShapes,
    testing::Values(ReadShape{1, 1, {"81"}}, ReadShape{2, 2, {"82"}},
                    // from three on, one leading byte more is clocked in and dropped
                    ReadShape{3, 4, {"83"}}, ReadShape{31, 32, {"9F"}},
                    // 32 is sent as 0x80
                    ReadShape{32, 33, {"80"}},
                    // 32 + 1
                    ReadShape{33, 34, {"80", "81"}},
                    // 32 + 2: the two-byte form after a full transaction
                    ReadShape{34, 35, {"80", "82"}},
                    // the register space of a page table: eight full transactions
                    ReadShape{256, 264, {"80", "80", "80", "80", "80", "80", "80", "80"}}),
    [](const testing::TestParamInfo<ReadShape>& info) {
        return "Read" + std::to_string(info.param.count);
    });

TEST_F(I2cBench, FortyRegistersAreWrittenAs32Plus8AfterOneAddressPhase) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    pvsim_clear_records();
    const std::vector<uint8_t> data = Pattern(40, 3);
    ASSERT_EQ(conn.Write(0x0100, data.data(), 40), 1) << TakeErrorText();
    EXPECT_EQ(ChipBytes(kChip, 0x0100, 40), data);

    std::ostringstream expected;
    expected << "S 2C 00 01 00 P S 2C 03 20";
    char hex[4];
    for (int i = 0; i < 40; ++i) {
        if (i == 32) {
            expected << " P S 2C 03 08";
        }
        std::snprintf(hex, sizeof hex, "%02X", data[static_cast<size_t>(i)]);
        expected << ' ' << hex;
    }
    expected << " P";
    EXPECT_EQ(pvsim_bus_log(), expected.str());
    ExpectNoViolation();
}

TEST_F(I2cBench, LongAccessesCostOneWriteAndOneRead) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    struct Access {
        const char* name;
        bool read;
        int count;
        int replies;  // acknowledge bits and data bytes
    };
    const Access accesses[] = {
        // address phase 4 acks, then 8 x (3 acks + 33 data bytes)
        {"read 256", true, 256, 4 + 8 * (3 + 33)},
        // address phase 4, then 3 + 32 and 3 + 8 acks
        {"write 40", false, 40, 4 + 35 + 11},
    };
    std::vector<uint8_t> buffer = Pattern(256, 1);
    for (const Access& a : accesses) {
        SCOPED_TRACE(a.name);
        pvsim_clear_records();
        const int ok = a.read ? conn.Read(0, buffer.data(), a.count)
                              : conn.Write(0x0100, buffer.data(), a.count);
        ASSERT_EQ(ok, 1) << TakeErrorText();
        EXPECT_EQ(pvsim_calls(kBackend.writeCall), UsbWrites(pvsim_bytes_written()));
        EXPECT_EQ(pvsim_calls(kBackend.readCall), 1);
        EXPECT_EQ(pvsim_bytes_read(), a.replies);
        // No read asked libftdi1 for more than had arrived (the vendor path never counts one).
        EXPECT_EQ(pvsim_calls("latency_wait"), 0);
        const std::vector<std::string> streams = WrittenStreams();
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].rfind("80", 0), 0u);
        EXPECT_EQ(streams[0].size(), 2 * static_cast<size_t>(pvsim_bytes_written()));
        const std::vector<std::string> lines = TraceLines();
        ASSERT_EQ(lines.size(), static_cast<size_t>(UsbWrites(pvsim_bytes_written())) + 1);
        EXPECT_EQ(lines.back().rfind("r ", 0), 0u);
        EXPECT_EQ(lines.back().size(), 2 + 2 * static_cast<size_t>(a.replies));
        ExpectNoViolation();
    }
}

// With the bus time and the USB latency simulated, the one read of an access polls until its
// replies are there: 42 registers are 2.46 ms of bus time plus 125 us, so the third look.
TEST_F(I2cBench, AccessWaitsForRepliesThatTakeTheirTime) {
    const std::vector<uint8_t> expected = Pattern(42, 3);
    ASSERT_EQ(pvsim_chip_write(kChip, 0x0100, expected.data(), 42), 1);
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    pvsim_reply_timing(1);
    LinkClock::SetTickSource(BenchTick);
    pvsim_clear_records();
    std::vector<uint8_t> got(42);
    EXPECT_EQ(conn.Read(0x0100, got.data(), 42), 1) << TakeErrorText();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(pvsim_calls(kBackend.writeCall), 1);
    EXPECT_EQ(pvsim_calls(kBackend.queueLook), 3);
    EXPECT_DOUBLE_EQ(pvsim_reply_wait_us(), 3000.0);
    pvsim_reply_timing(0);
}

// The resting wait looks at the queue as often as the busy poll on the same clock, with one
// rest between two looks and none after the last: the first most of the stream's bus time,
// which the replies cannot beat, the next the short rest. The streams and the bytes are the
// same.
TEST_F(I2cBench, RestingWaitRestsBetweenLooksOnly) {
    const std::vector<uint8_t> expected = Pattern(42, 5);
    ASSERT_EQ(pvsim_chip_write(kChip, 0x0100, expected.data(), 42), 1);
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    pvsim_reply_timing(1);
    // The link sizes its first rest by the clocked bits; pin commands at their least cost
    // leave the engine's bus time a few tens of microseconds above those.
    ASSERT_EQ(pvsim_pin_command_ns(50), 1);
    LinkClock::SetTickSource(BenchTick);
    std::vector<std::string> streams[2];
    for (int resting = 0; resting < 2; ++resting) {
        CMyFtSpi::SetRestingWait(resting);
        g_sleepsUs.clear();
        pvsim_clear_records();
        std::vector<uint8_t> got(42);
        EXPECT_EQ(conn.Read(0x0100, got.data(), 42), 1) << TakeErrorText();
        EXPECT_EQ(got, expected);
        EXPECT_EQ(pvsim_calls(kBackend.queueLook), 3) << resting;
        streams[resting] = WrittenStreams();
        if (!resting) {
            EXPECT_TRUE(g_sleepsUs.empty());
            continue;
        }
        ASSERT_EQ(g_sleepsUs.size(), 2u);
        // The engine's bus time also counts its command bytes (a few tens of microseconds).
        const double busUs = pvsim_last_write_bus_time_us();
        EXPECT_LE(g_sleepsUs[0], busUs - 100);
        EXPECT_GE(g_sleepsUs[0], busUs - 200);
        EXPECT_EQ(g_sleepsUs[1], CMyFtSpi::kRestUs);
    }
    EXPECT_EQ(streams[1], streams[0]);
    ExpectNoViolation();
    pvsim_reply_timing(0);
}

// Replies that come a few at a time (a look at the queue sees one, as libftdi1 read through its
// calls alone shows them): a look that brought some is followed by the next at once, and the
// wait rests only after a look that found nothing.
TEST_F(I2cBench, RestingWaitRestsOnlyAfterAnEmptyLook) {
    const std::vector<uint8_t> expected = Pattern(42, 9);
    ASSERT_EQ(pvsim_chip_write(kChip, 0x0100, expected.data(), 42), 1);
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    LinkClock::SetTickSource(BenchTick);  // many looks here, a millisecond each
    CMyFtSpi::SetRestingWait(1);
    ASSERT_EQ(pvsim_set_fault("reply_chunk", 1), 1);
    g_sleepsUs.clear();
    std::vector<uint8_t> got(42);
    EXPECT_EQ(conn.Read(0x0100, got.data(), 42), 1) << TakeErrorText();
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(g_sleepsUs.empty()) << g_sleepsUs.size() << " rests";
    ASSERT_EQ(pvsim_set_fault("reply_chunk", 0), 1);
    ExpectNoViolation();
}

// A clock that only the rests move, in whole milliseconds of the frozen simulated time (the
// finest step it takes), so that the link and the bench see the same moments.
int64_t g_restedUs = 0;
int g_oversleepUs = 0;  // what every sleep takes beyond what it asked for
int64_t RestedMs() {
    return g_restedUs / 1000;
}
uint32_t RestedTickMs() {
    return static_cast<uint32_t>(RestedMs());
}
int64_t RestedTickUs() {
    return RestedMs() * 1000;
}
// The same moments to the microsecond, while the bench still moves in whole milliseconds.
int64_t RestedExactUs() {
    return g_restedUs;
}
void RestedSleepUs(int us) {
    const int64_t before = RestedMs();
    g_restedUs += us + g_oversleepUs;
    g_sleepsUs.push_back(us);
    pvsim_advance_ms(static_cast<long>(RestedMs() - before));
}

// The first sleep learns the adapter's latency from the replies: once it has seen a few reads,
// a read looks a handful of times, at any latency, where at first the rests crossed all of the
// latency 20 us at a time; and it ends at the same moment. One slow read does not lengthen the
// sleeps of the reads after it.
TEST_F(I2cBench, RestingWaitLearnsTheReplyLatency) {
    const std::vector<uint8_t> expected = Pattern(42, 7);
    ASSERT_EQ(pvsim_chip_write(kChip, 0x0100, expected.data(), 42), 1);
    for (const long latencyUs : {1000L, 3000L}) {
        Connection conn(kChip);
        ASSERT_TRUE(conn) << TakeErrorText();
        ASSERT_EQ(pvsim_usb_latency_us(latencyUs), 1);
        pvsim_reply_timing(1);
        g_restedUs = 0;
        LinkClock::SetTickSource(RestedTickMs);
        LinkClock::SetMicroTickSource(RestedTickUs);
        LinkClock::SetSleepUs(RestedSleepUs);
        CMyFtSpi::SetRestingWait(1);
        // Looks and wall time of each read; read 3 at ten times the latency.
        std::vector<int> looks;
        std::vector<int64_t> wallUs;
        for (int read = 0; read < 6; ++read) {
            ASSERT_EQ(pvsim_usb_latency_us(read == 3 ? latencyUs * 10 : latencyUs), 1);
            pvsim_clear_records();
            const int64_t start = RestedTickUs();
            std::vector<uint8_t> got(42);
            EXPECT_EQ(conn.Read(0x0100, got.data(), 42), 1) << TakeErrorText();
            EXPECT_EQ(got, expected);
            looks.push_back(pvsim_calls(kBackend.queueLook));
            wallUs.push_back(RestedTickUs() - start);
        }
        // Unlearned, the rests cross the latency (and the margin) 20 us at a time.
        EXPECT_GT(looks[0], static_cast<int>(latencyUs / CMyFtSpi::kRestUs)) << latencyUs;
        for (const int read : {1, 2, 4, 5}) {
            EXPECT_LE(looks[static_cast<size_t>(read)], 10) << latencyUs << " read " << read;
            EXPECT_EQ(wallUs[static_cast<size_t>(read)], wallUs[0])
                << latencyUs << " read " << read;
        }
        LinkClock::SetTickSource(FakeTick);
        LinkClock::SetMicroTickSource(FrozenMicroTick);
        LinkClock::SetSleepUs(FakeSleepUs);
        CMyFtSpi::SetRestingWait(0);
        pvsim_reply_timing(0);
    }
    ExpectNoViolation();
}

// Two accesses of different streams one after the other, as a scan tick's reads: each learns
// its own latency (what the bus time leaves out grows with the stream's pin commands), so the
// short one's does not wake the long one early to look many times.
TEST_F(I2cBench, RestingWaitLearnsEachStreamsLatency) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    ASSERT_EQ(pvsim_usb_latency_us(125), 1);
    pvsim_reply_timing(1);
    g_restedUs = 0;
    LinkClock::SetTickSource(RestedTickMs);
    LinkClock::SetMicroTickSource(RestedExactUs);
    LinkClock::SetSleepUs(RestedSleepUs);
    CMyFtSpi::SetRestingWait(1);
    std::vector<int> looks[2];
    for (int read = 0; read < 12; ++read) {
        for (const int count : {42, 3}) {
            pvsim_clear_records();
            uint8_t got[42];
            ASSERT_EQ(conn.Read(0x0100, got, count), 1) << TakeErrorText();
            looks[count == 3 ? 1 : 0].push_back(pvsim_calls(kBackend.queueLook));
        }
    }
    // Learnt from the short read, the long one would wake a few hundred microseconds early and
    // look three or four times more (the bench moves in whole milliseconds here, so both look a
    // few times).
    for (int read = 4; read < 12; ++read) {
        const size_t i = static_cast<size_t>(read);
        EXPECT_LE(looks[0][i], looks[1][i] + 1) << "read " << read;
        EXPECT_LE(looks[0][i], 8) << "read " << read;
    }
    LinkClock::SetTickSource(FakeTick);
    LinkClock::SetMicroTickSource(FrozenMicroTick);
    LinkClock::SetSleepUs(FakeSleepUs);
    CMyFtSpi::SetRestingWait(0);
    pvsim_reply_timing(0);
    ExpectNoViolation();
}

// Sleeps that overrun (a loaded machine) find the replies waiting after the long sleep; that
// tells only that they came before, so the learned latency does not grow with the overruns,
// and neither does a read's wall time.
TEST_F(I2cBench, OverrunSleepsDoNotLengthenTheLearnedLatency) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    ASSERT_EQ(pvsim_usb_latency_us(1000), 1);
    pvsim_reply_timing(1);
    g_restedUs = 0;
    g_oversleepUs = 300;
    LinkClock::SetTickSource(RestedTickMs);
    LinkClock::SetMicroTickSource(RestedExactUs);
    LinkClock::SetSleepUs(RestedSleepUs);
    CMyFtSpi::SetRestingWait(1);
    std::vector<int64_t> wallUs;
    for (int read = 0; read < 100; ++read) {
        const int64_t start = RestedExactUs();
        uint8_t got[42];
        ASSERT_EQ(conn.Read(0x0100, got, 42), 1) << TakeErrorText();
        wallUs.push_back(RestedExactUs() - start);
    }
    const int64_t worst = *std::max_element(wallUs.begin() + 1, wallUs.end());
    // Growing with the overruns, the wall time would gain 200 us every few reads.
    EXPECT_LE(worst, wallUs[1] + 300);
    g_oversleepUs = 0;
    LinkClock::SetTickSource(FakeTick);
    LinkClock::SetMicroTickSource(FrozenMicroTick);
    LinkClock::SetSleepUs(FakeSleepUs);
    CMyFtSpi::SetRestingWait(0);
    pvsim_reply_timing(0);
}

// The same bound and texts: the rests do not count against the 5000 ms, the clock does.
TEST_F(I2cBench, RestingWaitTimesOutAsTheBusyPoll) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    CMyFtSpi::SetRestingWait(1);
    ASSERT_EQ(pvsim_set_fault("no_reply", 1), 1);
    pvsim_clear_records();
    uint8_t byte = 0x77;
    EXPECT_EQ(conn.Read(0x00A0, &byte, 1), 0);
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(TakeErrorText(),
              "ReadExact() timeout!\nFailed to ReadRegs(0x00A0) for 1 byte(s) length\n");
    EXPECT_EQ(pvsim_calls(kBackend.queueLook), 20);
    EXPECT_EQ(g_sleepsUs.size(), 19u);
    pvsim_set_fault("no_reply", 0);
}

// A stream whose bus time is longer than the bound (a 2,000-byte read at 1 kHz, 16 s): the
// sleep stops at the bound, the wait times out after the same looks with the same text, and
// the stream is the busy poll's.
TEST_F(I2cBench, BusTimeSleepStopsAtTheBound) {
    std::vector<std::string> streams[2];
    int looks[2] = {};
    for (int resting = 0; resting < 2; ++resting) {
        CMyFtSpi adapter;
        ASSERT_EQ(adapter.Open(), 1) << TakeErrorText();
        ASSERT_EQ(adapter.SetClock(1), 1) << TakeErrorText();
        CMyFtSpi::SetRestingWait(resting);
        ASSERT_EQ(pvsim_set_fault("no_reply", 1), 1);
        pvsim_clear_records();
        g_sleepsUs.clear();
        CmdBuffer stream;
        stream.Append({mpsse::BytesInFallingEdge, 0xCF, 0x07, mpsse::SendImmediate});
        ASSERT_EQ(adapter.Write(stream.Data(), stream.Length()), 1);
        std::vector<uint8_t> got(2000);
        EXPECT_EQ(adapter.ReadExact(got.data(), 2000), 0);
        EXPECT_EQ(TakeErrorText(), "ReadExact() timeout!\n");
        looks[resting] = pvsim_calls(kBackend.queueLook);
        streams[resting] = WrittenStreams();
        pvsim_set_fault("no_reply", 0);
        if (resting) {
            ASSERT_FALSE(g_sleepsUs.empty());
            // FakeTick moves on 250 ms a reading: the first sleep is what the 5000 ms leave
            // after the first look, and the rests after it are the short ones.
            EXPECT_EQ(g_sleepsUs[0], 4'750'000);
            for (size_t i = 1; i < g_sleepsUs.size(); ++i) {
                EXPECT_EQ(g_sleepsUs[i], CMyFtSpi::kRestUs) << i;
            }
        }
    }
    EXPECT_EQ(looks[1], looks[0]);
    EXPECT_EQ(streams[1], streams[0]);
}

TEST_F(I2cBench, RepliesInPiecesAreGathered) {
    const std::vector<uint8_t> expected = Pattern(100, 9);
    ASSERT_EQ(pvsim_chip_write(kChip, 0x0080, expected.data(), 100), 1);
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    ASSERT_EQ(pvsim_set_fault("reply_chunk", 7), 1);
    pvsim_clear_records();
    std::vector<uint8_t> got(100);
    ASSERT_EQ(conn.Read(0x0080, got.data(), 100), 1) << TakeErrorText();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(pvsim_calls(kBackend.writeCall), 1);
    EXPECT_GT(pvsim_calls(kBackend.readCall), 1);
    ExpectNoViolation();
}

TEST_F(I2cBench, BothSlavesWorkOnTheSharedBus) {
    Connection a(kChip);
    Connection b(kOtherChip);
    ASSERT_TRUE(a && b) << TakeErrorText();
    const uint8_t toA[] = {0x11, 0x22};
    const uint8_t toB[] = {0x33, 0x44};
    ASSERT_EQ(a.Write(0x0100, toA, 2), 1);
    ASSERT_EQ(b.Write(0x0100, toB, 2), 1);
    uint8_t got[2] = {};
    ASSERT_EQ(a.Read(0x0100, got, 2), 1);
    EXPECT_EQ(got[0], 0x11);
    ASSERT_EQ(b.Read(0x0100, got, 2), 1);
    EXPECT_EQ(got[1], 0x44);
    ExpectNoViolation();
}

TEST_F(I2cBench, SetClockIsSharedByTheBus) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    pvsim_clear_records();
    EXPECT_EQ(I2cSetClock(conn.get(), 400), 1);
    EXPECT_EQ(WrittenStreams(), std::vector<std::string>{Hex({0x86, 74, 0x00})});
    EXPECT_EQ(I2cSetClock(conn.get(), 200), 1);
}

// --- opening and closing ----------------------------------------------------------------------

TEST_F(I2cBench, ModeSwitchRunsAt20kHzAndReturnsTo200) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    const std::vector<std::string> w = WrittenStreams();
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[w.size() - 3], Hex({0x86, 0xDB, 0x05}));  // 20 kHz
    EXPECT_EQ(w.back(), Hex({0x86, 0x95, 0x00}));         // 200 kHz
    EXPECT_EQ(BusLogAfterTheClear(), "S 2C 00 5A A5 P");
    EXPECT_EQ(TakeErrorText(), "");
    ExpectNoViolation();
}

// The writer adapter's control line ADBUS7 is low while a connection is open and high
// otherwise; the adapter is opened, and closed, with it high.
TEST_F(I2cBench, WriterLineIsLowWhileConnected) {
    Configure(
        "[Adapter0]\ndescription = USB -> SPI Tessel Writer A\ntype = 8\n"
        "[Chip0]\naddress = 0x2C\n[Chip1]\naddress = 0x2E\n");
    const std::string lineLow = Hex({0x80, 0x0B, 0x88});
    const std::string lineHigh = Hex({0x80, 0x8B, 0x88});
    Connection first(kChip);
    ASSERT_TRUE(first) << TakeErrorText();
    std::vector<std::string> w = WrittenStreams();
    // Low right after the bus was released at open (the line still high), before the slave's
    // mode switch at 20 kHz; then 20 ms for the writer to follow.
    const auto at = std::find(w.begin(), w.end(), lineLow);
    ASSERT_NE(at, w.end());
    ASSERT_NE(at, w.begin());
    ASSERT_NE(at + 1, w.end());
    ASSERT_GE((at - 1)->size(), 6u);
    EXPECT_EQ((at - 1)->substr((at - 1)->size() - 6), "808b88") << *(at - 1);
    EXPECT_EQ(*(at + 1), Hex({0x86, 0x2B, 0x01}));
    EXPECT_EQ(std::count(w.begin(), w.end(), lineLow), 1);
    EXPECT_EQ(g_sleepsMs, std::vector<int>{20});
    EXPECT_EQ(pvsim_low_pins(0), 0x0B | 0x88 << 8);

    // A second connection and its closing leave the line alone.
    pvsim_clear_records();
    Connection second(kOtherChip);
    ASSERT_TRUE(second) << TakeErrorText();
    second.Close();
    w = WrittenStreams();
    EXPECT_EQ(std::count(w.begin(), w.end(), lineLow) + std::count(w.begin(), w.end(), lineHigh),
              0);
    EXPECT_EQ(pvsim_low_pins(0), 0x0B | 0x88 << 8);

    // High again right before the adapter closes with the last connection.
    pvsim_clear_records();
    first.Close();
    const std::vector<std::string> lines = TraceLines();
    EXPECT_EQ(lines, (std::vector<std::string>{"w " + lineHigh, "close"}));
    ExpectNoViolation();
}

TEST_F(I2cBench, ClosingTheFirstOfTwoKeepsTheAdapterOpen) {
    Connection first(kChip);
    Connection second(kOtherChip);
    ASSERT_TRUE(first && second) << TakeErrorText();
    EXPECT_EQ(I2cConnectionCount(), 2);
    pvsim_clear_records();
    first.Close();
    EXPECT_EQ(I2cConnectionCount(), 1);
    uint8_t byte = 0;
    EXPECT_EQ(second.Read(0x0100, &byte, 1), 1) << TakeErrorText();
    EXPECT_EQ(CloseCount(), 0);
    second.Close();
    EXPECT_EQ(I2cConnectionCount(), 0);
    EXPECT_EQ(TraceLines().back(), "close");
}

TEST_F(I2cBench, SlaveMissingAtOpen) {
    const ConnInterface* conn = OpenConnection(CONN_I2C, kNoChip, 0);
    EXPECT_EQ(conn, nullptr);
    EXPECT_EQ(TakeErrorText(),
              "No ACK!\nSetAdr() failed !\n"
              "Switch to h/w mode failed, check bus connection, I2C addr.\n");
    EXPECT_EQ(I2cConnectionCount(), 0);
    const std::vector<std::string> w = WrittenStreams();
    EXPECT_EQ(w.back(), Hex({0x86, 0x95, 0x00})) << "clock back at 200 kHz";
    EXPECT_EQ(TraceLines().back(), "close") << "last connection gone: adapter closed";
    // The whole address phase ran on the bus although nobody answered.
    EXPECT_EQ(BusLogAfterTheClear(), "S 40~ 00~ 5A~ A5~ P");
    ExpectNoViolation();
}

TEST_F(I2cBench, SecondSlaveMissingLeavesTheFirstConnected) {
    Connection first(kChip);
    ASSERT_TRUE(first) << TakeErrorText();
    pvsim_clear_records();
    EXPECT_EQ(OpenConnection(CONN_I2C, kNoChip, 0), nullptr);
    EXPECT_EQ(I2cConnectionCount(), 1);
    ClearErrorText();
    uint8_t byte = 0;
    EXPECT_EQ(first.Read(0x0100, &byte, 1), 1) << TakeErrorText();
    EXPECT_EQ(CloseCount(), 0);
}

class SharedAdapterFails : public I2cBench, public testing::WithParamInterface<BenchFault> {};

// The first connection cannot open the shared adapter: no connection, and what was opened is
// closed again.
TEST_P(SharedAdapterFails, NoConnectionAndNothingLeftOpen) {
    Arrange(GetParam());
    EXPECT_EQ(OpenConnection(CONN_I2C, kChip, 0), nullptr);
    EXPECT_EQ(TakeErrorText(), GetParam().text);
    EXPECT_EQ(I2cConnectionCount(), 0);
    EXPECT_EQ(SharedI2cAdapter().IsOpen(), 0);
    EXPECT_EQ(pvsim_calls(kBackend.openCall), pvsim_calls(kBackend.closeCall));
}

INSTANTIATE_TEST_SUITE_P(Opens, SharedAdapterFails,
                         testing::Values(BenchFault{"Missing", kBenchEmpty, nullptr, 0,
                                                    "ERROR: No USB to SPI/I2C device(s) found\n"},
                                         // opened, then refused the switch to MPSSE: closed again
                                         BenchFault{"HalfSetUp", nullptr, "bitmode_fail", 2,
                                                    "ERROR: FT_SetBitMode() failed.\n"}),
                         BenchFaultName);

TEST_F(I2cBench, UnknownConnectionType) {
    EXPECT_EQ(OpenConnection(2, kChip, 0), nullptr);
    EXPECT_EQ(TakeErrorText(), "Invalid connType. Be sure you've defined desired _CONN_XXX !\n");
    EXPECT_TRUE(TraceLines().empty());
    EXPECT_EQ(I2cConnectionCount(), 0);
}

// --- failures of an access --------------------------------------------------------------------

struct ReadNack {
    const char* name;
    int reg;
    int count;
    const char* fault;
    long value;
    const char* text;
    const char* busLog;  // nullptr: not looked at
};

class ReadNotAcknowledged : public I2cBench, public testing::WithParamInterface<ReadNack> {};

TEST_P(ReadNotAcknowledged, FailsAfterTheWholeStreamWithoutTouchingTheDestination) {
    const ReadNack& c = GetParam();
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    ASSERT_EQ(pvsim_chip_fault(kChip, c.fault, c.value), 1);
    pvsim_clear_records();
    std::vector<uint8_t> bytes(static_cast<size_t>(c.count), 0x77);
    EXPECT_EQ(conn.Read(c.reg, bytes.data(), c.count), 0);
    EXPECT_EQ(bytes, std::vector<uint8_t>(static_cast<size_t>(c.count), 0x77))
        << "destination written on failure";
    EXPECT_EQ(TakeErrorText(), c.text);
    if (c.busLog != nullptr) {
        EXPECT_EQ(pvsim_bus_log(), std::string(c.busLog));
    }
    EXPECT_EQ(pvsim_calls(kBackend.writeCall), 1);
    ExpectNoViolation();
    pvsim_chip_fault(kChip, c.fault, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadNotAcknowledged,
    testing::Values(
        // every transaction ran to its STOP although nobody answered
        ReadNack{"Address", 0x00A0, 1, "nack_address", 1,
                 "No ACK!\nFailed to ReadRegs(0x00A0) for 1 byte(s) length\n",
                 "S 2C~ 00~ 00~ A0~ P S 2C~ 81~ Sr 2D~ rFF P"},
        // a register past 16 bits: its low bits are sent and printed
        ReadNack{"RegisterAboveSixteenBits", 0x100A0, 1, "nack_address", 1,
                 "No ACK!\nFailed to ReadRegs(0x00A0) for 1 byte(s) length\n",
                 "S 2C~ 00~ 00~ A0~ P S 2C~ 81~ Sr 2D~ rFF P"},
        // the first transaction's 32 bytes came in well (address phase 4 and 3 acknowledges),
        // the second's address was not acknowledged: none of the 32 is handed out
        ReadNack{"SecondTransaction", 0x0100, 40, "nack_after", 7,
                 "No ACK!\nFailed to ReadRegs(0x0100) for 40 byte(s) length\n", nullptr}),
    [](const testing::TestParamInfo<ReadNack>& info) { return info.param.name; });

TEST_F(I2cBench, NackDuringAWriteKeepsTheEarlierTransactions) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    const std::vector<uint8_t> before = ChipBytes(kChip, 0x0100, 40);
    // Address phase 4 bytes, first transaction 35: the second's address and request byte are
    // acknowledged, its count byte is not.
    ASSERT_EQ(pvsim_chip_fault(kChip, "nack_after", 41), 1);
    const std::vector<uint8_t> data = Pattern(40, 5);
    EXPECT_EQ(conn.Write(0x0100, data.data(), 40), 0);
    EXPECT_EQ(TakeErrorText(), "No ACK!\nFailed to WriteRegs(0x0100) for 40 byte(s) length\n");
    const std::vector<uint8_t> after = ChipBytes(kChip, 0x0100, 40);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 32, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 32, before.end(), after.begin() + 32));
    ExpectNoViolation();
    pvsim_chip_fault(kChip, "nack_after", 0);
}

TEST_F(I2cBench, ReplyTimeOut) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    ASSERT_EQ(pvsim_set_fault("no_reply", 1), 1);
    pvsim_clear_records();
    uint8_t byte = 0x77;
    EXPECT_EQ(conn.Read(0x00A0, &byte, 1), 0);
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(TakeErrorText(),
              "ReadExact() timeout!\nFailed to ReadRegs(0x00A0) for 1 byte(s) length\n");
    // The fake clock moves 250 ms a look: the 20th look is the first at 5000 ms.
    EXPECT_EQ(pvsim_calls(kBackend.queueLook), 20);
    const uint8_t two[] = {1, 2};
    EXPECT_EQ(conn.Write(0x0010, two, 2), 0);
    EXPECT_EQ(TakeErrorText(),
              "ReadExact() timeout!\nFailed to WriteRegs(0x0010) for 2 byte(s) length\n");
    pvsim_set_fault("no_reply", 0);
}

TEST_F(I2cBench, UnpluggedAdapter) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    // Pulled out right after the next write: its replies never come, and the look at the
    // queue of a device that is gone fails. The wait ends there, with the library's status,
    // instead of polling a dead queue to its bound.
    ASSERT_EQ(pvsim_set_fault("unplug_after", 1), 1);
    uint8_t byte = 0;
    const uint32_t before = g_fakeNowMs;
    EXPECT_EQ(conn.Read(0x0100, &byte, 1), 0);
    EXPECT_EQ(TakeErrorText(),
              "ReadExact() timeout!\nFT_GetQueueStatus() failed -- (4)\n"
              "Failed to ReadRegs(0x0100) for 1 byte(s) length\n");
    EXPECT_LE(g_fakeNowMs - before, 250u) << "the clock was read once: no wait";
    // From then on the resync that follows the time-out fails at its first step, its write: a
    // device that is gone answers every call with FT_IO_ERROR.
    EXPECT_EQ(conn.Read(0x0100, &byte, 1), 0);
    EXPECT_EQ(TakeErrorText(),
              "FT_Write() failed -- (4), bytes-written 0\n"
              "Failed to ReadRegs(0x0100) for 1 byte(s) length\n");
    conn.Close();
    // Only channel B is left in the list, and it is not one to use; or, where the whole USB
    // device leaves with it, nothing is.
    Connection again(kChip);
    EXPECT_FALSE(again);
    EXPECT_EQ(TakeErrorText(),
              kBackend.wholeDeviceLeaves
                  ? "ERROR: No USB to SPI/I2C device(s) found\n"
                  : "Not ORV USB-to-SPI/I2C adapter or it is being used by other program.\n");
}

// Pulled out and plugged back in, at its place or after channel B: a connection opened again
// searches and finds it, and one left open gets it back through I2cRecoverAdapter.
TEST_F(I2cBench, AnAdapterPluggedBackInIsFoundAgain) {
    for (const int last : {0, 1}) {
        SCOPED_TRACE(last);
        Connection conn(kChip);
        Connection other(kOtherChip);
        ASSERT_TRUE(conn && other) << TakeErrorText();
        ASSERT_EQ(pvsim_set_fault("unplug_after", 1), 1);
        uint8_t id[2] = {};
        EXPECT_EQ(conn.Read(0x00FD, id, 2), 0);
        TakeErrorText();
        conn.Close();
        EXPECT_EQ(I2cRecoverAdapter(), 0) << "still gone";
        EXPECT_EQ(TakeErrorText(),
                  kBackend.wholeDeviceLeaves
                      ? "ERROR: No USB to SPI/I2C device(s) found\n"
                      : "Not ORV USB-to-SPI/I2C adapter or it is being used by other program.\n");
        ASSERT_EQ(pvsim_replug(last), 1);
        ASSERT_EQ(I2cRecoverAdapter(), 1) << TakeErrorText();
        EXPECT_EQ(I2cRecoverAdapter(), 1) << "in step: nothing to do";
        ASSERT_EQ(other.Read(0x00FD, id, 2), 1) << TakeErrorText();
        EXPECT_EQ(id[0], 0x91);
        Connection again(kChip);
        ASSERT_TRUE(again) << TakeErrorText();
        ASSERT_EQ(again.Read(0x00FD, id, 2), 1) << TakeErrorText();
        EXPECT_EQ(id[1], 0x42);
        ASSERT_EQ(pvsim_set_fault("unplug_after", 0), 1);
    }
    ExpectNoViolation();
}

TEST_F(I2cBench, TwoFailuresAccumulateInOrder) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    ASSERT_EQ(pvsim_chip_fault(kChip, "nack_address", 1), 1);
    uint8_t bytes[4] = {};
    EXPECT_EQ(conn.Read(0x00A0, bytes, 1), 0);
    EXPECT_EQ(conn.Read(0x0123, bytes, 4), 0);
    EXPECT_EQ(TakeErrorText(),
              "No ACK!\nFailed to ReadRegs(0x00A0) for 1 byte(s) length\n"
              "No ACK!\nFailed to ReadRegs(0x0123) for 4 byte(s) length\n");
    EXPECT_EQ(TakeErrorText(), "");
    pvsim_chip_fault(kChip, "nack_address", 0);
}

// --- bus probe --------------------------------------------------------------------------------

// The probe's bus log: an address-only transaction per 7-bit address, "~" where none answered.
std::string ProbeLog(std::initializer_list<int> answering) {
    std::string log;
    for (int address = 0x08; address <= 0x77; ++address) {
        const int slave = address << 1;
        const bool acks = std::find(answering.begin(), answering.end(), slave) != answering.end();
        char text[16];
        std::snprintf(text, sizeof text, "%sS %02X%s P", log.empty() ? "" : " ", slave,
                      acks ? "" : "~");
        log += text;
    }
    return log;
}

TEST_F(I2cBench, ProbeFindsBothChipsInOneExchangeAndOpensOnlyForItself) {
    const std::vector<uint8_t> before = ChipBytes(kChip, 0, 512);
    std::vector<uint8_t> answering;
    ASSERT_EQ(I2cProbeBus(&answering), 1) << TakeErrorText();
    EXPECT_EQ(answering, (std::vector<uint8_t>{0x2C, 0x2E}));
    EXPECT_EQ(TakeErrorText(), "");
    // the adapter's pins and two clocks, the bus released, then every probe in one write
    const std::vector<std::string> streams = WrittenStreams();
    ASSERT_EQ(streams.size(), 5u);
    EXPECT_EQ(pvsim_calls(kBackend.writeCall),
              4 + UsbWrites(static_cast<long>(streams.back().size() / 2)));
    EXPECT_EQ(BusLogAfterTheClear(), ProbeLog({0x2C, 0x2E}));
    EXPECT_EQ(pvsim_calls(kBackend.closeCall), 1) << "opened for the probe alone";
    EXPECT_EQ(I2cConnectionCount(), 0);
    EXPECT_EQ(ChipBytes(kChip, 0, 512), before) << "an address alone changes nothing";
    ExpectNoViolation();
}

TEST_F(I2cBench, ProbeOnAnOpenAdapterLeavesItsConnectionsWorking) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    uint8_t id[2] = {};
    ASSERT_EQ(conn.Read(0x00FD, id, 2), 1);
    ASSERT_EQ(pvsim_chip_fault(kOtherChip, "nack_address", 1), 1);
    pvsim_clear_records();
    std::vector<uint8_t> answering;
    ASSERT_EQ(I2cProbeBus(&answering), 1) << TakeErrorText();
    EXPECT_EQ(answering, (std::vector<uint8_t>{0x2C}));
    EXPECT_EQ(WrittenStreams().size(), 1u);
    EXPECT_EQ(pvsim_calls(kBackend.writeCall), UsbWrites(pvsim_bytes_written()));
    EXPECT_EQ(pvsim_calls(kBackend.openCall), 0);
    EXPECT_EQ(pvsim_calls(kBackend.closeCall), 0);
    EXPECT_EQ(pvsim_bytes_read(), 0x77 - 0x08 + 1) << "one acknowledge reply per address";
    // The register pointer is the chip's own: the next read goes on as before.
    uint8_t again[2] = {};
    ASSERT_EQ(conn.Read(0x00FD, again, 2), 1) << TakeErrorText();
    EXPECT_EQ(again[0], id[0]);
    EXPECT_EQ(again[1], id[1]);
    pvsim_chip_fault(kOtherChip, "nack_address", 0);
    ExpectNoViolation();
}

// A byte of no command in front of the probe's replies would shift every answer one address
// along (0x2E and 0x30 for 0x2C): the probe fails instead, and the next one is right.
TEST_F(I2cBench, ProbeWithAStrayReplyFailsRatherThanShiftTheAnswers) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    // All replies and the stray seen at once: one more than the read is for. Or one look sees
    // exactly the 112 the read is for, and the stray only shows at the next look.
    for (long chunk : {0L, 112L}) {
        SCOPED_TRACE(chunk);
        ASSERT_EQ(pvsim_set_fault("reply_chunk", chunk), 1);
        ASSERT_EQ(pvsim_set_fault("stray_reply", 1), 1);
        std::vector<uint8_t> answering = {0x01};
        EXPECT_EQ(I2cProbeBus(&answering), 0);
        EXPECT_EQ(TakeErrorText(), "ReadExact() failed: replies left over\n");
        ASSERT_EQ(pvsim_set_fault("reply_chunk", 0), 1);
        ASSERT_EQ(I2cProbeBus(&answering), 1) << TakeErrorText();
        EXPECT_EQ(answering, (std::vector<uint8_t>{0x2C, 0x2E}));
    }
}

TEST_F(I2cBench, ProbeOfAnEmptyBusAndOfNoAdapter) {
    Configure(kBenchOnlyChannelB);
    std::vector<uint8_t> answering = {0x01};
    EXPECT_EQ(I2cProbeBus(&answering), 0);
    EXPECT_TRUE(answering.empty());
    EXPECT_EQ(TakeErrorText(),
              "Not ORV USB-to-SPI/I2C adapter or it is being used by other program.\n");
    Configure("[Adapter0]\ndescription = FT2232H MiniModule A\n");
    ASSERT_EQ(I2cProbeBus(&answering), 1) << TakeErrorText();
    EXPECT_TRUE(answering.empty());
    EXPECT_EQ(BusLogAfterTheClear(), ProbeLog({}));
}

TEST_F(I2cBench, ManyAccessLengthsStayValidI2c) {
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    std::vector<uint8_t> buffer(256);
    for (int count : {1, 2, 3, 4, 31, 32, 33, 63, 64, 65, 100, 255, 256}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> data = Pattern(count, count);
        ASSERT_EQ(conn.Write(0x0100, data.data(), count), 1) << TakeErrorText();
        ASSERT_EQ(conn.Read(0x0100, buffer.data(), count), 1) << TakeErrorText();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin()));
    }
    ExpectNoViolation();
}

}  // namespace
}  // namespace linktest
