#ifndef PVTOOL_LINK_STREAM_BUS_TIME_H
#define PVTOOL_LINK_STREAM_BUS_TIME_H

#include <cstdint>

// Microseconds the MPSSE needs to clock the bits of a command stream at tckKHz (baseKHz: half
// the master clock, for a clock divisor met in the stream), the stream walked command by
// command as the engine takes it (mpsse::CommandLength). Counts only the clocking commands, so
// it never exceeds the stream's bus time; an opcode the engine does not know is one byte, as
// the engine takes it; 0 without a clock.
int64_t StreamBusUs(const uint8_t* data, int length, int tckKHz, int baseKHz);

#endif
