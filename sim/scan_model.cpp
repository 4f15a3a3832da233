/*
 * Produces the touch data a chip would measure, one scan cycle at a time. Each raw count is the
 * sum of a port's rest level, slow drift, a touch and noise, and the cycle compares it with a
 * learnt baseline plus the port's delta to set the button bits. The random parts are drawn by
 * hashing the port with a cycle or slot number instead of stepping a generator, so they don't
 * depend on how often advance is called. The baselines do carry over from cycle to cycle, so
 * cycles must run in order.
 */
#include "sim/scan_model.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
constexpr double TouchSlotMs = 5000;  // at most one touch per port in each slot

// This is the SplitMix64 step: each input bit affects the whole result, so neighbouring ports and
// cycles get unrelated values.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Words are stored low byte first, and word() reads them back the same way.
void putWord(std::uint8_t* regs, int at, int value) {
    regs[at] = static_cast<std::uint8_t>(value & 0xFF);
    regs[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

int word(const std::uint8_t* regs, int at) {
    return regs[at] | (regs[at + 1] << 8);
}
}  // namespace

void ScanModel::configure(std::uint8_t chipAddress, bool touches, double noiseCounts) {
    chip_ = chipAddress;
    touches_ = touches;
    noise_ = noiseCounts;
}

// Every input is mixed in, the last one too: a value merely XORed onto the result would change
// only its low bits, and the noise drawn from all 64 of them would hardly move from cycle to
// cycle.
std::uint64_t ScanModel::hash(std::uint64_t a, std::uint64_t b, std::uint64_t c) const {
    return mix(mix(mix(mix((static_cast<std::uint64_t>(randomStart_) << 8) ^ chip_) ^ a) ^ b) ^ c);
}

// Rest level and default delta depend only on the chip and the port, so a board looks the
// same from run to run.
int ScanModel::restLevel(int port) const {
    // The remainder lies in 0 to 700, so rest levels run from 800 to 1500 counts.
    return 800 + static_cast<int>(mix(mix(chip_ * 131u + port) ^ 0x1E7E1) % 701);
}

int ScanModel::defaultDelta(int port) const {
    return 100 + static_cast<int>(mix(mix(chip_ * 131u + port) ^ 0xDE17A) % 101);
}

void ScanModel::powerUp(std::uint8_t* regs) {
    for (int p = 0; p < chipreg::Ports; ++p) {
        putWord(regs, chipreg::Delta + 2 * p, defaultDelta(p));
        putWord(regs, chipreg::ScanResult + 2 * p, 0);
        putWord(regs, chipreg::HighThreshold + 2 * p, 0);
        learnt_[p] = false;
        baseline_[p] = 0;
        override_[p] = 0;
    }
    regs[chipreg::ButtonStatus] = regs[chipreg::ButtonStatus + 1] =
        regs[chipreg::ButtonStatus + 2] = 0;
    nextCycle_ = 0;
}

void ScanModel::advance(double nowMs, std::uint8_t* regs) {
    // At 95 ms a fresh model runs cycles 0 to 9. After a long gap only the newest 6000 run: if
    // cycle 10000 is due, the loop starts at 4001 and the older ones are skipped for good.
    const long last = static_cast<long>(std::floor(nowMs / CycleMs));
    if (last < nextCycle_) {
        return;
    }
    nextCycle_ = std::max(nextCycle_, last - MaxCatchUpCycles + 1);
    for (; nextCycle_ <= last; ++nextCycle_) {
        cycle(nextCycle_, regs);
    }
}

void ScanModel::control(std::uint8_t oldValue, std::uint8_t newValue, std::uint8_t* regs) {
    const bool wasOn = (oldValue & chipreg::ScanOn) != 0;
    const bool isOn = (newValue & chipreg::ScanOn) != 0;
    // Only a change of the scan bit matters; rewriting the register with the same bit keeps the
    // learnt baselines.
    if (wasOn == isOn) {
        return;
    }
    for (bool& learnt : learnt_) {
        learnt = false;
    }
    // cycle() returns early while scanning is off, so buttons still shown as pressed would stay
    // set if they were not cleared here.
    if (!isOn) {
        regs[chipreg::ButtonStatus] = regs[chipreg::ButtonStatus + 1] =
            regs[chipreg::ButtonStatus + 2] = 0;
    }
}

double ScanModel::drift(int port, double tMs) const {
    const std::uint64_t h = hash(port, 0xD81F7, 0);
    // Amplitude is 15 to 40 counts and the period 40 to 120 seconds, fixed per port for a given
    // start value.
    const double amplitude = 15 + static_cast<double>(h % 26);
    const double periodMs = 40000 + static_cast<double>((h >> 8) % 80000);
    const double phase = static_cast<double>((h >> 32) % 6283) / 1000.0;
    return amplitude * std::sin(2 * Pi * tMs / periodMs + phase);
}

// A press rises and falls along half a cosine over a few hundred milliseconds.
double ScanModel::simulatedTouch(int port, double tMs, int delta) const {
    const auto slot = static_cast<std::uint64_t>(tMs / TouchSlotMs);
    const std::uint64_t h = hash(port, 0x70C4, slot);
    // About 22 slots in 100 hold a press. The latest start (1499 ms) plus the longest rise, hold
    // and fall (399, 1499 and 399) ends at 3796 ms, inside the 5000 ms slot, so the previous slot
    // need not be looked at.
    if (h % 100 >= 22) {
        return 0;
    }
    const double start =
        static_cast<double>(slot) * TouchSlotMs + static_cast<double>((h >> 8) % 1500);
    const double rise = 150 + static_cast<double>((h >> 20) % 250);
    const double hold = 200 + static_cast<double>((h >> 30) % 1300);
    const double fall = 150 + static_cast<double>((h >> 42) % 250);
    const double strength = delta * (1.4 + static_cast<double>((h >> 52) % 161) / 100.0);
    const double t = tMs - start;
    if (t < 0 || t >= rise + hold + fall) {
        return 0;
    }
    if (t < rise) {
        return strength * (1 - std::cos(Pi * t / rise)) / 2;
    }
    if (t < rise + hold) {
        return strength;
    }
    return strength * (1 + std::cos(Pi * (t - rise - hold) / fall)) / 2;
}

// Sum of four uniform values: near enough to a normal spread, the same on every platform.
double ScanModel::noise(int port, long index) const {
    const std::uint64_t h = hash(port, 0x4015E, static_cast<std::uint64_t>(index));
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        sum += static_cast<double>((h >> (16 * i)) & 0xFFFF) / 65535.0;
    }
    // The sum has mean 2 and standard deviation 0.57735 (the root of 4/12), so the result has a
    // standard deviation of noise_ counts.
    return (sum - 2.0) * noise_ / 0.57735;
}

void ScanModel::cycle(long index, std::uint8_t* regs) {
    if ((regs[chipreg::ScanControl] & chipreg::ScanOn) == 0) {
        return;
    }
    const double t = static_cast<double>(index) * CycleMs;
    std::uint32_t status = 0;
    for (int p = 0; p < chipreg::Ports; ++p) {
        // One enable bit per port: port 10 is bit 2 of the second enable register.
        const bool enabled = (regs[chipreg::ScanEnable + p / 8] >> (p % 8)) & 1;
        if (!enabled) {
            putWord(regs, chipreg::ScanResult + 2 * p, 0);
            putWord(regs, chipreg::HighThreshold + 2 * p, 0);
            learnt_[p] = false;
            continue;
        }
        const int delta = word(regs, chipreg::Delta + 2 * p);
        double touch = 0;
        if (override_[p] != 0) {
            touch = override_[p];
        } else if (touches_) {
            touch = simulatedTouch(p, t, delta);
        }
        const double level = restLevel(p) + drift(p, t) + touch + noise(p, index);
        const int raw = static_cast<int>(std::clamp(std::lround(level), 0L, 65535L));
        // The first cycle takes the raw count as the baseline, so a touch already present then is
        // learnt as the rest level.
        if (!learnt_[p]) {
            baseline_[p] = raw;
            // With a delta of 100, a reading 40 above the baseline pulls it up by 1.25, while one
            // 60 above leaves it alone. Readings below the baseline are followed too.
            learnt_[p] = true;
        } else if (raw - baseline_[p] < delta / 2.0) {
            baseline_[p] += (raw - baseline_[p]) / 32.0;  // follow drift, not touches
        }
        const int threshold = static_cast<int>(std::min(std::lround(baseline_[p]) + delta, 65535L));
        putWord(regs, chipreg::ScanResult + 2 * p, raw);
        putWord(regs, chipreg::HighThreshold + 2 * p, threshold);
        if (raw >= threshold) {
            status |= 1u << p;
        }
    }
    regs[chipreg::ButtonStatus] = static_cast<std::uint8_t>(status);
    regs[chipreg::ButtonStatus + 1] = static_cast<std::uint8_t>(status >> 8);
    regs[chipreg::ButtonStatus + 2] = static_cast<std::uint8_t>(status >> 16);
}
