// The chip object's own rules, over a connection that records every transfer and serves
// registers from an array, so call order and arithmetic show without any bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chip/chip_device.h"
#include "link/error_text.h"

namespace {

struct RecordingConn : ConnInterface {
    uint8_t regs[0x200] = {};
    std::vector<std::string> calls;
    int failReadsFrom = -1;  // fail every read starting at this call index
    int failReadAt = -1;     // fail the read of this call index only

    RecordingConn() {
        Close = [](ConnInterface*) {};
        ReadRegs = [](ConnInterface* c, int reg, uint8_t* dst, int count) {
            auto* self = static_cast<RecordingConn*>(c);
            self->Log("r", reg, count);
            const int index = static_cast<int>(self->calls.size()) - 1;
            if ((self->failReadsFrom >= 0 && index >= self->failReadsFrom) ||
                index == self->failReadAt) {
                return 0;
            }
            std::memcpy(dst, self->regs + reg, static_cast<size_t>(count));
            return 1;
        };
        WriteRegs = [](ConnInterface* c, int reg, const uint8_t* src, int count) {
            auto* self = static_cast<RecordingConn*>(c);
            self->Log("w", reg, count, src[0]);
            std::memcpy(self->regs + reg, src, static_cast<size_t>(count));
            return 1;
        };
        Reserved4 = [](ConnInterface*) { return 1; };
        Reserved5 = [](ConnInterface*) { return 1; };
    }

    void Log(const char* kind, int reg, int count, int value = -1) {
        char line[48];
        if (value < 0) {
            std::snprintf(line, sizeof line, "%s %03X %d", kind, reg, count);
        } else {
            std::snprintf(line, sizeof line, "%s %03X %d =%02X", kind, reg, count, value);
        }
        calls.emplace_back(line);
    }

    void SetWord(int reg, int value) {
        regs[reg] = static_cast<uint8_t>(value & 0xFF);
        regs[reg + 1] = static_cast<uint8_t>(value >> 8);
    }
};

class ChipRules : public ::testing::Test {
protected:
    void SetUp() override {
        chip.conn = &conn;
        chip.chipId = PV9142;
        chip.portCount = kMaxPorts;
    }
    void TearDown() override { chip.conn = nullptr; }

    RecordingConn conn;
    ChipDevice chip;
};

using Calls = std::vector<std::string>;

struct PairCase {
    const char* name;
    uint16_t chipId;
    int reg;
    uint8_t value;
    int failReadsFrom;
    int result;
    Calls calls;
};

class PairRule : public ChipRules, public testing::WithParamInterface<PairCase> {};

TEST_P(PairRule, WriteRegister) {
    const PairCase& c = GetParam();
    chip.chipId = c.chipId;
    conn.failReadsFrom = c.failReadsFrom;
    conn.regs[0x2B] = 0x04;
    EXPECT_EQ(chip.WriteRegister(c.reg, c.value), c.result);
    EXPECT_EQ(conn.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Registers, PairRule,
    testing::Values(
        // the low byte of a pair is followed by its high byte, read first
        PairCase{"LowByteOfPair", PV9142, 0x2A, 0x4C, -1, 1,
                 Calls{"r 02B 1", "w 02A 1 =4C", "w 02B 1 =04"}},
        // high bytes and registers past the pair area are single writes
        PairCase{"HighByte", PV9142, 0x2B, 0x11, -1, 1, Calls{"w 02B 1 =11"}},
        PairCase{"PastThePairArea", PV9142, 0x80, 0x22, -1, 1, Calls{"w 080 1 =22"}},
        // the area's last pair: its low byte goes with its high byte, which is a single write
        PairCase{"LowByteOfTheLastPair", PV9142, 0x7E, 0x5D, -1, 1,
                 Calls{"r 07F 1", "w 07E 1 =5D", "w 07F 1 =00"}},
        PairCase{"LastOfThePairArea", PV9142, 0x7F, 0x33, -1, 1, Calls{"w 07F 1 =33"}},
        // just past the area an even register is a single write
        PairCase{"EvenPastThePairArea", PV9142, 0x82, 0x44, -1, 1, Calls{"w 082 1 =44"}},
        // the rule needs a chip of the family
        PairCase{"OtherFamily", 0x9350, 0x2A, 0x01, -1, 1, Calls{"w 02A 1 =01"}},
        // a failed read of the high byte writes nothing
        PairCase{"FailedHighByteRead", PV9142, 0x10, 0x01, 0, 0, Calls{"r 011 1"}}),
    [](const testing::TestParamInfo<PairCase>& info) { return info.param.name; });

TEST_F(ChipRules, TransfersAreSplitAt256Bytes) {
    uint8_t buffer[300];
    ASSERT_EQ(chip.ReadRegisters(0x00, buffer, 300), 1);
    ASSERT_EQ(chip.WriteRegisters(0x00, buffer, 300), 1);
    ASSERT_EQ(chip.ReadRegisters(0x00, buffer, 0), 1);  // no transfer at all
    EXPECT_EQ(conn.calls, (Calls{"r 000 256", "r 100 44", "w 000 256 =00", "w 100 44 =00"}));
}

// A range outside the 16-bit register space is refused whole: nothing moves, and the failure
// says so rather than passing for a read of nothing.
TEST_F(ChipRules, RangesOutsideTheRegisterSpaceAreRefused) {
    struct Case {
        int reg;
        int count;
    };
    const Case cases[] = {
        {0x00, -1},       // a negative count
        {0x2C, -256},     // as a wrapped 32-bit count arrives
        {0xFFFF, 2},      // one past the last register
        {0x100, 0xFFFF},  // far past it
        {-1, 1},          // no such register
        {0x00, 0x10001},  // more registers than there are
    };
    uint8_t buffer[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reg) + " " + std::to_string(c.count));
        EXPECT_EQ(chip.ReadRegisters(c.reg, buffer, c.count), 0);
        EXPECT_FALSE(std::string(chip.GetErrorText()).empty());
        EXPECT_EQ(chip.GetErrorKind(), LinkFailure::Misuse);
        EXPECT_EQ(chip.WriteRegisters(c.reg, buffer, c.count), 0);
        EXPECT_FALSE(std::string(chip.GetErrorText()).empty());
    }
    EXPECT_TRUE(conn.calls.empty());
    EXPECT_EQ(buffer[0], 0x5A);
}

TEST_F(ChipRules, SplitReadStopsAtTheFirstFailure) {
    uint8_t buffer[600];
    conn.failReadsFrom = 1;
    EXPECT_EQ(chip.ReadRegisters(0x00, buffer, 600), 0);
    EXPECT_EQ(conn.calls, (Calls{"r 000 256", "r 100 256"}));
}

TEST_F(ChipRules, SignalIsRawMinusBaseline) {
    struct Case {
        int raw, threshold, reference, signal, above;
    };
    const Case cases[] = {
        {1200, 1100, 150, 250, 1},  // raw past the threshold
        {1000, 1100, 150, 50, 0},   // touched a little, below the threshold
        {1050, 1100, 150, 100, 0},
        {1100, 1100, 150, 150, 1},   // exactly at the threshold counts as above
        {900, 1100, 150, -50, 0},    // raw below the baseline gives a negative signal
        {0, 0xFFFF, 0, -0xFFFF, 0},  // extremes of the 16-bit words
    };
    for (const Case& c : cases) {
        conn.SetWord(0x00, c.raw);
        conn.SetWord(0x2A, c.threshold);
        chip.reference[0] = c.reference;
        int32_t signal[kMaxPorts], raw[kMaxPorts], threshold[kMaxPorts], ref[kMaxPorts];
        ASSERT_EQ(chip.ReadScan(signal, raw, threshold, ref), 1);
        EXPECT_EQ(raw[0], c.raw);
        EXPECT_EQ(threshold[0], c.threshold);
        EXPECT_EQ(ref[0], c.reference);
        EXPECT_EQ(signal[0], c.signal) << c.raw;
        EXPECT_EQ(chip.IsAboveThreshold(0, signal[0]), c.above) << c.raw;
    }
}

TEST_F(ChipRules, ScanReadsTwoBlocksOfWordsAndLeavesOutputsOnFailure) {
    for (int p = 0; p < kMaxPorts; ++p) {
        conn.SetWord(0x00 + 2 * p, 1000 + p);
        conn.SetWord(0x2A + 2 * p, 1100 + 2 * p);
    }
    int32_t signal[kMaxPorts];
    ASSERT_EQ(chip.ReadScan(signal), 1);
    EXPECT_EQ(conn.calls, (Calls{"r 000 42", "r 02A 42"}));
    EXPECT_EQ(signal[20], 1020 - 1140);

    int32_t raw[kMaxPorts];
    std::fill(std::begin(raw), std::end(raw), -7);
    conn.failReadsFrom = 2;
    EXPECT_EQ(chip.ReadRawCounts(raw), 0);
    EXPECT_EQ(raw[0], -7);
}

// The scan tick's reads together give what ReadScan and ReadButtonStatus give one after the
// other: the same reads in the same order, the same outputs and results, whichever read fails
// (a failed raw read keeps the thresholds from being read, not the status).
TEST(ChipScanTick, ReadScanAndStatusIsReadScanThenReadButtonStatus) {
    struct Arrays {
        int32_t signal[kMaxPorts], raw[kMaxPorts], threshold[kMaxPorts], ref[kMaxPorts],
            status[kMaxPorts];
        Arrays() {
            for (int32_t* a : {signal, raw, threshold, ref, status}) {
                std::fill(a, a + kMaxPorts, -7);
            }
        }
        bool operator==(const Arrays& o) const {
            return std::equal(signal, signal + kMaxPorts, o.signal) &&
                   std::equal(raw, raw + kMaxPorts, o.raw) &&
                   std::equal(threshold, threshold + kMaxPorts, o.threshold) &&
                   std::equal(ref, ref + kMaxPorts, o.ref) &&
                   std::equal(status, status + kMaxPorts, o.status);
        }
    };
    for (const uint16_t id : {PV9142, uint16_t{0x9350}}) {
        // -1: none; 0 .. 2: every read from that one; 10 .. 12: that read alone.
        for (const int failFrom : {-1, 0, 1, 2, 10, 11, 12}) {
            RecordingConn conns[2];
            Arrays out[2];
            int results[2][2] = {};
            for (int together = 0; together < 2; ++together) {
                RecordingConn& conn = conns[together];
                for (int p = 0; p < kMaxPorts; ++p) {
                    conn.SetWord(0x00 + 2 * p, 1000 + p);
                    conn.SetWord(0x2A + 2 * p, 1100 + 2 * p);
                }
                conn.regs[0xA1] = 0x05;
                conn.regs[0xA3] = 0x10;
                conn.failReadsFrom = failFrom < 10 ? failFrom : -1;
                conn.failReadAt = failFrom >= 10 ? failFrom - 10 : -1;
                ChipDevice chip;
                chip.conn = &conn;
                chip.chipId = id;
                chip.portCount = kMaxPorts;
                chip.reference[3] = 40;
                Arrays& a = out[together];
                if (together) {
                    results[1][0] = chip.ReadScanAndStatus(a.signal, a.raw, a.threshold, a.ref,
                                                           a.status, &results[1][1]);
                } else {
                    results[0][0] = chip.ReadScan(a.signal, a.raw, a.threshold, a.ref);
                    results[0][1] = chip.ReadButtonStatus(a.status);
                }
                chip.conn = nullptr;
            }
            EXPECT_EQ(conns[1].calls, conns[0].calls) << id << " " << failFrom;
            EXPECT_TRUE(out[1] == out[0]) << id << " " << failFrom;
            EXPECT_EQ(results[1][0], results[0][0]) << id << " " << failFrom;
            EXPECT_EQ(results[1][1], results[0][1]) << id << " " << failFrom;
        }
    }
}

TEST_F(ChipRules, PortEnabledTestsOneBitOfTheCachedMask) {
    conn.regs[0x9D] = 0xFF;
    conn.regs[0x9E] = 0x02;  // port 9
    conn.regs[0x9F] = 0x10;  // port 20
    ASSERT_EQ(chip.ReadScanEnableMask(), 1);
    EXPECT_EQ(conn.calls, (Calls{"r 09D 3"}));
    EXPECT_EQ(chip.IsPortEnabled(9, 0), 2);
    EXPECT_EQ(chip.IsPortEnabled(8, 0), 0);
    EXPECT_EQ(chip.IsPortEnabled(20, 0), 0x10);

    conn.regs[0x9E] = 0x00;
    EXPECT_EQ(chip.IsPortEnabled(9, 0), 2);  // cached
    EXPECT_EQ(chip.IsPortEnabled(9, 1), 0);  // refreshed: one byte
    EXPECT_EQ(conn.calls.back(), "r 09E 1");
    conn.failReadsFrom = 0;
    EXPECT_EQ(chip.IsPortEnabled(0, 1), 0);  // a failed refresh reads as disabled
}

TEST_F(ChipRules, ButtonStatusIsOneBitPerPortLowByteFirst) {
    conn.regs[0xA1] = 0x01;
    conn.regs[0xA2] = 0x80;
    conn.regs[0xA3] = 0x10;
    int32_t status[kMaxPorts];
    ASSERT_EQ(chip.ReadButtonStatus(status), 1);
    for (int p = 0; p < kMaxPorts; ++p) {
        EXPECT_EQ(status[p], p == 0 || p == 15 || p == 20 ? 1 : 0) << p;
    }
    chip.chipId = 0x9350;
    EXPECT_EQ(chip.ReadButtonStatus(status), 0);
}

TEST_F(ChipRules, CaptureReferenceTakesTheDeltasOrClears) {
    for (int p = 0; p < kMaxPorts; ++p) {
        conn.SetWord(0x54 + 2 * p, 100 + p);
    }
    ASSERT_EQ(chip.CaptureReference(), 1);
    EXPECT_EQ(chip.reference[0], 100);
    EXPECT_EQ(chip.reference[20], 120);

    conn.failReadsFrom = 1;
    EXPECT_EQ(chip.CaptureReference(), 0);
    EXPECT_EQ(chip.reference[20], 0);
}

TEST_F(ChipRules, RebaselinePulsesTheScanBit) {
    conn.regs[0xA0] = 0x0C;
    ASSERT_EQ(chip.Rebaseline(), 1);
    EXPECT_EQ(conn.calls, (Calls{"r 0A0 1", "w 0A0 1 =0C", "w 0A0 1 =0D"}));

    conn.calls.clear();
    conn.regs[0xA0] = 0x0D;
    ASSERT_EQ(chip.Rebaseline(), 1);
    EXPECT_EQ(conn.calls, (Calls{"r 0A0 1", "w 0A0 1 =0C", "w 0A0 1 =0D"}));
}

TEST(ChipDevice, OtherFamilyFailsWithoutMessageOrConnection) {
    ChipDevice chip;
    EXPECT_EQ(chip.Open(0x915, 0x2C), 0);
    EXPECT_EQ(chip.family, 0x915u);
    EXPECT_EQ(chip.IsOpen(), 0);
    EXPECT_STREQ(GetErrorText(), "");
}

TEST(ChipDevice, ClosedChipFailsRegisterAccess) {
    ChipDevice chip;
    uint8_t byte = 0;
    EXPECT_EQ(chip.ReadRegisters(0xA0, &byte, 1), 0);
    EXPECT_EQ(chip.WriteRegister(0xA0, 1), 0);
    chip.Close();  // safe when closed
}

TEST(ChipDevice, ClosedChipSaysWhyItFails) {
    ChipDevice chip;
    ClearErrorText();
    uint8_t byte = 0;
    EXPECT_EQ(chip.ReadRegisters(0xA0, &byte, 1), 0);
    EXPECT_STREQ(GetErrorText(), "No connection to the chip.\n");
    EXPECT_EQ(chip.WriteRegisters(0xA0, &byte, 1), 0);
    EXPECT_STREQ(GetErrorText(), "No connection to the chip.\n");
    int32_t raw[kMaxPorts] = {};
    EXPECT_EQ(chip.ReadRawCounts(raw), 0);
    EXPECT_STRNE(GetErrorText(), "");
}

}  // namespace
