#pragma once

#include <string>

class ChipDevice;
class IniFile;
class LogRoute;
class WriteJournal;

// What a chip window applies to its chip when it opens, from the [LoadReg0] or [LoadReg1]
// section of the program's INI file (by slot): first the dump file named by "pvreg", then every
// key that is a register address in full, in file order, its value's low byte written as one
// register (no pair rule). Everything is reported in the log; nothing stops the window. The
// writes the chip took go into the journal, when there is one.
void LoadStartupRegisters(const IniFile& ini, int slot, ChipDevice& chip, LogRoute* log,
                          WriteJournal* journal = nullptr);

// Writes a dump file back to the chip (register 0xBA as 0), reporting to the log.
void LoadRegisterFile(const std::string& path, ChipDevice& chip, LogRoute* log,
                      WriteJournal* journal = nullptr);
