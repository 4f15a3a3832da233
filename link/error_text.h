#pragma once

#include <cstddef>

#include "link/format_text.h"

// The process-wide error text of the device link and the chip object. A failing operation
// returns 0 and appends its reason here; every layer it passed through adds its own line,
// innermost first. Only the GUI thread reports and fetches, so nothing is locked.

// Formats one message (at most 511 characters; longer output is cut) and appends it.
void ReportError(const char* format, ...) PV_PRINTF_FORMAT(1, 2);

// Hands out the accumulated text and empties it. The pointer stays valid until the next call.
const char* GetErrorText();

// Empties the text without handing it out.
void ClearErrorText();

// Characters waiting to be handed out; for watching that the text stays bounded.
size_t ErrorTextSize();

// Drops what was appended since the text had this size (ErrorTextSize): the messages of a step
// whose outcome the caller ignores.
void KeepErrorText(size_t size);
