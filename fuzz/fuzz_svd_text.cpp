// The numbers and dim names of a register map: an SVD number (ParseSvdNumber), an enumerated
// value with its don't-care bits (ParseSvdEnumValue), and a <dimIndex> for a <dim> taken from
// the first byte (ExpandDimIndex). What must hold: an enumerated value has no bit where it does
// not care, a plain number parses as the enumerated value it also is, and an expanded dim group
// has exactly dim names, none empty.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "regedit/reg_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    uint32_t number = 0xDEADBEEF;
    const bool isNumber = ParseSvdNumber(text, &number);
    if (!isNumber && number != 0xDEADBEEF) {
        std::abort();  // the value is written only when the text parses
    }

    uint32_t value = 0;
    uint32_t mask = 0;
    if (ParseSvdEnumValue(text, &value, &mask)) {
        if ((value & ~mask) != 0) {
            std::abort();
        }
        // A value without don't-care bits written as decimal or 0x is that number.
        const bool binary = text.find_first_of("#bB") != std::string::npos;
        if (!binary && (!isNumber || number != value || mask != 0xFFFFFFFFu)) {
            std::abort();
        }
    }

    if (size > 0) {
        const uint32_t dim = data[0];
        std::vector<std::string> names;
        std::string reason;
        if (ExpandDimIndex(dim, text.substr(1), &names, &reason)) {
            if (names.size() != dim) {
                std::abort();
            }
            for (const std::string& name : names) {
                if (name.empty()) {
                    std::abort();
                }
            }
        } else if (reason.empty()) {
            std::abort();  // a refusal always says why
        }
    }
    return 0;
}
