#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A chip's register map as a CMSIS-SVD file describes it, decoded: 8-bit registers at byte
// addresses 0x000..0x1FF with their names and bit fields. Built by the map reader, used by the
// Reg/Mem page and pvtool-cli; the checks here keep every map that exists consistent.

enum class RegAccess { ReadWrite, ReadOnly, WriteOnly, WriteOnce, ReadWriteOnce };

struct RegEnumValue {
    std::string name;
    std::string description;
    uint32_t value = 0;
    int line = 0;  // of its <enumeratedValue>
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
    int size = 8;  // bits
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

    // Checks the register and its fields against the map so far and adds it: 8 bits, at most
    // 0x1FF, at an address no other register has, fields inside the register, not overlapping,
    // named once, their enumerated values fitting their width. On a problem nothing is added
    // and error holds the reason and the line of the element it concerns.
    bool AddRegister(RegDef reg, RegMapError* error);

    // nullptr for an address the map does not name.
    const RegDef* Find(uint32_t address) const;
    // In address order.
    const std::vector<RegDef>& registers() const { return registers_; }
    bool empty() const { return registers_.empty(); }

    std::string device;  // the <name> of the <device>

private:
    std::vector<RegDef> registers_;
};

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

// The names a <dim> element group stands for: dimIndex as "A-B" (numbers or single capitals)
// or "a,b,c", or 0..dim-1 without it. False with a reason when they do not make dim names.
bool ExpandDimIndex(uint32_t dim, const std::string& dimIndex, std::vector<std::string>* indices,
                    std::string* reason);
