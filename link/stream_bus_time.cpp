/*
 * Adds up clocking time by cutting the stream into runs of one clock rate: bits gather until a
 * divisor command or the end turns them into nanoseconds.
 */
#include "link/stream_bus_time.h"

#include "link/mpsse.h"

int64_t StreamBusUs(const uint8_t* data, int length, int tckKHz, int baseKHz) {
    int64_t bits = 0;
    int64_t busNs = 0;  // bits clocked at clocks set earlier in the stream
    int kHz = tckKHz;
    auto flush = [&] {
        if (kHz > 0) {
            busNs += bits * 1000000 / kHz;
        }
        bits = 0;
    };
    for (int i = 0; i < length;) {
        const int size = mpsse::CommandLength(data + i, length - i);
        if (size == 0 || size > length - i) {
            break;  // a command cut short clocks nothing here
        }
        const uint8_t* command = data + i;
        if (command[0] == mpsse::SetClockDivisor) {
            flush();
            // The divisor comes low byte first: with baseKHz 30000, bytes 05 00 give 30000 / (1 +
            // 5) = 5000 kHz.
            kHz = baseKHz / (1 + (command[1] | command[2] << 8));
        } else {
            bits += mpsse::ClockedBits(command);
        }
        i += size;
    }
    flush();
    return busNs / 1000;
}
