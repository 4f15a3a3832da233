#pragma once

#include <cstdint>

// The standard unsigned conversion, at 32 bits, the way numbers typed by users and read from
// INI files are taken: leading white space and a sign accepted (a minus negates modulo 2^32), a
// 0x prefix in base 16, stops at the first character that is not a digit of the base; too large
// a value gives 0xFFFFFFFF, no digit at all gives 0. *end (when given) is where the conversion
// stopped, the start of text when there was no digit.
uint32_t ConvertUnsigned32(const char* text, int base, const char** end);
