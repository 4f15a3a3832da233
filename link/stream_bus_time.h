#ifndef PVTOOL_LINK_STREAM_BUS_TIME_H
#define PVTOOL_LINK_STREAM_BUS_TIME_H

#include <cstdint>

// Microseconds the MPSSE needs to clock the bits of a command stream at tckKHz (baseKHz: half
// the master clock, for a clock divisor met in the stream). Counts only the clocking commands,
// so it never exceeds the stream's bus time; stops at an opcode it does not know, and is 0
// without a clock.
int64_t StreamBusUs(const uint8_t* data, int length, int tckKHz, int baseKHz);

#endif
