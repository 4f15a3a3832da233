#ifndef PVSIM_SCAN_MODEL_H
#define PVSIM_SCAN_MODEL_H

#include <cstdint>

#include "sim/chip_registers.h"

// The chip's touch scanning, run lazily: advance() performs the 10 ms scan cycles that fell
// due since the last call and leaves raw counts, thresholds and button status in the
// registers. Noise, drift and simulated touches are functions of the random start value, the
// chip, the port and the cycle number, so the same start value and the same simulated times
// give the same data whatever the pattern of reads. Per port the calculator keeps a baseline
// that follows slow drift while the port is not touched.
class ScanModel {
public:
    static constexpr double CycleMs = 10.0;
    static constexpr long MaxCatchUpCycles = 6000;  // longer gaps are shortened to 60 s

    void configure(std::uint8_t chipAddress, bool touches, double noiseCounts);
    void setRandomStart(std::uint32_t value) { randomStart_ = value; }

    // Power-up values of the scan registers (deltas); the calculator starts afresh.
    void powerUp(std::uint8_t* regs);
    void advance(double nowMs, std::uint8_t* regs);
    // ScanControl was written: bit 0 going low stops and resets the calculator, going high
    // makes it learn the baselines again.
    void control(std::uint8_t oldValue, std::uint8_t newValue, std::uint8_t* regs);
    // Holds a port touched with this strength in counts; 0 gives it back to the simulation.
    void touch(int port, int counts) { override_[port] = counts; }

    int restLevel(int port) const;
    int defaultDelta(int port) const;

private:
    void cycle(long index, std::uint8_t* regs);
    double drift(int port, double tMs) const;
    double simulatedTouch(int port, double tMs, int delta) const;
    double noise(int port, long index) const;
    std::uint64_t hash(std::uint64_t a, std::uint64_t b, std::uint64_t c) const;

    std::uint8_t chip_ = 0;
    bool touches_ = true;
    double noise_ = 4.0;
    std::uint32_t randomStart_ = 1;
    long nextCycle_ = 0;
    double baseline_[chipreg::Ports] = {};
    bool learnt_[chipreg::Ports] = {};
    int override_[chipreg::Ports] = {};
};

#endif
