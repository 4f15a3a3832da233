// The 32-bit unsigned conversion over arbitrary text in every base the program uses, checked
// against the C library's own conversion where the two must agree.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/unsigned_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Base 2 is left out: newer C libraries read a "0b" prefix there, which we do not.
    for (int base : {8, 10, 16}) {
        const char* end = nullptr;
        const uint32_t value = ConvertUnsigned32(text.c_str(), base, &end);
        if (end < text.c_str() || end > text.c_str() + text.size()) {
            std::abort();
        }
        // strtoull stops at the same place; where it does not overflow 64 bits and the text
        // has no sign, its value clamped to 32 bits is ours.
        char* libEnd = nullptr;
        errno = 0;
        const unsigned long long wide = std::strtoull(text.c_str(), &libEnd, base);
        if (libEnd != end) {
            std::abort();
        }
        const bool signless = text.find_first_of("+-") == std::string::npos;
        if (errno == 0 && signless) {
            const uint32_t clamped =
                wide > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(wide);
            if (clamped != value) {
                std::abort();
            }
        }
    }
    return 0;
}
