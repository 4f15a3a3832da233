#include "regedit/hex_text.h"

#include "ui/unsigned_conversion.h"

bool ParseWholeHex(const std::string& text, uint32_t* value) {
    const char* begin = text.c_str();
    const char* end = begin;
    const uint32_t converted = ConvertUnsigned32(begin, 16, &end);
    // A NUL inside the text ends the number short of the end.
    if (end == begin || end != begin + text.size()) {
        return false;
    }
    *value = converted;
    return true;
}

bool ParseHexCell(const std::string& text, uint32_t* value) {
    if (text.empty()) {
        *value = 0;
        return true;
    }
    return ParseWholeHex(text, value);
}
