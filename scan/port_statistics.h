#pragma once

#include <cstdint>

#include "chip/chip_device.h"

// What one scan tick changes in a ticked port's row, besides the "cnt" and "snr" texts.
struct PortTick {
    // The new text colour of "snr", or -1 to leave it.
    int snrColor = -1;
    // "max" has a new value; with maxTurnsRed its text turns red as well.
    bool maxChanged = false;
    bool maxTurnsRed = false;
    // "min" has a new value.
    bool minChanged = false;
};

// The running maximum and minimum SNR of every port since the last reset, and the tick rule
// that colours the row: "snr" is red exactly while the port is above threshold; "max" turns red
// in the tick in which the port first comes above threshold with a new maximum and stays red
// until the reset. The minimum only tracks values of 0 and more, the maximum starts at 0, so a
// port that stays negative changes neither.
class PortStatistics {
public:
    static constexpr int32_t kMinStart = 2147483647;

    PortStatistics() { Reset(); }
    void Reset();

    // over: the port is above threshold now; snrWasRed: "snr" is shown red.
    PortTick Update(int port, int32_t snr, bool over, bool snrWasRed);

    int32_t Max(int port) const { return max_[port]; }
    int32_t Min(int port) const { return min_[port]; }

private:
    int32_t min_[kMaxPorts];
    int32_t max_[kMaxPorts];
};
