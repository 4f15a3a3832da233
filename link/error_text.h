#pragma once

#include <cstddef>

#include "link/format_text.h"

// The process-wide error text of the device link and the chip object. A failing operation
// returns 0 and appends its reason here; every layer it passed through adds its own line,
// innermost first. Only the GUI thread reports and fetches, so nothing is locked.

// Beside its text, a failure carries its kind, by which callers decide (whether to probe the
// bus, to offer a reconnect); the text is for people. The kind of an error text is that of its
// first message that has one: the innermost layer's, where the failure happened.
enum class LinkFailure {
    None,           // nothing reported
    NoAdapter,      // no adapter library, no device, none accepted or free
    Refused,        // the library refused a set-up call on the opened adapter
    AdapterGone,    // a call on the opened adapter failed: unplugged, or its USB gone
    OutOfStep,      // a stream taken short, or replies that did not add up
    TimeOut,        // replies that did not come within the bound
    NoAcknowledge,  // a slave did not acknowledge
    WrongChip,      // the chip that answered is not of the family
    NotConnected,   // an access to a chip that is not open
    Misuse,         // an argument or state the program should never give
};

// The adapter or the chip failed (every kind but None and Misuse): a reconnect may help.
bool IsDeviceFailure(LinkFailure kind);

// Formats one message (at most 511 characters; longer output is cut) and appends it. The first
// form says what failed; the second adds what an outer layer was doing, and keeps the kind.
void ReportError(LinkFailure kind, const char* format, ...) PV_PRINTF_FORMAT(2, 3);
void ReportError(const char* format, ...) PV_PRINTF_FORMAT(1, 2);

// Hands out the accumulated text and empties it. The pointer stays valid until the next call.
const char* GetErrorText();
// The kind of the text GetErrorText handed out last; of the text still accumulating.
LinkFailure HandedOutErrorKind();
LinkFailure PendingErrorKind();

// The failing exchange had sent its stream, or part of it, before it failed (its replies never
// came, or did not add up): what it wrote may have reached the chip. Goes with the text as the
// kind does.
void MarkErrorUnconfirmed();
bool HandedOutErrorUnconfirmed();
bool PendingErrorUnconfirmed();

// Empties the text (and its kind) without handing it out.
void ClearErrorText();

// Characters waiting to be handed out; for watching that the text stays bounded.
size_t ErrorTextSize();

// Drops what was appended since the text had this size (ErrorTextSize): the messages of a step
// whose outcome the caller ignores.
void DropErrorTextAfter(size_t size);
