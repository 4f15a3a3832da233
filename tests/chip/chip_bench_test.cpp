// The chip object on the simulated bench, through the real adapter binding and transport.

#include <gtest/gtest.h>

#include <string>

#include "chip/chip_device.h"
#include "link/error_text.h"
#include "link/link_clock.h"
#include "sim/pvsim.h"
#include "tests/link/sim_backend.h"

namespace {

using linktest::kBackend;

// A tick that jumps a second on every reading, so a time-out comes without waiting for it.
uint32_t kindTicks = 0;
uint32_t FastTickForKinds() {
    return kindTicks += 1000;
}

constexpr uint8_t kChipA = 0x2C;  // PV9142 on the default bench
constexpr uint8_t kChipB = 0x2E;  // PV9146

class ChipOnBench : public ::testing::Test {
protected:
    void SetUp() override {
        linktest::UseSimulatedLibrary();
        pvsim_reply_timing(0);
        pvsim_reset();
        pvsim_freeze_time(1);
        pvsim_seed(7);
        GetErrorText();
    }

    void TearDown() override { linktest::ForgetSimulatedLibrary(); }

    void ExpectNoViolation() {
        for (int i = 0; i < pvsim_violation_count(); ++i) {
            ADD_FAILURE() << pvsim_violation(i);
        }
    }

    uint8_t ChipRegister(uint8_t slave, int reg) {
        uint8_t value = 0;
        EXPECT_EQ(pvsim_chip_read(slave, reg, &value, 1), 1);
        return value;
    }

    int ChipWord(uint8_t slave, int reg) {
        return ChipRegister(slave, reg) | ChipRegister(slave, reg + 1) << 8;
    }
};

// One byte of no command in front of (or behind) the replies of any exchange of a chip's open:
// that open may fail, but what it leaves belongs to its handle. The next open, of the other
// chip (the second window at start-up) or of the same one again (a reconnect), starts clean.
TEST_F(ChipOnBench, AStrayByteInAnOpenSpoilsNoLaterOpen) {
    pvsim_clear_records();
    {
        ChipDevice healthy;
        ASSERT_EQ(healthy.Open(FAMILY_PV914X, kChipA), 1) << GetErrorText();
    }
    const long writes = pvsim_calls(kBackend.writeCall);
    ASSERT_GT(writes, 5);
    for (const char* fault : {"stray_reply", "stray_reply_behind"}) {
        for (long at = 1; at <= writes; ++at) {
            SCOPED_TRACE(std::string(fault) + " at write " + std::to_string(at));
            pvsim_reset();
            pvsim_freeze_time(1);
            ASSERT_EQ(pvsim_set_fault(fault, at), 1);
            ChipDevice upset;
            upset.Open(FAMILY_PV914X, kChipA);
            GetErrorText();
            ASSERT_EQ(pvsim_set_fault(fault, 0), 1);
            ChipDevice other;
            EXPECT_EQ(other.Open(FAMILY_PV914X, kChipB), 1) << GetErrorText();
            other.Close();
            upset.Close();
            ChipDevice again;
            EXPECT_EQ(again.Open(FAMILY_PV914X, kChipA), 1) << GetErrorText();
        }
    }
}

// A write cut at any byte may leave the chip inside its transaction, holding SDA for an
// acknowledge; the window then closes (the adapter with it). The next open of the adapter
// frees the bus first: the other chip opens, and the first takes no address byte as data.
TEST_F(ChipOnBench, AnOpenFreesABusACutWriteLeftHeld) {
    ASSERT_EQ(pvsim_set_fault("write_cut_any", 1), 1);
    const uint8_t asked = 0x5A;
    int length = 0;
    for (int limit = 1; length == 0 || limit < length; ++limit) {
        SCOPED_TRACE("cut after " + std::to_string(limit));
        ChipDevice a;
        ASSERT_EQ(a.Open(FAMILY_PV914X, kChipA), 1) << GetErrorText();
        const uint8_t old = ChipRegister(kChipA, 0xA0);
        uint8_t imageA[512];
        uint8_t imageB[512];
        ASSERT_EQ(pvsim_chip_read(kChipA, 0, imageA, 512), 1);
        ASSERT_EQ(pvsim_chip_read(kChipB, 0, imageB, 512), 1);
        if (length == 0) {
            pvsim_clear_records();
            ASSERT_EQ(a.WriteRegisters(0xA0, &asked, 1), 1) << GetErrorText();
            length = static_cast<int>(pvsim_bytes_written());
            ASSERT_EQ(pvsim_chip_write(kChipA, 0xA0, &old, 1), 1);
        }
        ASSERT_EQ(pvsim_set_fault("write_limit", limit), 1);
        EXPECT_EQ(a.WriteRegisters(0xA0, &asked, 1), 0);
        GetErrorText();
        ASSERT_EQ(pvsim_set_fault("write_limit", 0), 1);
        a.Close();

        ChipDevice b;
        EXPECT_EQ(b.Open(FAMILY_PV914X, kChipB), 1) << GetErrorText();
        b.Close();
        for (int r = 0; r < 512; ++r) {
            const uint8_t nowA = ChipRegister(kChipA, r);
            if (r == 0xA0) {
                EXPECT_TRUE(nowA == old || nowA == asked) << std::hex << int{nowA};
            } else {
                EXPECT_EQ(nowA, imageA[r]) << std::hex << "0x2C register 0x" << r;
            }
            if (r != 0xA0) {
                EXPECT_EQ(ChipRegister(kChipB, r), imageB[r])
                    << std::hex << "0x2E register 0x" << r;
            }
        }
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(ChipOnBench, OpenIdentifiesBothChipsAndSwitchesSleepOff) {
    ASSERT_NE(ChipRegister(kChipA, 0xA0) & 0x08, 0) << "the chip powers up in low-power mode";
    ChipDevice a;
    ChipDevice b;
    ASSERT_EQ(a.Open(FAMILY_PV914X, kChipA), 1) << GetErrorText();
    EXPECT_STREQ(a.GetErrorText(), "");
    ASSERT_EQ(b.Open(FAMILY_PV914X, kChipB), 1) << GetErrorText();
    EXPECT_EQ(a.chipId, PV9142);
    EXPECT_EQ(b.chipId, PV9146);
    EXPECT_EQ(a.portCount, 21);
    EXPECT_EQ(a.SlaveAddress(), kChipA);
    EXPECT_EQ(ChipRegister(kChipA, 0xA0) & 0x08, 0);
    EXPECT_EQ(ChipRegister(kChipB, 0xA0) & 0x08, 0);
    a.Close();
    EXPECT_EQ(a.family, 0u);
    EXPECT_EQ(a.chipId, PV9142) << "the ID outlives the connection";
    ExpectNoViolation();
}

TEST_F(ChipOnBench, OpenReportsEachFailingStep) {
    const std::string nack = "No ACK!\n";
    struct Case {
        const char* what;
        void (*arrange)();
        std::string text;
        LinkFailure kind;
    };
    const Case cases[] = {
        {"no adapter", [] { pvsim_configure(""); }, "ERROR: No USB to SPI/I2C device(s) found\n",
         LinkFailure::NoAdapter},
        {"set-up refused", [] { pvsim_set_fault("bitmode_fail", 2); },
         "ERROR: FT_SetBitMode() failed.\n", LinkFailure::Refused},
        {"nobody at the address", [] { pvsim_chip_fault(kChipA, "nack_address", 1); },
         nack + "SetAdr() failed !\n"
                "Switch to h/w mode failed, check bus connection, I2C addr.\n",
         LinkFailure::NoAcknowledge},
        {"chip of another family",
         [] {
             const uint8_t id = 0x93;
             pvsim_chip_write(kChipA, 0xFD, &id, 1);
         },
         "Bad chip ID. 0x9342 read, but 0x914X expected.\n", LinkFailure::WrongChip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pvsim_reset();
        c.arrange();
        ChipDevice chip;
        EXPECT_EQ(chip.Open(FAMILY_PV914X, kChipA), 0);
        EXPECT_EQ(chip.IsOpen(), 0);
        EXPECT_EQ(chip.GetErrorText(), c.text);
        EXPECT_EQ(chip.GetErrorKind(), c.kind);
        EXPECT_EQ(pvsim_calls(kBackend.openCall), pvsim_calls(kBackend.closeCall))
            << "the adapter is released";
    }
}

// Every failure of an access on an open chip carries the kind of what went wrong first, whatever
// the outer layers add to its text; a closed chip's as well.
TEST_F(ChipOnBench, AnAccessFailureCarriesItsKind) {
    struct Case {
        const char* what;
        void (*arrange)();
        LinkFailure kind;
    };
    const Case cases[] = {
        {"write refused", [] { pvsim_set_fault("write_status", 4); }, LinkFailure::AdapterGone},
        {"stream taken short",
         [] {
             pvsim_set_fault("write_limit", 100);
             pvsim_set_fault("write_cut_any", 1);
         },
         LinkFailure::OutOfStep},
        {"replies lost", [] { pvsim_set_fault("no_reply", 1); }, LinkFailure::TimeOut},
        {"a byte of no command", [] { pvsim_set_fault("stray_reply", 1); }, LinkFailure::OutOfStep},
        {"chip gone quiet", [] { pvsim_chip_fault(kChipA, "nack_address", 1); },
         LinkFailure::NoAcknowledge},
    };
    LinkClock::SetTickSource(FastTickForKinds);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pvsim_reset();
        ChipDevice chip;
        ASSERT_EQ(chip.Open(FAMILY_PV914X, kChipA), 1) << GetErrorText();
        c.arrange();
        uint8_t got[4] = {};
        EXPECT_EQ(chip.ReadRegisters(0x100, got, 4), 0);
        const std::string text = chip.GetErrorText();
        // Where a write the adapter takes only part of fails whole, it is one that failed.
        const bool failsWhole = c.kind == LinkFailure::OutOfStep &&
                                std::string(c.what) == "stream taken short" &&
                                kBackend.shortWriteFails;
        EXPECT_EQ(chip.GetErrorKind(), failsWhole ? LinkFailure::AdapterGone : c.kind) << text;
        EXPECT_TRUE(chip.GetErrorIsDevice());
        chip.Close();
        EXPECT_EQ(chip.ReadRegisters(0x100, got, 4), 0);
        EXPECT_STREQ(chip.GetErrorText(), "No connection to the chip.\n");
        EXPECT_EQ(chip.GetErrorKind(), LinkFailure::NotConnected);
    }
    LinkClock::SetTickSource(nullptr);
}

// A tick that jumps a second on every reading, so a time-out comes without waiting for it.
uint32_t fastTicks = 0;
uint32_t FastTick() {
    return fastTicks += 1000;
}

// Unplugs the adapter after each of the last writes a healthy open makes, so every step of the
// open fails once: the exchange whose replies are lost times out, a later write fails.
TEST_F(ChipOnBench, OpenFailingAtEachAccessLeavesItsText) {
    ChipDevice healthy;
    ASSERT_EQ(healthy.Open(FAMILY_PV914X, kChipA), 1);
    healthy.Close();
    const long writes = pvsim_calls(kBackend.writeCall);

    // The adapter went between a write and its replies: the wait ends at the failing look.
    const std::string timeout = "ReadExact() timeout!\nFT_GetQueueStatus() failed -- (4)\n";
    const std::string writeFailed = "FT_Write() failed -- (4), bytes-written 0\n";
    const std::string modeSwitch =
        "SetAdr() failed !\nSwitch to h/w mode failed, check bus connection, I2C addr.\n";
    const std::string sleep = "Fail to disable sleep mode.\n";
    struct Case {
        long lastWorkingWrite;
        std::string text;
    };
    const Case cases[] = {
        {writes, timeout + "Failed to WriteRegs(0x00A0) for 1 byte(s) length\n" + sleep},
        {writes - 1, timeout + "Failed to ReadRegs(0x00A0) for 1 byte(s) length\n" + sleep},
        {writes - 2, timeout + "Failed to ReadRegs(0x00FE) for 1 byte(s) length\n"},
        {writes - 3, timeout + "Failed to ReadRegs(0x00FD) for 1 byte(s) length\n"},
        {writes - 5, writeFailed},  // the 200 kHz clock set after the connection opened
        // gone at the mode switch's address access, or at its 20 kHz clock before it: every
        // send of the switch is made and fails, the 200 kHz clock after it too
        {5, writeFailed + modeSwitch + writeFailed},
        {4, writeFailed + writeFailed + modeSwitch + writeFailed},
    };
    LinkClock::SetTickSource(FastTick);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastWorkingWrite);
        pvsim_reset();
        pvsim_set_fault("unplug_after", c.lastWorkingWrite);
        ChipDevice chip;
        EXPECT_EQ(chip.Open(FAMILY_PV914X, kChipA), 0);
        EXPECT_EQ(chip.IsOpen(), 0);
        EXPECT_EQ(GetErrorText(), c.text);
    }
    LinkClock::SetTickSource(nullptr);
}

// An adapter that answers nothing costs one reply bound, not two: the resync after a wait that
// received nothing waits only briefly for its echo, and the open fails with the texts of the
// mode switch within about the one bound.
TEST_F(ChipOnBench, AnAdapterThatNeverAnswersCostsOneBound) {
    ASSERT_EQ(pvsim_set_fault("no_reply", 1), 1);
    kindTicks = 0;
    LinkClock::SetTickSource([] { return kindTicks += 50; });
    ChipDevice chip;
    EXPECT_EQ(chip.Open(FAMILY_PV914X, kChipA), 0);
    LinkClock::SetTickSource(nullptr);
    EXPECT_EQ(GetErrorText(), std::string("ReadExact() timeout!\nSetAdr() failed !\n"
                                          "Switch to h/w mode failed, check bus connection, I2C "
                                          "addr.\n"));
    EXPECT_GE(kindTicks, 5000u);
    EXPECT_LT(kindTicks, 5500u) << "a second wait of the whole bound";
}

TEST_F(ChipOnBench, PairRuleMakesTheChipTakeALowByte) {
    ChipDevice chip;
    ASSERT_EQ(chip.Open(FAMILY_PV914X, kChipA), 1);
    const int before = ChipWord(kChipA, 0x54);
    const uint8_t low = static_cast<uint8_t>((before & 0xFF) ^ 0x5A);
    ASSERT_EQ(chip.WriteRegister(0x54, low), 1);
    EXPECT_EQ(ChipWord(kChipA, 0x54), (before & 0xFF00) | low);
    ExpectNoViolation();
}

TEST_F(ChipOnBench, ScanSampleAgreesWithTheChip) {
    ChipDevice chip;
    ASSERT_EQ(chip.Open(FAMILY_PV914X, kChipA), 1);
    ASSERT_EQ(chip.ReadScanEnableMask(), 1);
    ASSERT_EQ(chip.CaptureReference(), 1);
    pvsim_advance_ms(200);

    pvsim_clear_records();
    int32_t signal[kMaxPorts], raw[kMaxPorts], threshold[kMaxPorts], reference[kMaxPorts];
    int32_t status[kMaxPorts];
    ASSERT_EQ(chip.ReadScan(signal, raw, threshold, reference), 1);
    ASSERT_EQ(chip.ReadButtonStatus(status), 1);
    EXPECT_EQ(pvsim_calls(kBackend.writeCall), 3);
    EXPECT_EQ(pvsim_calls(kBackend.readCall), 3);

    const int buttons = ChipRegister(kChipA, 0xA1) | ChipRegister(kChipA, 0xA2) << 8 |
                        ChipRegister(kChipA, 0xA3) << 16;
    int enabled = 0;
    for (int p = 0; p < chip.portCount; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(raw[p], ChipWord(kChipA, 0x00 + 2 * p));
        EXPECT_EQ(threshold[p], ChipWord(kChipA, 0x2A + 2 * p));
        EXPECT_EQ(reference[p], ChipWord(kChipA, 0x54 + 2 * p));
        EXPECT_EQ(signal[p], reference[p] + raw[p] - threshold[p]);
        EXPECT_EQ(status[p], buttons >> p & 1);
        enabled += chip.IsPortEnabled(p, 0) != 0;
    }
    EXPECT_GT(enabled, 0);
    ExpectNoViolation();
}

TEST_F(ChipOnBench, TouchedPortCrossesItsThreshold) {
    // No simulated touches: only the port touched here is pressed.
    ASSERT_EQ(pvsim_configure("[Adapter0]\n"
                              "description = FT2232H MiniModule A\n"
                              "type = 6\n"
                              "[Chip0]\n"
                              "address = 0x2C\n"
                              "model = 9142\n"
                              "touches = 0\n"),
              1);
    ChipDevice chip;
    ASSERT_EQ(chip.Open(FAMILY_PV914X, kChipA), 1);
    ASSERT_EQ(chip.ReadScanEnableMask(), 1);
    int touched = -1;
    int quiet = -1;
    for (int p = 0; p < chip.portCount; ++p) {
        if (chip.IsPortEnabled(p, 0)) {
            (touched < 0 ? touched : quiet) = p;
        }
    }
    ASSERT_GE(quiet, 0) << "two enabled ports on the default bench";
    ASSERT_EQ(chip.CaptureReference(), 1);
    ASSERT_EQ(pvsim_touch(kChipA, touched, 3 * chip.reference[touched] + 100), 1);
    pvsim_advance_ms(1000);

    int32_t signal[kMaxPorts];
    int32_t status[kMaxPorts];
    ASSERT_EQ(chip.ReadScan(signal), 1);
    ASSERT_EQ(chip.ReadButtonStatus(status), 1);
    EXPECT_EQ(chip.IsAboveThreshold(touched, signal[touched]), 1);
    EXPECT_EQ(status[touched], 1);
    EXPECT_EQ(chip.IsAboveThreshold(quiet, signal[quiet]), 0);
    EXPECT_EQ(status[quiet], 0);
}

}  // namespace
