#include "regedit/reg_field_bits.h"

#include "link/format_text.h"

uint32_t FieldMaximum(const RegField& field) {
    return field.bitWidth >= 32 ? 0xFFFFFFFFu : (1u << field.bitWidth) - 1;
}

uint8_t FieldMask(const RegField& field) {
    return static_cast<uint8_t>((FieldMaximum(field) << field.bitOffset) & 0xFF);
}

uint32_t ExtractField(uint8_t registerValue, const RegField& field) {
    return (static_cast<uint32_t>(registerValue) >> field.bitOffset) & FieldMaximum(field);
}

uint8_t InsertField(uint8_t registerValue, const RegField& field, uint32_t fieldValue) {
    const uint8_t mask = FieldMask(field);
    const uint32_t bits = (fieldValue & FieldMaximum(field)) << field.bitOffset;
    return static_cast<uint8_t>((registerValue & ~mask) | (bits & mask));
}

const RegEnumValue* FindEnumValue(const RegField& field, uint32_t value) {
    for (const RegEnumValue& e : field.values) {
        if (e.value == value) {
            return &e;
        }
    }
    return nullptr;
}

std::string FieldValueText(const RegField& field, uint32_t value) {
    if (const RegEnumValue* e = FindEnumValue(field, value)) {
        return e->name;
    }
    return FormatText("%X", value);
}

std::vector<std::string> FieldLines(const RegDef& reg, uint8_t registerValue) {
    std::vector<std::string> lines;
    if (reg.fields.empty()) {
        lines.push_back(FormatText("%s = %02X", reg.name.c_str(), registerValue));
    }
    for (const RegField& field : reg.fields) {
        lines.push_back(field.name + " = " +
                        FieldValueText(field, ExtractField(registerValue, field)));
    }
    return lines;
}

std::string FieldBitsText(const RegField& field) {
    if (field.bitWidth == 1) {
        return FormatText("[%d]", field.bitOffset);
    }
    return FormatText("[%d:%d]", field.bitOffset + field.bitWidth - 1, field.bitOffset);
}

std::string DescribeRegister(const RegDef& reg, uint8_t registerValue) {
    std::string text = FormatText("%03X %s = %02X", reg.address, reg.name.c_str(), registerValue);
    if (!reg.description.empty()) {
        text += "\n" + reg.description;
    }
    if (reg.access != RegAccess::ReadWrite) {
        text += FormatText(" (%s)", RegAccessText(reg.access));
    }
    for (const RegField& field : reg.fields) {
        const uint32_t value = ExtractField(registerValue, field);
        text +=
            "\n" + FieldBitsText(field) + " " + field.name + " = " + FieldValueText(field, value);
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
