/*
 * Filters the map's registers, reads their values from the chip and formats them as text lines or
 * CSV. Registers in address order are first grouped into gapless runs, each run is fetched in one
 * transfer, and the bytes are cut back into values that stay parallel to the register list. The
 * formatting functions build on each other: a field's text goes into the field list, which goes
 * into both the single line and the CSV row. They take values already read and do not touch the
 * chip.
 */
#include "regedit/reg_listing.h"

#include <algorithm>
#include <cctype>

#include "chip/chip_device.h"
#include "link/format_text.h"
#include "regedit/reg_field_bits.h"

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string HexOf(const RegDef& reg, uint32_t value) {
    return "0x" + RegisterValueText(reg, value);
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    // Inner quotes are doubled, so a"b becomes "a""b" with the outer quotes.
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

}  // namespace

bool TextMatches(const std::string& text, const std::string& filter) {
    return filter.empty() || Lower(text).find(Lower(filter)) != std::string::npos;
}

bool RegisterMatches(const RegDef& reg, const std::string& filter) {
    if (TextMatches(reg.name, filter) || TextMatches(reg.description, filter) ||
        TextMatches(reg.peripheral, filter)) {
        return true;
    }
    return std::any_of(reg.fields.begin(), reg.fields.end(), [&](const RegField& f) {
        return TextMatches(f.name, filter) || TextMatches(f.description, filter);
    });
}

// Bytes at 0xA0 and 0xA1 and a word at 0xA2 make one run of 4 bytes; a register at 0xA6 then opens
// a second run, since 0xA0 + 4 is 0xA4. Out-of-order input would still be covered, but in more
// runs than needed.
std::vector<RegRun> RunsOf(const std::vector<const RegDef*>& registers) {
    std::vector<RegRun> runs;
    for (const RegDef* reg : registers) {
        if (runs.empty() ||
            runs.back().first + static_cast<uint32_t>(runs.back().bytes) != reg->address) {
            runs.push_back({reg->address, 0, {}});
        }
        runs.back().bytes += RegisterBytes(*reg);
        runs.back().registers.push_back(reg);
    }
    return runs;
}

// When a run fails, values keeps those of the runs before it, so it is shorter than registers.
int ReadRegisterValues(ChipDevice& chip, const std::vector<const RegDef*>& registers,
                       std::vector<uint32_t>* values) {
    values->clear();
    for (const RegRun& run : RunsOf(registers)) {
        std::vector<uint8_t> bytes(static_cast<size_t>(run.bytes));
        if (chip.ReadRegisters(static_cast<int>(run.first), bytes.data(), run.bytes) == 0) {
            return 0;
        }
        size_t at = 0;
        for (const RegDef* reg : run.registers) {
            uint32_t value = 0;
            // Going from the last byte down puts the low-address byte lowest: bytes 34 12 give
            // 0x1234.
            for (int i = RegisterBytes(*reg) - 1; i >= 0; --i) {
                value = value << 8 | bytes[at + static_cast<size_t>(i)];
            }
            values->push_back(value);
            at += static_cast<size_t>(RegisterBytes(*reg));
        }
    }
    return 1;
}

// The value is the field's own, already shifted down by ExtractField. A name from the map wins
// over the plain bit of a one-bit field.
std::string FieldShownText(const RegField& field, uint32_t value) {
    if (const RegEnumValue* e = FindEnumValue(field, value)) {
        return FormatText("%s (%u)", e->name.c_str(), value);
    }
    if (field.bitWidth == 1) {
        return std::to_string(value);
    }
    return FormatText("0x%X (%u)", value, value);
}

std::string RegisterShownText(const RegDef& reg, uint32_t value) {
    if (!reg.fields.empty()) {
        return HexOf(reg, value);
    }
    return HexOf(reg, value) + FormatText(" (%u)", value);
}

std::string FieldsShownText(const RegDef& reg, uint32_t value) {
    std::string text;
    for (const RegField& field : reg.fields) {
        text += (text.empty() ? "" : ", ") + field.name + " = " +
                FieldShownText(field, ExtractField(value, field));
    }
    return text;
}

std::string RegisterLine(const RegDef& reg, uint32_t value) {
    std::string line =
        FormatText("%03X %s = ", reg.address, reg.name.c_str()) + RegisterShownText(reg, value);
    if (!reg.fields.empty()) {
        line += ": " + FieldsShownText(reg, value);
    }
    return line;
}

std::string RegistersCsv(const std::vector<const RegDef*>& registers,
                         const std::vector<uint32_t>& values) {
    std::string csv = "name,address,value,reset,fields\n";
    // The shorter of the two vectors ends the list, so a partial read yields rows for just the
    // values it got.
    for (size_t i = 0; i < registers.size() && i < values.size(); ++i) {
        const RegDef& reg = *registers[i];
        // The reset column tests whether a reset value is present, so a reset value of 0 is
        // printed and differs from a missing one. A list of two or more fields contains commas and
        // therefore comes out quoted.
        csv += CsvField(reg.name) + FormatText(",0x%03X,", reg.address) + HexOf(reg, values[i]) +
               "," + (reg.resetValue ? HexOf(reg, *reg.resetValue) : std::string()) + "," +
               CsvField(FieldsShownText(reg, values[i])) + "\n";
    }
    return csv;
}
