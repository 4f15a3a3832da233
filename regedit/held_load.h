#pragma once

#include <string>
#include <vector>

#include "regedit/message_callback.h"

class ChipDevice;
class LogRoute;
class WriteJournal;

// One of the register editor's loads of a chosen file: "Load all reg..." (LoadDumpFile) or
// "Load reg from ini ..." (LoadRegSection).
using RegisterLoad = bool (*)(ChipDevice& chip, const std::string& path, LogRoute* log,
                              const MessageCallback& messages, WriteJournal* journal);

// What a load ended with: whether it wrote all it should, and its messages in order, held back
// so the caller can report the writes first (the last message is the failure's, when it
// failed).
struct HeldLoad {
    bool ok = false;
    std::vector<std::string> messages;
};

// Runs the load with its messages held back. Its log lines go to log as they come; the writes
// the chip took go into the journal, when there is one.
HeldLoad RunHeldLoad(RegisterLoad load, ChipDevice& chip, const std::string& path, LogRoute* log,
                     WriteJournal* journal);
