#include "link/error_text.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::string& PendingText() {
    static std::string text;
    return text;
}

std::string& HandedOutText() {
    static std::string text;
    return text;
}

}  // namespace

void ReportError(const char* format, ...) {
    // A fixed 512-byte area: messages longer than 511 characters are cut.
    char line[512];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (written > 0) {
        PendingText().append(line);
    }
}

const char* GetErrorText() {
    HandedOutText() = PendingText();
    PendingText().clear();
    return HandedOutText().c_str();
}

void ClearErrorText() {
    PendingText().clear();
}

size_t ErrorTextSize() {
    return PendingText().size();
}

void KeepErrorText(size_t size) {
    if (PendingText().size() > size) {
        PendingText().resize(size);
    }
}
