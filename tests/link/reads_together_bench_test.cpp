// Register reads sent together (I2cReadRegsTogether) against the simulated bench: each is its
// own exchange, the USB latency of all but the last passes while the next stream is on the
// bus, and every fault ends each read as it would have ended the read made alone.

#include <string>
#include <vector>

#include "tests/link/link_bench.h"

namespace linktest {
namespace {

// A scan tick's reads: raw counts, the thresholds (only after the raw counts) and the status;
// or three blocks of the same lengths that the scan model leaves alone (first 0x0100).
struct TickReads {
    explicit TickReads(int first = 0x00)
        : reads{{first, raw, 42, false},
                {first == 0 ? 0x2A : first + 0x40, threshold, 42, true},
                {first == 0 ? 0xA1 : first + 0x80, status, 3}} {}
    uint8_t raw[42] = {};
    uint8_t threshold[42] = {};
    uint8_t status[3] = {};
    RegRead reads[3];
    int ok[3] = {};

    // The reads made one by one, the second only after the first worked.
    void Alone(ConnInterface* conn) {
        for (int k = 0; k < 3; ++k) {
            const bool skipped = reads[k].afterPrevious && !ok[k - 1];
            ok[k] = skipped ? 0 : conn->ReadRegs(conn, reads[k].reg, reads[k].dst, reads[k].count);
        }
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes(raw, raw + 42);
        bytes.insert(bytes.end(), threshold, threshold + 42);
        bytes.insert(bytes.end(), status, status + 3);
        return bytes;
    }
};

// A clock that only the sleeps and the looks move, to the microsecond, taking the frozen
// simulated time along in whole milliseconds (its finest step).
int64_t g_nowUs = 0;
int g_lookUs = 0;  // what a look at the clock costs: the busy poll's time
void MoveUs(int64_t us) {
    const int64_t beforeMs = g_nowUs / 1000;
    g_nowUs += us;
    pvsim_advance_ms(static_cast<long>(g_nowUs / 1000 - beforeMs));
}
uint32_t StepTickMs() {
    MoveUs(g_lookUs);
    return static_cast<uint32_t>(g_nowUs / 1000);
}
int64_t StepTickUs() {
    return g_nowUs;
}
void StepSleepUs(int us) {
    MoveUs(us);
}

class ReadsTogether : public LinkBench {
protected:
    void SetUp() override {
        LinkBench::SetUp();
        pvsim_freeze_time(1);  // scan registers hold still
    }
    void TearDown() override {
        pvsim_reply_timing(0);
        LinkBench::TearDown();
    }
    // Replies that take their bus time and usbLatencyUs; the clock above.
    static void TimedReplies(long usbLatencyUs, bool resting) {
        pvsim_reply_timing(1);
        ASSERT_EQ(pvsim_usb_latency_us(usbLatencyUs), 1);
        g_nowUs = 0;
        g_lookUs = 50;
        LinkClock::SetTickSource(StepTickMs);
        LinkClock::SetMicroTickSource(StepTickUs);
        LinkClock::SetSleepUs(StepSleepUs);
        CMyFtSpi::SetRestingWait(resting ? 1 : 0);
    }
};

// The same bytes as the reads alone, one USB write each, and the replies of the three come
// one latency after the bus has clocked them all, not three: at 5 ms of USB latency the reads
// together take 10 ms less, with the busy poll and with the resting wait, whose first sleep
// of a read waits for that read's own stream (clocked after the one before it) and not a whole
// latency more.
TEST_F(ReadsTogether, AllButOneLatencyPassWhileTheNextStreamIsOnTheBus) {
    constexpr long kLatencyUs = 5000;
    for (int reg = 0x0100; reg < 0x01C0; ++reg) {
        const uint8_t value = static_cast<uint8_t>(reg * 37 + 5);
        ASSERT_EQ(pvsim_chip_write(kChip, reg, &value, 1), 1);
    }
    for (const bool resting : {false, true}) {
        Connection conn(kChip);
        ASSERT_TRUE(conn) << TakeErrorText();
        TimedReplies(kLatencyUs, resting);
        int64_t aloneUs = 0;
        int64_t togetherUs = 0;
        std::vector<uint8_t> alone;
        std::vector<uint8_t> together;
        long looks = 0;
        // The resting wait learns the latency over its first reads: the last round counts.
        for (int round = 0; round < 10; ++round) {
            TickReads a(0x0100);
            int64_t start = g_nowUs;
            a.Alone(conn.get());
            aloneUs = g_nowUs - start;
            alone = a.Bytes();
            ASSERT_EQ(a.ok[0] + a.ok[1] + a.ok[2], 3) << TakeErrorText();

            TickReads t(0x0100);
            pvsim_clear_records();
            start = g_nowUs;
            ASSERT_EQ(I2cReadRegsTogether(conn.get(), t.reads, 3, t.ok), 3) << TakeErrorText();
            togetherUs = g_nowUs - start;
            together = t.Bytes();
            EXPECT_EQ(pvsim_calls(kBackend.writeCall), 3 * UsbWrites(1)) << round;
            looks = pvsim_calls(kBackend.queueLook);
        }
        if (resting) {
            // Each read's first sleep ends shortly before its replies: a few looks each.
            EXPECT_LE(looks, 3 * 6) << looks;
        }
        EXPECT_EQ(together, alone) << resting;
        EXPECT_LE(togetherUs, aloneUs - 2 * kLatencyUs + 1500) << resting;
        EXPECT_GE(togetherUs, aloneUs - 2 * kLatencyUs - 1500) << resting;
        EXPECT_EQ(TakeErrorText(), "");
    }
    ExpectNoViolation();
}

// Every fault during the reads leaves each read working or failing as the reads made alone
// (the second one only after the first worked), with the same error text, and the read after
// them as it is after those. Bytes of no command among the replies are seen only behind the
// last read's, and which read they shifted is not known: the first read fails, and the others
// go alone behind its resync. A stray in front of the first read's replies or right behind
// them fails the first alone as well; one in front of the last read's fails it alone.
struct TogetherFault {
    const char* name;
    int chipFault;  // 1: fault is the chip's (pvsim_chip_fault), 0: the adapter's
    const char* fault;
    long value;
    bool strayBlamedOnFirst = false;
};

class ReadsTogetherFault : public ReadsTogether,
                           public testing::WithParamInterface<TogetherFault> {};

TEST_P(ReadsTogetherFault, EndsEachReadAsAlone) {
    const TogetherFault& c = GetParam();
    struct Outcome {
        std::vector<int> ok;
        std::string text;
        int nextRead = 0;
    } outcome[2];
    for (int together = 0; together < 2; ++together) {
        Configure(nullptr);
        Connection conn(kChip);
        ASSERT_TRUE(conn) << TakeErrorText();
        ASSERT_EQ(c.chipFault ? pvsim_chip_fault(kChip, c.fault, c.value)
                              : pvsim_set_fault(c.fault, c.value),
                  1);
        TickReads r;
        if (together) {
            I2cReadRegsTogether(conn.get(), r.reads, 3, r.ok);
        } else {
            r.Alone(conn.get());
        }
        outcome[together].ok.assign(r.ok, r.ok + 3);
        outcome[together].text = TakeErrorText();
        if (c.chipFault) {
            pvsim_chip_fault(kChip, c.fault, 0);
        } else {
            pvsim_set_fault(c.fault, 0);
        }
        uint8_t again[42];
        outcome[together].nextRead = conn.Read(0x00, again, 42);
        TakeErrorText();
    }
    if (c.strayBlamedOnFirst) {
        outcome[0].ok = {0, 0, 1};
        outcome[0].text =
            "ReadExact() failed: replies left over\nFailed to ReadRegs(0x0000) for 42 byte(s) "
            "length\n";
    }
    EXPECT_EQ(outcome[1].ok, outcome[0].ok);
    EXPECT_EQ(outcome[1].text, outcome[0].text);
    EXPECT_EQ(outcome[1].nextRead, outcome[0].nextRead);
    ExpectNoViolation();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadsTogetherFault,
    // A read of 42 bytes is 10 bytes the chip acknowledges (4 of the address phase, 3 of each of
    // its two transactions), the status read 7.
    testing::Values(TogetherFault{"NoChip", 1, "nack_address", 1},
                    TogetherFault{"NoAckInTheFirstRead", 1, "nack_after", 7},
                    TogetherFault{"NoAckInTheSecondRead", 1, "nack_after", 14},
                    TogetherFault{"NoAckInTheStatusRead", 1, "nack_after", 22},
                    TogetherFault{"RepliesNeverCome", 0, "no_reply", 1},
                    TogetherFault{"FirstRepliesLate", 0, "late_reply", 1},
                    TogetherFault{"SecondRepliesLate", 0, "late_reply", 2},
                    TogetherFault{"LastRepliesLate", 0, "late_reply", 3},
                    TogetherFault{"StrayReplyInFront", 0, "stray_reply", 1},
                    TogetherFault{"StrayReplyBehind", 0, "stray_reply_behind", 1},
                    TogetherFault{"StrayReplyInFrontOfTheLast", 0, "stray_reply", 3, true},
                    TogetherFault{"WritesFail", 0, "write_status", 4},
                    TogetherFault{"WritesCut", 0, "write_limit", 64},
                    TogetherFault{"UnpluggedAfterTheFirstWrite", 0, "unplug_after", 1}
                    // (Unplugged after a later write: the reads together make their writes
                    // sooner, so the adapter is gone before the first read's replies.)
                    ),
    [](const testing::TestParamInfo<TogetherFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linktest
