#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regedit/reg_map.h"

// The bits of a field in its register: reading a field out of a register value, setting it in
// one without touching the other bits, and the field's value as a user reads it.

// The field's bits in the register (bit 3 alone: 0x08).
uint32_t FieldMask(const RegField& field);
// The highest value the field holds (1 for one bit).
uint32_t FieldMaximum(const RegField& field);
uint32_t ExtractField(uint32_t registerValue, const RegField& field);
// registerValue with the field set to fieldValue (cut to the field's width), every other bit
// as it was.
uint32_t InsertField(uint32_t registerValue, const RegField& field, uint32_t fieldValue);

// The enumerated value that names the number: the first whose bits match (don't-care bits
// left out), else the field's <isDefault> value; nullptr when the map names none.
const RegEnumValue* FindEnumValue(const RegField& field, uint32_t value);
// The enumerated value's name where the map has one, else the number as "%X".
std::string FieldValueText(const RegField& field, uint32_t value);

// The register's value as its width shows it: "%02X", or "%04X" for a word.
std::string RegisterValueText(const RegDef& reg, uint32_t registerValue);

// "NAME = VALUE", one per field in bit order; a register without fields is one line of the
// whole register, "NAME = %02X" ("%04X" for a word).
std::vector<std::string> FieldLines(const RegDef& reg, uint32_t registerValue);

// The register as a tooltip shows it, plain text: "0A0 SCAN_CTRL = 09", its description, then a
// line per field with its bits, its value and, enumerated, the value's description.
std::string DescribeRegister(const RegDef& reg, uint32_t registerValue);
