#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/error_text.h"

// What follows a chip's "Failed to open" text when the chip did not acknowledge: which slave
// address bytes did answer on the bus, or that none did.

// "Answering on this bus: 0x2C, 0x50", or the line for an empty bus.
std::string BusAnswerLine(const std::vector<uint8_t>& answering);

// For the kind of failure a chip failed to open with: when the chip did not acknowledge, probes
// the bus and returns BusAnswerLine of what answered; otherwise, or when the probe itself
// fails, an empty text (the error text is left empty either way).
std::string BusAnswerAfterFailure(LinkFailure kind);
