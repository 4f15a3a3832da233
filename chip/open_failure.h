#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/error_text.h"

// What a chip that failed to open leaves for the user, in a message, a log entry or on the
// command line: one text for all three.

// "Failed to open PV for I2C addr 0x<address>", then the chip's reason (its error text, ending
// in a line break) and the adapter search's advice, and, when the chip did not acknowledge
// (kind), who answers on the bus (BusAnswerAfterFailure). blankLine: a blank line after the
// first line, as a message shows it; a log entry has none. The advice is taken.
std::string ChipOpenFailureText(unsigned address, const std::string& reason, LinkFailure kind,
                                bool blankLine);

// "Answering on this bus: 0x2C, 0x50", or the line for an empty bus.
std::string BusAnswerLine(const std::vector<uint8_t>& answering);

// For the kind of failure a chip failed to open with: when the chip did not acknowledge, probes
// the bus and returns BusAnswerLine of what answered; otherwise, or when the probe itself
// fails, an empty text (the error text is left empty either way).
std::string BusAnswerAfterFailure(LinkFailure kind);
