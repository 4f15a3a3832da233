#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/sim/sim_adapter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int Ports = 21;

// One chip at 0x2C with touches off and no noise unless a test asks for them.
const char* const QuietBench =
    "[Adapter0]\ndescription = FT2232H MiniModule A\n"
    "[Chip0]\naddress = 0x2C\nscan_enable = 0x1FFFF7\ntouches = 0\nnoise = 0\n";

struct Sample {
    int raw[Ports];
    int threshold[Ports];
    std::uint32_t status;
    bool operator==(const Sample& o) const {
        return std::equal(raw, raw + Ports, o.raw) &&
               std::equal(threshold, threshold + Ports, o.threshold) && status == o.status;
    }
};

class ScanModelTest : public SimBenchTest {
protected:
    void bench(const char* config) {
        if (config) {
            ASSERT_EQ(1, pvsim_configure(config));
        }
        pvsim_freeze_time(1);
    }
    static int word(int reg) {
        std::uint8_t b[2] = {};
        EXPECT_EQ(1, pvsim_chip_read(0x2C, reg, b, 2));
        return b[0] | (b[1] << 8);
    }
    static int raw(int port) { return word(0x00 + 2 * port); }
    static int threshold(int port) { return word(0x2A + 2 * port); }
    static int delta(int port) { return word(0x54 + 2 * port); }
    static std::uint32_t status() {
        std::uint8_t b[3] = {};
        EXPECT_EQ(1, pvsim_chip_read(0x2C, 0xA1, b, 3));
        return b[0] | (b[1] << 8) | (static_cast<std::uint32_t>(b[2]) << 16);
    }
    static Sample sample() {
        Sample s{};
        for (int p = 0; p < Ports; ++p) {
            s.raw[p] = raw(p);
            s.threshold[p] = threshold(p);
        }
        s.status = status();
        return s;
    }
    static std::vector<Sample> run(unsigned randomStart, int steps, bool readEveryStep) {
        pvsim_reset();
        pvsim_freeze_time(1);
        pvsim_seed(randomStart);
        std::vector<Sample> out;
        for (int i = 0; i < steps; ++i) {
            pvsim_advance_ms(20);
            if (readEveryStep || i + 1 == steps) {
                out.push_back(sample());
            }
        }
        return out;
    }
    // Writes one register of 0x2C through the bus.
    void busWrite(std::uint16_t reg, std::vector<std::uint8_t> data) {
        adapter.writeRegs(0x2C, reg, data);
        adapter.exchange();
    }
};

TEST_F(ScanModelTest, DisabledPortsDoNotScan) {
    bench(nullptr);
    pvsim_advance_ms(100);
    // Default bench: ports 19 and 20 of the chip at 0x2C are not enabled.
    for (int p = 0; p < Ports; ++p) {
        if (p == 19 || p == 20) {
            EXPECT_EQ(0, raw(p)) << p;
            EXPECT_EQ(0, threshold(p)) << p;
        } else {
            EXPECT_GT(raw(p), 700) << p;
            EXPECT_GT(threshold(p), 700) << p;
        }
    }
    EXPECT_EQ(0u, status() & (3u << 19));
    // Enabling port 20 makes it scan from the next cycle.
    const std::uint8_t mask = 0x1F;
    ASSERT_EQ(1, pvsim_chip_write(0x2C, 0x9F, &mask, 1));
    pvsim_advance_ms(10);
    EXPECT_GT(raw(20), 700);
}

TEST_F(ScanModelTest, TouchAboveTheThresholdSetsButtonStatus) {
    bench(QuietBench);
    openBench();
    adapter.enterHardwareMode(0x2C);
    pvsim_advance_ms(200);
    const int port = 4;
    EXPECT_EQ(0u, status());
    EXPECT_NEAR(threshold(port), raw(port) + delta(port), 2);
    ASSERT_EQ(1, pvsim_touch(0x2C, port, delta(port) + 20));
    pvsim_advance_ms(20);
    // Button status read through the bus: the scan has caught up by the time the chip answers.
    adapter.readRegs(0x2C, 0x00A1, 3);
    const Bytes replies = adapter.exchange();
    ASSERT_EQ(7u + 4u, replies.size());
    EXPECT_EQ(1 << port, replies[8]);
    EXPECT_EQ(0, replies[9] | replies[10]);
    EXPECT_GE(raw(port), threshold(port));
    // A touch weaker than Delta does not reach the threshold.
    ASSERT_EQ(1, pvsim_touch(0x2C, port, delta(port) - 20));
    pvsim_advance_ms(20);
    EXPECT_EQ(0u, status());
    ASSERT_EQ(1, pvsim_touch(0x2C, port, 0));
    pvsim_advance_ms(20);
    EXPECT_EQ(0u, status());
    EXPECT_EQ(0, pvsim_touch(0x2C, Ports, 100));
}

TEST_F(ScanModelTest, DeltaWrittenAsAPairMovesTheThreshold) {
    bench(QuietBench);
    openBench();
    adapter.enterHardwareMode(0x2C);
    pvsim_advance_ms(100);
    const int baseline = threshold(0) - delta(0);
    busWrite(0x0054, {0x2C, 0x01});  // 300
    pvsim_advance_ms(10);
    EXPECT_EQ(300, delta(0));
    EXPECT_NEAR(baseline + 300, threshold(0), 2);
}

TEST_F(ScanModelTest, ClearingScanBitResetsAndSettingItRelearns) {
    bench(QuietBench);
    openBench();
    adapter.enterHardwareMode(0x2C);
    pvsim_advance_ms(200);
    const int port = 2;
    const int restRaw = raw(port);
    ASSERT_EQ(1, pvsim_touch(0x2C, port, 300));
    pvsim_advance_ms(50);
    EXPECT_EQ(1u << port, status());
    const int touchedRaw = raw(port);
    // Scan off: the status clears and the counts stand still.
    busWrite(0x00A0, {0x00});
    pvsim_advance_ms(500);
    EXPECT_EQ(0u, status());
    EXPECT_EQ(touchedRaw, raw(port));
    // Scan on again while touched: the touched level becomes the baseline.
    busWrite(0x00A0, {0x01});
    pvsim_advance_ms(20);
    EXPECT_EQ(0u, status());
    EXPECT_NEAR(raw(port) + delta(port), threshold(port), 2);
    // Released, the raw count falls below the learnt baseline.
    ASSERT_EQ(1, pvsim_touch(0x2C, port, 0));
    pvsim_advance_ms(20);
    EXPECT_NEAR(restRaw, raw(port), 3);
    EXPECT_LT(raw(port), threshold(port) - delta(port) - 250);
}

TEST_F(ScanModelTest, BaselineFollowsDriftWhileUntouched) {
    bench(QuietBench);
    int low = 1 << 20, high = 0;
    for (int second = 0; second < 120; ++second) {
        pvsim_advance_ms(1000);
        const int r = raw(7);
        const int baseline = threshold(7) - delta(7);
        EXPECT_NEAR(r, baseline, 3) << second;
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_GT(high - low, 10);  // the drift is there to follow
}

TEST_F(ScanModelTest, SimulatedTouchesRiseAndFallSmoothly) {
    bench(nullptr);
    pvsim_seed(7);
    int presses = 0, halfway = 0;
    std::uint32_t last = 0;
    for (int step = 0; step < 3000; ++step) {  // one simulated minute
        pvsim_advance_ms(20);
        const Sample s = sample();
        for (int p = 0; p < 19; ++p) {
            const int d = delta(p);
            const int signal = s.raw[p] - (s.threshold[p] - d);
            // A sample on the way up or down: neither at rest nor at full strength.
            if (signal > d / 3 && signal < (2 * d) / 3) {
                ++halfway;
            }
        }
        presses += __builtin_popcount(s.status & ~last);
        last = s.status;
    }
    EXPECT_GE(presses, 10);
    EXPECT_GE(halfway, 2 * presses);
}

TEST_F(ScanModelTest, SameRandomStartGivesTheSameData) {
    const std::vector<Sample> first = run(42, 100, true);
    EXPECT_EQ(first, run(42, 100, true));
    EXPECT_NE(first, run(43, 100, true));
    // However often it was read, the data at a given time is the same.
    EXPECT_EQ(first.back(), run(42, 100, false).back());
}

TEST_F(ScanModelTest, FrozenTimeHoldsTheData) {
    bench(nullptr);
    pvsim_advance_ms(500);
    const Sample before = sample();
    EXPECT_EQ(before, sample());
    pvsim_advance_ms(10);
    EXPECT_NE(before, sample());
}

// The configured noise is the spread of the raw count from one cycle to the next: its
// standard deviation, a sum of four uniform values that never leaves +-3.46 of it.
TEST_F(ScanModelTest, NoiseOfTheConfiguredSizeMovesEveryCycle) {
    for (int noise : {2, 10}) {
        bench((std::string("[Adapter0]\ndescription = FT2232H MiniModule A\n"
                           "[Chip0]\naddress = 0x2C\ntouches = 0\nnoise = ") +
               std::to_string(noise) + "\n")
                  .c_str());
        pvsim_advance_ms(100);
        const int port = 6;
        double sum = 0;
        double squares = 0;
        int changes = 0;
        int previous = raw(port);
        const int cycles = 400;
        for (int i = 0; i < cycles; ++i) {
            pvsim_advance_ms(10);
            const int r = raw(port);
            changes += r != previous ? 1 : 0;
            previous = r;
            sum += r;
            squares += static_cast<double>(r) * r;
        }
        const double mean = sum / cycles;
        const double spread = std::sqrt(squares / cycles - mean * mean);
        // Over 4 s the rest level drifts by up to 25 counts, which widens the spread a little.
        EXPECT_NEAR(spread, noise, 0.25 * noise + 3) << noise;
        EXPECT_GT(changes, cycles * 3 / 4) << noise;
    }
}

// A finger held from a file (PVSIM_FINGERS), as the demo puts one on a button from a terminal:
// read on the host's writes once it changes; a port left out is released.
TEST_F(ScanModelTest, FingersFileHoldsAndReleasesTouches) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("pvsim_fingers_" + std::to_string(::getpid()) + ".txt");
    const auto write = [&path](const char* text) { std::ofstream(path, std::ios::trunc) << text; };
    write("");
    ASSERT_EQ(0, ::setenv("PVSIM_FINGERS", path.c_str(), 1));
    bench(QuietBench);
    ::unsetenv("PVSIM_FINGERS");  // the bench read it when it was built
    openBench();
    adapter.enterHardwareMode(0x2C);
    pvsim_advance_ms(200);
    const int rest2 = raw(2);
    const int rest5 = raw(5);

    write("# port 2 pressed hard, port 5 lightly\n0x2C 2 300\n 0x2c 5 40 ; light\n0x99 1 5\nbad\n");
    pvsim_advance_ms(100);
    busWrite(0x009A, {0x00});  // any write makes the bench look at the file
    pvsim_advance_ms(20);
    EXPECT_NEAR(raw(2), rest2 + 300, 3);
    EXPECT_NEAR(raw(5), rest5 + 40, 3);

    write("0x2C 5 40\n");
    busWrite(0x009A, {0x00});
    pvsim_advance_ms(20);
    EXPECT_NEAR(raw(2), rest2 + 300, 3) << "looked at no sooner than 50 ms after the last time";
    pvsim_advance_ms(60);
    busWrite(0x009A, {0x00});
    pvsim_advance_ms(20);
    EXPECT_NEAR(raw(2), rest2, 3) << "released";
    EXPECT_NEAR(raw(5), rest5 + 40, 3);

    std::filesystem::remove(path);
    pvsim_advance_ms(60);
    busWrite(0x009A, {0x00});
    pvsim_advance_ms(20);
    EXPECT_NEAR(raw(5), rest5, 3) << "no file, no finger";
}

}  // namespace
