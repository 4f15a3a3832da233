#ifndef PVSIM_MPSSE_OPCODES_H
#define PVSIM_MPSSE_OPCODES_H

#include <cstdint>

// MPSSE command set as FTDI's AN_108 documents it, and the low-byte pin meanings in MPSSE mode.
// Named after the application note, in a namespace of its own: the bench reads the document,
// never the program's opcode table.
namespace an108 {

// Data clocking commands (0x10-0x3F) are built from these bits.
constexpr std::uint8_t WriteOnFalling = 0x01;  // -ve: data out changes on the falling edge
constexpr std::uint8_t BitMode = 0x02;         // length counts bits, not bytes
constexpr std::uint8_t ReadOnFalling = 0x04;   // -ve: data in sampled on the falling edge
constexpr std::uint8_t LsbFirst = 0x08;
constexpr std::uint8_t DoWrite = 0x10;  // TDI/DO driven
constexpr std::uint8_t DoRead = 0x20;   // TDO/DI sampled
constexpr std::uint8_t DoTms = 0x40;    // TMS commands (not modelled)

constexpr std::uint8_t SetBitsLow = 0x80;  // value, direction
constexpr std::uint8_t GetBitsLow = 0x81;
constexpr std::uint8_t SetBitsHigh = 0x82;  // value, direction
constexpr std::uint8_t GetBitsHigh = 0x83;
constexpr std::uint8_t LoopbackOn = 0x84;
constexpr std::uint8_t LoopbackOff = 0x85;
constexpr std::uint8_t SetClockDivisor = 0x86;  // low byte, high byte
constexpr std::uint8_t SendImmediate = 0x87;
// H chips only (FT2232H, FT4232H, FT232H).
constexpr std::uint8_t DivideBy5Off = 0x8A;
constexpr std::uint8_t DivideBy5On = 0x8B;
constexpr std::uint8_t ThreePhaseOn = 0x8C;
constexpr std::uint8_t ThreePhaseOff = 0x8D;
constexpr std::uint8_t ClockBits = 0x8E;   // length (bits - 1), no data
constexpr std::uint8_t ClockBytes = 0x8F;  // length low, high (bytes - 1), no data
constexpr std::uint8_t AdaptiveOn = 0x96;
constexpr std::uint8_t AdaptiveOff = 0x97;
// Pins of the mask (low byte, high byte) drive only a 0 and let go of a 1: open drain.
constexpr std::uint8_t DriveZero = 0x9E;

// The engine answers an opcode it does not know with this byte followed by the opcode.
constexpr std::uint8_t BadCommand = 0xFA;

// Engine clock: 60 MHz, or 12 MHz with divide-by-5 (power-up state; FT2232D has only this).
constexpr double FastClockMHz = 60.0;
constexpr double SlowClockMHz = 12.0;

}  // namespace an108

// Low byte (ADBUS) in MPSSE mode; on the I2C bench ADBUS1 and ADBUS2 are both tied to SDA.
namespace adbus {
constexpr std::uint8_t Tck = 0x01;     // ADBUS0: clock out, I2C SCL
constexpr std::uint8_t Tdi = 0x02;     // ADBUS1: data out, I2C SDA drive
constexpr std::uint8_t Tdo = 0x04;     // ADBUS2: data in, I2C SDA sense
constexpr std::uint8_t Tms = 0x08;     // ADBUS3: TMS / chip select
constexpr std::uint8_t Gpiol3 = 0x80;  // ADBUS7: writer control line on the writer adapter
}  // namespace adbus

#endif
