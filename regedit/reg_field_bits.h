#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regedit/reg_map.h"

// The bits of a field in its register: reading a field out of a register value, setting it in
// one without touching the other bits, and the field's value as a user reads it.

// The field's bits in the register (bit 3 alone: 0x08).
uint8_t FieldMask(const RegField& field);
// The highest value the field holds (1 for one bit).
uint32_t FieldMaximum(const RegField& field);
uint32_t ExtractField(uint8_t registerValue, const RegField& field);
// registerValue with the field set to fieldValue (cut to the field's width), every other bit
// as it was.
uint8_t InsertField(uint8_t registerValue, const RegField& field, uint32_t fieldValue);

// The enumerated value of that number; nullptr when the map names none.
const RegEnumValue* FindEnumValue(const RegField& field, uint32_t value);
// The enumerated value's name where the map has one, else the number as "%X".
std::string FieldValueText(const RegField& field, uint32_t value);

// "NAME = VALUE", one per field in bit order; a register without fields is one line of the
// whole register, "NAME = %02X".
std::vector<std::string> FieldLines(const RegDef& reg, uint8_t registerValue);

// The register as a tooltip shows it, plain text: "0A0 SCAN_CTRL = 09", its description, then a
// line per field with its bits, its value and, enumerated, the value's description.
std::string DescribeRegister(const RegDef& reg, uint8_t registerValue);

// The field's bits as "[3]" or "[6:4]".
std::string FieldBitsText(const RegField& field);
