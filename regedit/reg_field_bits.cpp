/*
 * Turns a register value into field values, back again, and into text. Extraction shifts a field
 * down to bit 0 and masks it; insertion does the reverse. The text builders extract each field
 * first, then look for an enumerated name and fall back to the hexadecimal number.
 */
#include "regedit/reg_field_bits.h"

#include "link/format_text.h"

uint32_t FieldMaximum(const RegField& field) {
    // Shifting a 32-bit value by 32 is undefined, so a full width gets its maximum directly; width
    // 3 gives (1 << 3) - 1 = 7.
    return field.bitWidth >= 32 ? 0xFFFFFFFFu : (1u << field.bitWidth) - 1;
}

uint32_t FieldMask(const RegField& field) {
    return field.bitOffset >= 32 ? 0 : FieldMaximum(field) << field.bitOffset;
}

uint32_t ExtractField(uint32_t registerValue, const RegField& field) {
    // A 3-bit field at offset 4 of 0xB5: 0xB5 >> 4 = 0xB, and 0xB & 7 = 3.
    return field.bitOffset >= 32 ? 0 : (registerValue >> field.bitOffset) & FieldMaximum(field);
}

uint32_t InsertField(uint32_t registerValue, const RegField& field, uint32_t fieldValue) {
    const uint32_t mask = FieldMask(field);
    const uint32_t bits =
        field.bitOffset >= 32 ? 0 : (fieldValue & FieldMaximum(field)) << field.bitOffset;
    // Setting that field of 0xB5 to 5: mask 0x70, bits 0x50, so 0x85 | 0x50 = 0xD5.
    return (registerValue & ~mask) | (bits & mask);
}

// A clear mask bit is not compared: with mask 6 and value 4, both 4 and 5 match. The result points
// into field.values and lives no longer than they do.
const RegEnumValue* FindEnumValue(const RegField& field, uint32_t value) {
    const RegEnumValue* fallback = nullptr;
    for (const RegEnumValue& e : field.values) {
        if (e.isDefault) {
            // A default is only remembered, so a match later in the list still wins; of several
            // defaults the first is kept.
            fallback = fallback != nullptr ? fallback : &e;
        } else if ((value & e.mask) == (e.value & e.mask)) {
            return &e;
        }
    }
    return fallback;
}

std::string RegisterValueText(const RegDef& reg, uint32_t registerValue) {
    return FormatText(RegisterBytes(reg) > 1 ? "%04X" : "%02X", registerValue);
}

std::string FieldValueText(const RegField& field, uint32_t value) {
    if (const RegEnumValue* e = FindEnumValue(field, value)) {
        return e->name;
    }
    return FormatText("%X", value);
}

std::vector<std::string> FieldLines(const RegDef& reg, uint32_t registerValue) {
    std::vector<std::string> lines;
    if (reg.fields.empty()) {
        lines.push_back(reg.name + " = " + RegisterValueText(reg, registerValue));
    }
    for (const RegField& field : reg.fields) {
        lines.push_back(field.name + " = " +
                        FieldValueText(field, ExtractField(registerValue, field)));
    }
    return lines;
}

std::string DescribeRegister(const RegDef& reg, uint32_t registerValue) {
    std::string text = FormatText("%03X %s = ", reg.address, reg.name.c_str()) +
                       RegisterValueText(reg, registerValue);
    if (!reg.description.empty()) {
        text += "\n" + reg.description;
    }
    // Read-write is the unmarked case; any other access is named after the description, or after
    // the value when there is none.
    if (reg.access != RegAccess::ReadWrite) {
        text += FormatText(" (%s)", RegAccessText(reg.access));
    }
    for (const RegField& field : reg.fields) {
        const uint32_t value = ExtractField(registerValue, field);
        text += '\n';
        text += FieldBitsText(field);
        text += ' ';
        text += field.name;
        text += " = ";
        text += FieldValueText(field, value);
        // What the value means where the map says, else what the field is.
        const RegEnumValue* e = FindEnumValue(field, value);
        if (e != nullptr && !e->description.empty()) {
            text += ": " + e->description;
        } else if (!field.description.empty()) {
            text += ": " + field.description;
        }
    }
    return text;
}
