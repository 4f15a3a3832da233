#pragma once

#include <cstdint>

// Opcodes of FTDI's MPSSE command set (AN_108) and the adapter's low-byte pin use. Every byte
// the link puts into a command stream comes from here, so a stream in a test reads by eye.
namespace mpsse {

// Pin bytes: opcode, value, direction (1 = output).
constexpr uint8_t SetBitsLow = 0x80;   // ADBUS0..7
constexpr uint8_t SetBitsHigh = 0x82;  // ACBUS0..7

// Clock: divisor low byte, divisor high byte; SK = base / (divisor + 1).
constexpr uint8_t SetClockDivisor = 0x86;
// Flush the collected read data to the host now instead of waiting for the latency timer.
constexpr uint8_t SendImmediate = 0x87;
// Set-up of the high-speed chips (FT2232H, FT4232H), so they clock like the older ones.
constexpr uint8_t DisableClockDivideBy5 = 0x8A;  // 60 MHz master clock instead of 12 MHz
constexpr uint8_t DisableAdaptiveClocking = 0x97;
constexpr uint8_t DisableThreePhaseClocking = 0x8D;

// Disconnect TDI/DO from TDO/DI, as they are from power-up: one byte that changes nothing, the
// padding that keeps a command inside its USB packet (CmdBuffer::AppendCommand).
constexpr uint8_t LoopbackOff = 0x85;

// Data clocking, most significant bit first.
constexpr uint8_t BytesOutFallingEdge = 0x11;  // length-1 (lo, hi), then the bytes
constexpr uint8_t BytesInFallingEdge = 0x24;   // length-1 (lo, hi)
constexpr uint8_t BitsOutFallingEdge = 0x13;   // bits-1, one byte: its top bits go out
constexpr uint8_t BitsInRisingEdge = 0x22;     // bits-1
// Clock bits-1 (0..7) pulses on TCK with no data moved (high-speed chips).
constexpr uint8_t ClockBitsNoData = 0x8E;

// Low pin byte.
constexpr uint8_t SclBit = 0x01;         // ADBUS0: serial clock, I2C SCL
constexpr uint8_t SdaOutBit = 0x02;      // ADBUS1: serial data out, drives SDA
constexpr uint8_t SdaInBit = 0x04;       // ADBUS2: serial data in, senses SDA
constexpr uint8_t ChipSelectBit = 0x08;  // ADBUS3: active low, kept high (inactive)
constexpr uint8_t WriterLineBit = 0x80;  // ADBUS7: control line of the writer adapter

// The engine answers an opcode it does not know with BadCommandReply and the opcode, which
// shows that the replies that follow belong to the commands sent after it. The recovery's
// probes are pairs of such opcodes from this block (0xA0..0xBF, defined on no MPSSE chip).
constexpr uint8_t BadCommandReply = 0xFA;
constexpr uint8_t ProbeOpcodeBase = 0xA0;
constexpr int ProbeOpcodeCount = 32;

// Bytes of the command that starts at command[0], of which left are at hand: the link's
// commands, the data clocking commands (0x10..0x3F) by their own length, and any other opcode
// as the one byte an engine answers as a bad command. 0 when the length is not at hand yet.
constexpr int CommandLength(const uint8_t* command, int left) {
    if (left < 1) {
        return 0;
    }
    const uint8_t op = command[0];
    constexpr uint8_t bitMode = 0x02;
    constexpr uint8_t dataOut = 0x10;
    constexpr uint8_t dataIn = 0x20;
    if (op >= 0x10 && op < 0x40 && (op & (dataOut | dataIn)) != 0) {
        if (op & bitMode) {
            return (op & dataOut) ? 3 : 2;
        }
        if (!(op & dataOut)) {
            return 3;
        }
        return left < 3 ? 0 : 3 + (command[1] | command[2] << 8) + 1;
    }
    switch (op) {
        case SetBitsLow:
        case SetBitsHigh:
        case SetClockDivisor:
            return 3;
        case ClockBitsNoData:
            return 2;
        case 0x8F:  // clock bytes, no data: length low, high
            return 3;
        default:
            return 1;
    }
}

// TCK pulses of the whole command at command[0] (CommandLength bytes of it at hand): the data
// clocking commands and the clocking without data; 0 for every other command.
constexpr int64_t ClockedBits(const uint8_t* command) {
    const uint8_t op = command[0];
    const bool data = op >= 0x10 && op < 0x40 && (op & 0x30) != 0;
    if (op == ClockBitsNoData || (data && (op & 0x02))) {
        return command[1] + 1;  // bits-1
    }
    if (op == 0x8F || data) {
        return 8 * (int64_t{command[1] | command[2] << 8} + 1);  // bytes-1, low and high
    }
    return 0;
}

// Directions at power-up of the instance: SCL, SDA out and chip select are outputs.
constexpr uint8_t InitialLowDir = SclBit | SdaOutBit | ChipSelectBit;

}  // namespace mpsse
