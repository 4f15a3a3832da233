// The hexadecimal texts of the register editor: a cell's text (ParseHexCell) and a register key
// (ParseWholeHex), checked against the C library's conversion. What parses as a byte or an
// address also comes back the same through the forms the program writes ("%02X", "%X").

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "regedit/hex_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    uint32_t key = 0xDEADBEEF;
    const bool whole = ParseWholeHex(text, &key);
    // The library's conversion reads the same text up to a NUL; the text is whole only when it
    // read at least one digit and stopped at the end.
    char* libEnd = nullptr;
    errno = 0;
    const unsigned long long wide = std::strtoull(text.c_str(), &libEnd, 16);
    const bool libWhole = libEnd != text.c_str() && libEnd == text.c_str() + text.size();
    if (whole != libWhole) {
        std::abort();
    }
    if (!whole && key != 0xDEADBEEF) {
        std::abort();  // the value is written only when the text parses
    }
    if (whole && errno == 0 && text.find_first_of("+-") == std::string::npos) {
        const uint32_t clamped = wide > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(wide);
        if (key != clamped) {
            std::abort();
        }
    }

    uint32_t cell = 0xDEADBEEF;
    const bool cellParsed = ParseHexCell(text, &cell);
    if (text.empty() ? !cellParsed || cell != 0 : cellParsed != whole || (whole && cell != key)) {
        std::abort();
    }

    // A byte shown in a cell, and an address logged, read back as themselves.
    char shown[16];
    if (cellParsed && cell <= 0xFF) {
        std::snprintf(shown, sizeof shown, "%02X", cell);
        uint32_t again = 0;
        if (!ParseHexCell(shown, &again) || again != cell) {
            std::abort();
        }
    }
    if (whole && key <= 0xFFFF) {
        std::snprintf(shown, sizeof shown, "0x%X", key);
        uint32_t again = 0;
        if (!ParseWholeHex(shown, &again) || again != key) {
            std::abort();
        }
    }
    return 0;
}
