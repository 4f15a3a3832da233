#pragma once

#include <string>

#include "regedit/message_callback.h"

class ChipDevice;
class IniFile;
class LogRoute;
class WriteJournal;

// The section that "Load reg from ini ..." reads from a file of the user's choice.
inline constexpr const char* kLoadRegSection = "LoadReg";

// "Load reg from ini ..." once its file is chosen: each key of the file's [LoadReg] section, in
// file order, is a register address (hexadecimal, up to 0xFFFF) and its value a byte
// (hexadecimal), written with the pair rule and logged. The first bad key or failed write
// stops the load with a message; what was written before stays. Each write the chip took goes
// into the journal, when there is one. True when every key was written.
bool LoadRegSection(ChipDevice& chip, const std::string& path, LogRoute* log,
                    const MessageCallback& messages, WriteJournal* journal = nullptr);
// The same over a reader already made (a file's, or a text's); path is the name logged.
bool LoadRegSection(ChipDevice& chip, const IniFile& ini, const std::string& path, LogRoute* log,
                    const MessageCallback& messages, WriteJournal* journal = nullptr);
