/*
 * Keeps each port's running SNR extremes and tells the caller which parts of the row a new value
 * changes.
 */
#include "scan/port_statistics.h"

#include "scan/scan_page_rules.h"

void PortStatistics::Reset() {
    for (int i = 0; i < kMaxPorts; ++i) {
        min_[i] = kMinStart;
        max_[i] = 0;
    }
}

PortTick PortStatistics::Update(int port, int32_t snr, bool over, bool snrWasRed) {
    PortTick tick;
    if (over && !snrWasRed) {
        tick.snrColor = kRedText;
    } else if (!over && snrWasRed) {
        tick.snrColor = kBlackText;
    }
    if (snr > max_[port]) {
        tick.maxTurnsRed = over && !snrWasRed;
        max_[port] = snr;
        tick.maxChanged = true;
    }
    // Both comparisons are strict, so repeating the current extreme reports no change; negative
    // values never reach the minimum.
    if (snr >= 0 && snr < min_[port]) {
        min_[port] = snr;
        tick.minChanged = true;
    }
    return tick;
}
