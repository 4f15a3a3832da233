#pragma once

#include <cstdint>
#include <string>

// The standard unsigned base-16 conversion (leading blanks, a sign, a 0x prefix) over the whole
// text: false unless at least one digit is read and nothing is left over. Register addresses in
// INI keys are read this way.
bool ParseWholeHex(const std::string& text, uint32_t* value);

// A register cell's text: empty reads as 0, anything else as ParseWholeHex.
bool ParseHexCell(const std::string& text, uint32_t* value);
