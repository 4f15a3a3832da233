#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regedit/reg_map.h"

class ChipDevice;

// The named registers of a map as a list: which of them a filter keeps, their values read in
// as few transfers as their addresses allow, and their texts as the "Registers" page and
// pvtool-cli regs show them.

// Whether the text holds the filter, letter case ignored; every text holds an empty filter.
bool TextMatches(const std::string& text, const std::string& filter);

// Whether the filter keeps the register: its name or description, its peripheral's name, or
// the name or description of one of its fields holds it.
bool RegisterMatches(const RegDef& reg, const std::string& filter);

// A run of registers whose bytes follow each other without a gap: one transfer reads it.
struct RegRun {
    uint32_t first = 0;  // address
    int bytes = 0;
    std::vector<const RegDef*> registers;  // in address order
};

// The runs of the registers (which must be in address order, as a map keeps them).
std::vector<RegRun> RunsOf(const std::vector<const RegDef*>& registers);

// Reads every run with one ReadRegisters and gives each register its value (a word low byte
// first), in the order of registers. 0 at the first run that fails (the chip's error text set).
int ReadRegisterValues(ChipDevice& chip, const std::vector<const RegDef*>& registers,
                       std::vector<uint32_t>* values);

// A field's value as the page shows it: "ENABLED (1)" where the map names it, the bit for a
// one-bit field, else hexadecimal and decimal, "0x1F (31)".
std::string FieldShownText(const RegField& field, uint32_t value);
// A register's whole value: "0x01", or "0x00AA (170)" for a register without fields.
std::string RegisterShownText(const RegDef& reg, uint32_t value);
// "SCAN_EN = ENABLED (1), LP_EN = DISABLED (0)".
std::string FieldsShownText(const RegDef& reg, uint32_t value);

// One line of pvtool-cli regs: "0A0 SCAN_CTRL = 0x01: SCAN_EN = ENABLED (1), ...", or
// "054 DELTA0 = 0x00AA (170)".
std::string RegisterLine(const RegDef& reg, uint32_t value);

// The registers as CSV: a header "name,address,value,reset,fields", then a line each (the
// reset value empty where the map gives none), LF line ends; fields as FieldsShownText.
std::string RegistersCsv(const std::vector<const RegDef*>& registers,
                         const std::vector<uint32_t>& values);
