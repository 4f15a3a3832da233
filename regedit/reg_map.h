#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A chip's register map as a CMSIS-SVD file describes it, decoded: 8-bit registers and 16-bit
// words (low byte at the even address, as the chip keeps its words) at byte addresses
// 0x000..0x1FF, with their names and bit fields. Built by the map reader, used by the register
// pages and pvtool-cli; the checks here keep every map that exists consistent.

enum class RegAccess { ReadWrite, ReadOnly, WriteOnly, WriteOnce, ReadWriteOnce };

struct RegEnumValue {
    std::string name;
    std::string description;
    uint32_t value = 0;
    int line = 0;  // of its <enumeratedValue>
    // The bits value stands for; the others are don't-care ("#01xx": value 0b0100, mask 0b1100).
    uint32_t mask = 0xFFFFFFFFu;
    // <isDefault>: the name of every value no other entry names.
    bool isDefault = false;
};

struct RegField {
    std::string name;
    std::string description;
    int bitOffset = 0;
    int bitWidth = 1;
    RegAccess access = RegAccess::ReadWrite;
    std::vector<RegEnumValue> values;
    int line = 0;  // of its <field> in the file, for the reasons a map is refused
};

struct RegDef {
    std::string name;
    std::string description;
    std::string peripheral;
    uint32_t address = 0;
    int size = 8;  // bits: 8, or 16 for a word at an even address
    RegAccess access = RegAccess::ReadWrite;
    std::optional<uint32_t> resetValue;
    std::vector<RegField> fields;  // in bit order once added
    int line = 0;                  // of its <register>
};

// Why a map file was refused, and where.
struct RegMapError {
    int line = 0;
    std::string reason;
};

class RegMap {
public:
    static constexpr uint32_t kLastAddress = 0x1FF;
    static constexpr int kRegisterBits = 8;
    static constexpr int kWordBits = 16;

    // Checks the register and its fields against the map so far and adds it: 8 bits, or 16 at
    // an even address, within 0x1FF, on bytes no other register has, under a name no other
    // register has, fields inside the register, not overlapping, named once, their enumerated
    // values fitting their width. On a problem nothing is added and error holds the reason and
    // the line of the element it concerns.
    bool AddRegister(RegDef reg, RegMapError* error);

    // The register that starts at address; nullptr when none does.
    const RegDef* Find(uint32_t address) const;
    // The register that holds the byte at address (the high byte of a word included).
    const RegDef* FindCovering(uint32_t address) const;
    // In address order.
    const std::vector<RegDef>& registers() const { return registers_; }
    bool empty() const { return registers_.empty(); }

    std::string device;  // the <name> of the <device>

private:
    std::vector<RegDef> registers_;
};

inline int RegisterBytes(const RegDef& reg) {
    return reg.size / 8;
}

// The field's bits as "[3]" or "[6:4]".
std::string FieldBitsText(const RegField& field);

// "read-only", ... as SVD spells them; nothing for any other text.
std::optional<RegAccess> ParseRegAccess(const std::string& text);
const char* RegAccessText(RegAccess access);
// Whether a user may set the register's or field's bits.
inline bool IsWritable(RegAccess access) {
    return access != RegAccess::ReadOnly;
}

// An SVD number (scaledNonNegativeInteger): decimal, 0x hexadecimal or #binary, with a leading
// '+' and a k/m/g/t multiplier allowed. False for anything else, or past 32 bits.
bool ParseSvdNumber(const std::string& text, uint32_t* value);

// An enumerated value's <value>: decimal, 0x hexadecimal, or binary after # or 0b where x
// stands for a bit of any value (mask leaves it out). False for anything else, or past 32 bits.
bool ParseSvdEnumValue(const std::string& text, uint32_t* value, uint32_t* mask);

// The names a <dim> element group stands for: dimIndex as "A-B" (numbers or single capitals)
// or "a,b,c", or 0..dim-1 without it. False with a reason when they do not make dim names.
bool ExpandDimIndex(uint32_t dim, const std::string& dimIndex, std::vector<std::string>* indices,
                    std::string* reason);
