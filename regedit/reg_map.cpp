/*
 * Keeps a chip's registers sorted by address and parses the number, enumerated value and index
 * notations of SVD files. AddRegister is the gate into the map: it checks size, address, reset
 * value, overlap and name, lets CheckFields validate and sort the fields, and inserts the register
 * once everything has passed. Find and FindCovering rely on the resulting order and on registers
 * being one or two bytes long. The parsers are independent of the map's contents and report
 * failure by returning false, while the map's checks also hand back a line and a reason.
 */
#include "regedit/reg_map.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

#include "link/format_text.h"

namespace {

// One table serves both directions, ParseRegAccess and RegAccessText, so a new access kind needs a
// single entry here. The spellings are matched exactly, letter case included.
constexpr struct {
    RegAccess access;
    const char* text;
} kAccessTexts[] = {
    {RegAccess::ReadWrite, "read-write"},         {RegAccess::ReadOnly, "read-only"},
    {RegAccess::WriteOnly, "write-only"},         {RegAccess::WriteOnce, "writeOnce"},
    {RegAccess::ReadWriteOnce, "read-writeOnce"},
};

// Returns false so that a check can report and leave in one statement. The error pointer may be
// null when the caller wants no details.
bool Fail(RegMapError* error, int line, std::string reason) {
    if (error != nullptr) {
        error->line = line;
        error->reason = std::move(reason);
    }
    return false;
}

// Expects a register whose size has already been checked. Sorts the fields by bit offset as a side
// effect, after the checks of single fields, which therefore report in the order the fields were
// given.
bool CheckFields(RegDef& reg, RegMapError* error) {
    for (const RegField& f : reg.fields) {
        if (f.name.empty()) {
            return Fail(error, f.line, "a field of register " + reg.name + " has no <name>");
        }
        if (f.bitWidth < 1 || f.bitOffset < 0 || f.bitOffset + f.bitWidth > reg.size) {
            return Fail(error, f.line,
                        FormatText("field %s bits %d..%d lie outside the %d-bit register %s",
                                   f.name.c_str(), f.bitOffset, f.bitOffset + f.bitWidth - 1,
                                   reg.size, reg.name.c_str()));
        }
        // The shift is well defined because the width was just limited to the register's size, at
        // most 16. A 3-bit field gets 7.
        const uint32_t maximum = (1u << f.bitWidth) - 1;
        int defaults = 0;
        for (size_t i = 0; i < f.values.size(); ++i) {
            const RegEnumValue& e = f.values[i];
            // An enumerated value without a line of its own is reported at its field's line.
            const int line = e.line != 0 ? e.line : f.line;
            if (e.name.empty()) {
                return Fail(error, line,
                            "an enumerated value of field " + f.name + " has no <name>");
            }
            // A default entry skips the range and duplicate checks, since its number is not used
            // to tell it from the others; one per field is allowed.
            if (e.isDefault) {
                if (++defaults > 1) {
                    return Fail(error, line,
                                "field " + f.name + " has a second <isDefault> value, " + e.name);
                }
                continue;
            }
            // Bits written as x are masked out, but the mask is set above the written digits, so a
            // pattern that is too wide is caught: #1xx has value 4 and fails on a 2-bit field,
            // whose maximum is 3.
            if ((e.value & e.mask) > maximum) {
                return Fail(error, line,
                            FormatText("value %u (%s) does not fit the %d bit(s) of field %s",
                                       e.value, e.name.c_str(), f.bitWidth, f.name.c_str()));
            }
            // Two entries clash when they have the same value and the same mask within the field.
            // #1x and #10 both pass, although both cover the number 2, because their masks differ.
            for (size_t j = 0; j < i; ++j) {
                const RegEnumValue& d = f.values[j];
                if (!d.isDefault && (d.mask & maximum) == (e.mask & maximum) &&
                    d.value == e.value) {
                    return Fail(
                        error, line,
                        FormatText("field %s names the value %u twice (%s and %s)", f.name.c_str(),
                                   e.value, f.values[j].name.c_str(), e.name.c_str()));
                }
            }
        }
    }
    std::stable_sort(
        reg.fields.begin(), reg.fields.end(),
        [](const RegField& a, const RegField& b) { return a.bitOffset < b.bitOffset; });
    for (size_t i = 0; i < reg.fields.size(); ++i) {
        const RegField& f = reg.fields[i];
        // Names are compared with all earlier fields, because equal names can lie anywhere in the
        // register.
        for (size_t j = 0; j < i; ++j) {
            const RegField& g = reg.fields[j];
            if (g.name == f.name) {
                return Fail(error, f.line,
                            "field " + f.name + " appears twice in register " + reg.name);
            }
        }
        // Comparing neighbours is enough: the fields are sorted by offset, and the earlier pairs
        // have already been found to end before the next one starts. Fields [3:0] and [5:2]
        // collide because 0 + 4 is greater than 2.
        if (i > 0) {
            const RegField& g = reg.fields[i - 1];
            if (g.bitOffset + g.bitWidth > f.bitOffset) {
                // Sorting by offset has lost the order in the file, so the line numbers decide
                // which of the two is blamed.
                const RegField& later = f.line >= g.line ? f : g;
                const RegField& earlier = f.line >= g.line ? g : f;
                return Fail(error, later.line,
                            "field " + later.name + " " + FieldBitsText(later) +
                                " overlaps field " + earlier.name + " " + FieldBitsText(earlier) +
                                " in register " + reg.name);
            }
        }
    }
    return true;
}

}  // namespace

// Takes the register by value, so the field sorting works on a private copy and a refused register
// leaves the map as it was. The order of the checks matters: the size check comes first because
// the byte count and the shift of the reset value depend on it.
bool RegMap::AddRegister(RegDef reg, RegMapError* error) {
    if (reg.name.empty()) {
        return Fail(error, reg.line, "a register has no <name>");
    }
    if (reg.size != kRegisterBits && reg.size != kWordBits) {
        return Fail(error, reg.line,
                    FormatText("register %s has a size of %d bits; only 8- and 16-bit registers "
                               "are read",
                               reg.name.c_str(), reg.size));
    }
    const uint32_t last = reg.address + static_cast<uint32_t>(RegisterBytes(reg)) - 1;
    // The start address is tested on its own because last can wrap: a word at 0xFFFFFFFF would
    // give last = 0. Testing last as well refuses a word whose second byte falls past the end.
    if (reg.address > kLastAddress || last > kLastAddress) {
        return Fail(
            error, reg.line,
            FormatText("register %s at 0x%X lies past 0x1FF", reg.name.c_str(), reg.address));
    }
    if (reg.size == kWordBits && reg.address % 2 != 0) {
        return Fail(error, reg.line,
                    FormatText("the 16-bit register %s at 0x%03X is not at an even address",
                               reg.name.c_str(), reg.address));
    }
    // Anything left after shifting out the register's bits is too large: 0x100 in an 8-bit
    // register leaves 1.
    if (reg.resetValue && *reg.resetValue >> reg.size != 0) {
        return Fail(error, reg.line,
                    FormatText("the reset value 0x%X of register %s does not fit %d bits",
                               *reg.resetValue, reg.name.c_str(), reg.size));
    }
    // Every byte of the new register is looked up, since a new word at 0x10 may collide with a
    // byte register at 0x11 that its first address does not reveal.
    for (uint32_t a = reg.address; a <= last; ++a) {
        if (const RegDef* other = FindCovering(a)) {
            return Fail(
                error, reg.line,
                FormatText("register %s at 0x%03X overlaps register %s (line %d)", reg.name.c_str(),
                           reg.address, other->name.c_str(), other->line));
        }
    }
    for (const RegDef& other : registers_) {
        if (other.name == reg.name) {
            return Fail(error, reg.line,
                        FormatText("register name %s stands twice (lines %d and %d)",
                                   reg.name.c_str(), other.line, reg.line));
        }
    }
    if (!CheckFields(reg, error)) {
        return false;
    }
    // Inserting at the lower bound keeps registers_ sorted, which the binary search in Find needs.
    // An equal address cannot occur here, as the overlap check has ruled it out.
    const auto at =
        std::lower_bound(registers_.begin(), registers_.end(), reg.address,
                         [](const RegDef& r, uint32_t address) { return r.address < address; });
    registers_.insert(at, std::move(reg));
    return true;
}

// Matches a register's first address exactly; the second byte of a word gives nullptr here and is
// found through FindCovering.
const RegDef* RegMap::Find(uint32_t address) const {
    const auto at = std::lower_bound(registers_.begin(), registers_.end(), address,
                                     [](const RegDef& r, uint32_t a) { return r.address < a; });
    return at != registers_.end() && at->address == address ? &*at : nullptr;
}

const RegDef* RegMap::FindCovering(uint32_t address) const {
    if (const RegDef* reg = Find(address)) {
        return reg;
    }
    // Looking one address down is enough because no register is longer than two bytes. The test
    // for 0 keeps the subtraction from wrapping.
    const RegDef* below = address > 0 ? Find(address - 1) : nullptr;
    return below != nullptr && RegisterBytes(*below) > 1 ? below : nullptr;
}

// High bit first: offset 2 and width 3 give "[4:2]", a single bit at 5 gives "[5]".
std::string FieldBitsText(const RegField& field) {
    if (field.bitWidth == 1) {
        return FormatText("[%d]", field.bitOffset);
    }
    return FormatText("[%d:%d]", field.bitOffset + field.bitWidth - 1, field.bitOffset);
}

std::optional<RegAccess> ParseRegAccess(const std::string& text) {
    for (const auto& entry : kAccessTexts) {
        if (text == entry.text) {
            return entry.access;
        }
    }
    return std::nullopt;
}

const char* RegAccessText(RegAccess access) {
    for (const auto& entry : kAccessTexts) {
        if (entry.access == access) {
            return entry.text;
        }
    }
    // Reached for a value the table does not list.
    return "read-write";
}

// Accepts an optional plus sign, then decimal, 0x hexadecimal or # binary digits, then an optional
// scale letter. The result is written on success alone, so the caller's value survives a failed
// parse.
bool ParseSvdNumber(const std::string& text, uint32_t* value) {
    size_t i = 0;
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    unsigned base = 10;
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (i < text.size() && text[i] == '#') {
        base = 2;
        ++i;
    }
    uint64_t n = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const int c = static_cast<unsigned char>(text[i]);
        unsigned digit = 0;
        // Hexadecimal letters are recognised in every base and then refused by the base test, so
        // "12a" fails at once. A character that is no digit at all ends the loop and is left for
        // the scale check.
        if (std::isdigit(c)) {
            digit = static_cast<unsigned>(c - '0');
        } else if (std::isxdigit(c)) {
            digit = static_cast<unsigned>(std::tolower(c) - 'a' + 10);
        } else {
            break;
        }
        if (digit >= base) {
            return false;
        }
        n = n * base + digit;
        // Checking after each digit keeps n within 32 bits before the next multiplication, so the
        // 64-bit product cannot overflow however long the text is.
        if (n > 0xFFFFFFFFull) {
            return false;
        }
    }
    // Refuses empty text and a bare prefix such as "0x" or "#".
    if (digits == 0) {
        return false;
    }
    if (i < text.size()) {
        static constexpr char kScales[] = "kmgt";
        const char* scale = std::strchr(kScales, std::tolower(static_cast<unsigned char>(text[i])));
        // strchr also finds the terminating zero, so a zero character in the text has to be
        // excluded separately. The letter must come last: "4k" is accepted, "4kB" is not.
        if (scale == nullptr || *scale == '\0' || i + 1 != text.size()) {
            return false;
        }
        // Multiplies once per letter up to the one found: k once, m twice, so "2m" becomes 2 *
        // 1024 * 1024 = 2097152.
        for (const char* s = kScales; s <= scale; ++s) {
            n *= 1024;
        }
        if (n > 0xFFFFFFFFull) {
            return false;
        }
    }
    *value = static_cast<uint32_t>(n);
    return true;
}

// Yields a value and a mask whose set bits are the ones that must match. Plain numbers get a full
// mask; x digits in a binary pattern clear theirs.
bool ParseSvdEnumValue(const std::string& text, uint32_t* value, uint32_t* mask) {
    const size_t at = text.compare(0, 1, "+") == 0 ? 1 : 0;
    size_t digits = 0;
    if (text.compare(at, 1, "#") == 0) {
        digits = at + 1;
    } else if (text.compare(at, 2, "0b") == 0 || text.compare(at, 2, "0B") == 0) {
        digits = at + 2;
    } else {
        // Decimal or 0x hexadecimal, without the multipliers of other numbers.
        *mask = 0xFFFFFFFFu;
        const std::string number = text.substr(at);
        const bool hex = number.compare(0, 2, "0x") == 0 || number.compare(0, 2, "0X") == 0;
        const size_t first = hex ? 2 : 0;
        if (number.size() == first) {
            return false;
        }
        // Checking the digits here keeps scale letters and a second plus sign from reaching
        // ParseSvdNumber, which would accept them.
        for (size_t i = first; i < number.size(); ++i) {
            const int c = static_cast<unsigned char>(number[i]);
            if (hex ? !std::isxdigit(c) : !std::isdigit(c)) {
                return false;
            }
        }
        return ParseSvdNumber(number, value);
    }
    // Binary, most significant bit first; an x is a bit of any value.
    if (digits == text.size() || text.size() - digits > 32) {
        return false;
    }
    // Both words grow digit by digit, and an x adds 0 to each. For #1x0 bits is 100 and care is
    // 101; with the bits above the three digits set, the mask is 0xFFFFFFFD and the value 4, which
    // 4 and 6 both match under that mask. At 32 digits there is nothing above to set, and a shift
    // by 32 would be undefined.
    uint32_t bits = 0;
    uint32_t care = 0;
    for (size_t i = digits; i < text.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (c != '0' && c != '1' && c != 'x') {
            return false;
        }
        bits = bits << 1 | (c == '1' ? 1u : 0u);
        care = care << 1 | (c == 'x' ? 0u : 1u);
    }
    // Bits above the ones written are 0, as for any number.
    const size_t width = text.size() - digits;
    *mask = width >= 32 ? care : care | ~((1u << width) - 1);
    *value = bits;
    return true;
}

// Produces one index text per element of a register array. On failure reason is set and indices
// may hold a partial list, so it must not be used then.
bool ExpandDimIndex(uint32_t dim, const std::string& dimIndex, std::vector<std::string>* indices,
                    std::string* reason) {
    indices->clear();
    if (dim == 0) {
        *reason = "<dim> is 0";
        return false;
    }
    // The bound also limits how many strings the loops below can create.
    if (dim > RegMap::kLastAddress + 1) {
        *reason = FormatText("<dim> %u is more than the chip has registers", dim);
        return false;
    }
    if (dimIndex.empty()) {
        for (uint32_t i = 0; i < dim; ++i) {
            indices->push_back(std::to_string(i));
        }
        return true;
    }
    const size_t dash = dimIndex.find('-');
    // A dash means a range when there is no comma; "A-C,D" is read as a list of the two names
    // "A-C" and "D".
    if (dash != std::string::npos && dimIndex.find(',') == std::string::npos) {
        const std::string first = dimIndex.substr(0, dash);
        const std::string last = dimIndex.substr(dash + 1);
        uint32_t a = 0;
        uint32_t b = 0;
        if (ParseSvdNumber(first, &a) && ParseSvdNumber(last, &b) && a <= b) {
            // The count needs 64 bits, as the range 0 to 0xFFFFFFFF has one element more than 32
            // bits can hold. It is compared with dim before anything is added, so a huge range is
            // refused without being expanded. "3-6" needs a dim of 4.
            const uint64_t named = uint64_t{b} - a + 1;
            if (named != dim) {
                *reason = FormatText("<dimIndex> \"%s\" names %llu elements, <dim> is %u",
                                     dimIndex.c_str(), static_cast<unsigned long long>(named), dim);
                return false;
            }
            // Counting the entries instead of testing i <= b lets the loop end even when b is
            // 0xFFFFFFFF, where i would wrap to 0. The indices come out in decimal even if the
            // range was written in hexadecimal.
            for (uint32_t i = a; indices->size() < dim; ++i) {
                indices->push_back(std::to_string(i));
            }
        } else if (first.size() == 1 && last.size() == 1 && std::isupper(first[0]) &&
                   std::isupper(last[0]) && first[0] <= last[0]) {
            for (char c = first[0]; c <= last[0]; ++c) {
                indices->push_back(std::string(1, c));
            }
        } else {
            *reason = "<dimIndex> \"" + dimIndex + "\" is not a range";
            return false;
        }
    } else {
        size_t start = 0;
        // The loop also runs when start equals the size, which happens after a trailing comma:
        // "A,B," then yields an empty last item and is refused. Without one, start ends up past
        // the size and the loop stops.
        while (start <= dimIndex.size()) {
            const size_t comma = std::min(dimIndex.find(',', start), dimIndex.size());
            const std::string item = dimIndex.substr(start, comma - start);
            if (item.empty()) {
                *reason = "<dimIndex> \"" + dimIndex + "\" has an empty name";
                return false;
            }
            indices->push_back(item);
            start = comma + 1;
        }
    }
    // Catches letter ranges and lists of the wrong length, such as "A-C" with a dim of 4; numeric
    // ranges were compared above.
    if (indices->size() != dim) {
        *reason = FormatText("<dimIndex> \"%s\" names %u elements, <dim> is %u", dimIndex.c_str(),
                             static_cast<unsigned>(indices->size()), dim);
        return false;
    }
    return true;
}
