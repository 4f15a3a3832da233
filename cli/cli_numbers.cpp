/*
 * Turns command-line text into checked numbers. The parsers share one pattern: the text is
 * converted into a local, a range test follows, and the caller's variable is written last, so a
 * failed parse leaves it as it was. The hexadecimal ones lean on shared converters, ParseSeconds
 * on std::from_chars.
 */
#include "cli/cli_numbers.h"

#include <charconv>
#include <cmath>

#include "regedit/hex_text.h"

namespace {

bool ParseHexAtMost(const std::string& text, uint32_t max, uint32_t* value) {
    uint32_t parsed = 0;
    if (!ParseWholeHex(text, &parsed) || parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace

bool ParseAddressByte(const std::string& text, uint8_t* value) {
    uint32_t parsed = 0;
    if (!ParseHexAtMost(text, 0xFF, &parsed)) {
        return false;
    }
    *value = static_cast<uint8_t>(parsed);
    return true;
}

bool ParseRegisterAddress(const std::string& text, uint16_t* value) {
    uint32_t parsed = 0;
    if (!ParseHexAtMost(text, 0xFFFF, &parsed)) {
        return false;
    }
    *value = static_cast<uint16_t>(parsed);
    return true;
}

bool ParseRegisterCount(const std::string& text, uint32_t* value) {
    uint32_t parsed = 0;
    if (!ParseWholeHex(text, &parsed) || parsed == 0) {
        return false;
    }
    *value = parsed;
    return true;
}

// The sum is one past the last register: FFFF with 1 gives 10000 and fits, FFFF with 2 does not.
bool FitsRegisterSpace(uint32_t reg, uint64_t count) {
    return uint64_t{reg} + count <= 0x10000;
}

bool ParseRegisterValue(const std::string& text, uint8_t* value) {
    uint32_t parsed = 0;
    if (!ParseHexCell(text, &parsed) || parsed > 0xFF) {
        return false;
    }
    *value = static_cast<uint8_t>(parsed);
    return true;
}

bool ParseSeconds(const std::string& text, double max, double* value) {
    double parsed = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, parsed, std::chars_format::fixed);
    // The fixed format leaves the exponent of "1e3" unread, so the end test rejects it; from_chars
    // also takes "inf" and "nan", hence isfinite.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed) || parsed <= 0 ||
        parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}
