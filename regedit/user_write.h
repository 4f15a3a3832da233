#pragma once

#include <cstdint>
#include <functional>

#include "regedit/reg_map.h"

class ChipDevice;
class LogRoute;
class WriteJournal;

// A register written by the user, the one path of every page that writes one (a typed cell, a
// field edited by name): the log line, the write, the journal, the window's write hook, the
// register read back. Failures are logged as error lines; nothing is shown otherwise.

// Where a user's write goes; the chip window's, none of them owned.
struct UserWriteRoute {
    ChipDevice* chip = nullptr;
    LogRoute* log = nullptr;
    WriteJournal* journal = nullptr;  // may be empty
    std::function<void()> onWrite;    // after each write the chip took; may be empty
};

// Writes bytes (1, or 2 for a word) of value from address and reads them back into *readBack.
// A byte is logged as "0x%X <-- 0x%02X by user" and written with the pair rule; a word is
// logged a line per byte and written low byte first in one transfer, which the chip's pair area
// takes as a pair. False, with the error logged, when the write or the read-back fails.
bool WriteRegisterByUser(const UserWriteRoute& route, uint16_t address, int bytes, uint32_t value,
                         uint32_t* readBack);

// A field edited: reads the register from the chip, sets the field's bits in what it read to
// fieldValue and writes the register once through WriteRegisterByUser, every other bit as the
// chip held it. If the read fails nothing is written and the log says why. *read gets what was
// read when it worked.
bool WriteFieldReadFirst(const UserWriteRoute& route, const RegDef& reg, const RegField& field,
                         uint32_t fieldValue, uint32_t* read, uint32_t* readBack);
