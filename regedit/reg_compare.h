#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "regedit/message_callback.h"
#include "regedit/reg_dump_file.h"

class ChipDevice;
class LogRoute;

// A register whose value on the chip differs from a dump file's.
struct RegDifference {
    int address;
    std::string page;  // the page that shows it; empty for a register in no page
    uint8_t chipValue;
    uint8_t fileValue;
};

// Every register of the two images that differs, in address order.
std::vector<RegDifference> CompareImages(uint16_t chipId, const RegImage& chip,
                                         const RegImage& file);

// "Compare with dump..." once its file is chosen: reads the file, then the chip's 512
// registers, and compares them. On a file or chip failure the reason goes to messages and
// false is returned; for a file that does not read, the path and why are logged through log
// (when given) first.
bool CompareWithDumpFile(ChipDevice& chip, const std::string& path,
                         std::vector<RegDifference>* differences, const MessageCallback& messages,
                         LogRoute* log = nullptr);
