#include "link/stream_bus_time.h"

#include "link/mpsse.h"

namespace {

// Opcode bits of the data-clocking commands 0x10..0x3F.
constexpr uint8_t kBitMode = 0x02;
constexpr uint8_t kDataOut = 0x10;
constexpr uint8_t kDataIn = 0x20;
constexpr uint8_t kClockBytesNoData = 0x8F;

}  // namespace

int64_t StreamBusUs(const uint8_t* data, int length, int tckKHz, int baseKHz) {
    int64_t bits = 0;
    int64_t busNs = 0;  // bits clocked at clocks set earlier in the stream
    int kHz = tckKHz;
    int i = 0;
    auto flush = [&] {
        if (kHz > 0) {
            busNs += bits * 1000000 / kHz;
        }
        bits = 0;
    };
    while (i < length) {
        const uint8_t op = data[i];
        const int left = length - i;
        if (op == mpsse::SetBitsLow || op == mpsse::SetBitsHigh) {
            i += 3;
        } else if (op == mpsse::SetClockDivisor) {
            if (left < 3) {
                break;
            }
            flush();
            const int divisor = data[i + 1] | (data[i + 2] << 8);
            kHz = baseKHz / (1 + divisor);
            i += 3;
        } else if (op == mpsse::ClockBitsNoData) {
            if (left < 2) {
                break;
            }
            bits += data[i + 1] + 1;
            i += 2;
        } else if (op == kClockBytesNoData) {
            if (left < 3) {
                break;
            }
            bits += 8 * ((data[i + 1] | (data[i + 2] << 8)) + 1);
            i += 3;
        } else if (op >= 0x10 && op < 0x40 && (op & (kDataOut | kDataIn)) != 0) {
            if (op & kBitMode) {
                if (left < 2) {
                    break;
                }
                bits += data[i + 1] + 1;
                i += (op & kDataOut) ? 3 : 2;
            } else {
                if (left < 3) {
                    break;
                }
                const int count = (data[i + 1] | (data[i + 2] << 8)) + 1;
                bits += 8 * int64_t{count};
                i += 3 + ((op & kDataOut) ? count : 0);
            }
        } else if (op == mpsse::SendImmediate || op == mpsse::LoopbackOff ||
                   op == mpsse::DisableClockDivideBy5 || op == mpsse::DisableAdaptiveClocking ||
                   op == mpsse::DisableThreePhaseClocking) {
            i += 1;
        } else {
            break;  // not a command the link sends: what follows is not counted
        }
    }
    flush();
    return busNs / 1000;
}
