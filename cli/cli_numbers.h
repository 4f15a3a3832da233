#pragma once

#include <cstdint>
#include <string>

// The numbers of the command line. Addresses, registers, counts and values are hexadecimal as
// PVTool reads them (the standard unsigned base-16 conversion over the whole text: leading
// blanks, a sign and a 0x prefix accepted); the scan's seconds and milliseconds are decimal.
// Each returns false for text it does not take, leaving the value alone.

// A slave address byte, 00..FF.
bool ParseAddressByte(const std::string& text, uint8_t* value);
// A register address, 0000..FFFF.
bool ParseRegisterAddress(const std::string& text, uint16_t* value);
// A count of registers, at least 1.
bool ParseRegisterCount(const std::string& text, uint32_t* value);
// count registers from reg stay inside the 16-bit register space; counted without wrapping.
bool FitsRegisterSpace(uint32_t reg, uint64_t count);
// A register value as a cell of the register editor takes it: empty is 0, at most FF.
bool ParseRegisterValue(const std::string& text, uint8_t* value);
// Seconds above 0 and at most max, fractions allowed ("0.5", "60").
bool ParseSeconds(const std::string& text, double max, double* value);
