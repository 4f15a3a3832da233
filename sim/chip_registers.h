#ifndef PVSIM_CHIP_REGISTERS_H
#define PVSIM_CHIP_REGISTERS_H

#include <cstdint>

// Register map of the simulated touch controller (byte addresses; 16-bit values are byte
// pairs, low byte at the even address).
namespace chipreg {
constexpr int Count = 512;
constexpr int Ports = 21;
constexpr int ScanResult = 0x00;     // raw count of port p at +2p
constexpr int HighThreshold = 0x2A;  // baseline + delta of port p at +2p
constexpr int Delta = 0x54;          // configuration of port p at +2p
constexpr int PairAreaEnd = 0x7F;    // last register of the 16-bit pair area
constexpr int ScanEnable = 0x9D;     // 0x9D-0x9F: bit p % 8 of 0x9D + p / 8
constexpr int ScanControl = 0xA0;
constexpr int ButtonStatus = 0xA1;  // 0xA1-0xA3: bit p of the 24-bit value, 0xA1 lowest
constexpr int ChipIdHigh = 0xFD;
constexpr int ChipIdLow = 0xFE;

constexpr std::uint8_t ScanOn = 0x01;    // bit 0 of ScanControl
constexpr std::uint8_t LowPower = 0x08;  // bit 3 of ScanControl, set at power-up

// Chip protocol: first byte after the address of a write transaction.
constexpr std::uint8_t CmdSetAddress = 0x00;  // register high, register low
constexpr std::uint8_t CmdWrite = 0x03;       // n (1..32), n bytes
constexpr std::uint8_t CmdReadMask = 0xE0;    // 0x80 | (n & 0x1F), 0x80 meaning 32
constexpr std::uint8_t CmdRead = 0x80;
constexpr std::uint16_t HardwareModeKey = 0x5AA5;  // set-address to this enters hardware mode
}  // namespace chipreg

#endif
