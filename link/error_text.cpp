/*
 * Keeps the error state twice: a pending side that reports append to, and a handed-out side that
 * GetErrorText fills before it clears the pending one. The kind and the unconfirmed mark move with
 * the text, so a caller can still ask about a failure after fetching its message.
 */
#include "link/error_text.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// A function-local static is built on first use, so a report made during static initialization
// still finds a constructed string.
std::string& PendingText() {
    static std::string text;
    return text;
}

std::string& HandedOutText() {
    static std::string text;
    return text;
}

LinkFailure g_pendingKind = LinkFailure::None;
// Size of the pending text before the message that gave it its kind.
size_t g_kindAt = 0;
LinkFailure g_handedOutKind = LinkFailure::None;
bool g_pendingUnconfirmed = false;
bool g_handedOutUnconfirmed = false;

void Append(LinkFailure kind, const char* format, va_list args) {
    // A fixed 512-byte area: messages longer than 511 characters are cut.
    char line[512];
    const int written = std::vsnprintf(line, sizeof line, format, args);
    if (written > 0) {
        // Only the first message with a kind sets it. Its start is noted before the text is
        // appended, so DropErrorTextAfter can tell whether that message was removed.
        if (g_pendingKind == LinkFailure::None && kind != LinkFailure::None) {
            g_pendingKind = kind;
            g_kindAt = PendingText().size();
        }
        PendingText().append(line);
    }
}

}  // namespace

bool IsDeviceFailure(LinkFailure kind) {
    return kind != LinkFailure::None && kind != LinkFailure::Misuse;
}

void ReportError(LinkFailure kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Append(kind, format, args);
    va_end(args);
}

void ReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Append(LinkFailure::None, format, args);
    va_end(args);
}

const char* GetErrorText() {
    // The text is copied, so the returned pointer survives new reports and changes only with the
    // next fetch.
    HandedOutText() = PendingText();
    g_handedOutKind = g_pendingKind;
    g_handedOutUnconfirmed = g_pendingUnconfirmed;
    ClearErrorText();
    return HandedOutText().c_str();
}

LinkFailure HandedOutErrorKind() {
    return g_handedOutKind;
}

LinkFailure PendingErrorKind() {
    return g_pendingKind;
}

void ClearErrorText() {
    PendingText().clear();
    g_pendingKind = LinkFailure::None;
    g_pendingUnconfirmed = false;
}

void MarkErrorUnconfirmed() {
    g_pendingUnconfirmed = true;
}

bool HandedOutErrorUnconfirmed() {
    return g_handedOutUnconfirmed;
}

bool PendingErrorUnconfirmed() {
    return g_pendingUnconfirmed;
}

size_t ErrorTextSize() {
    return PendingText().size();
}

void DropErrorTextAfter(size_t size) {
    if (PendingText().size() > size) {
        PendingText().resize(size);
    }
    // If the message with the kind began at 20, dropping back to 20 removes it and its kind;
    // dropping to 25 leaves part of it, and the kind stays.
    if (g_pendingKind != LinkFailure::None && size <= g_kindAt) {
        g_pendingKind = LinkFailure::None;  // the message that gave it went too
    }
}
