/*
 * Turns one edit by the user into chip traffic, log lines and journal entries. A field edit reads
 * its register, merges the new bits and then takes the same path as a whole-register write, so
 * logging, journalling and the hook sit in one place. A false result does not prove the chip is
 * unchanged, since the read-back can fail after a good write.
 */
#include "regedit/user_write.h"

#include "chip/chip_device.h"
#include "link/format_text.h"
#include "regedit/reg_field_bits.h"
#include "regedit/write_journal.h"
#include "ui/log_route.h"

namespace {

// Low byte first: {0x34, 0x12} gives 0x1234 for count 2 and 0x34 for count 1.
uint32_t FromBytes(const uint8_t* bytes, int count) {
    return count > 1 ? static_cast<uint32_t>(bytes[0] | bytes[1] << 8) : bytes[0];
}

}  // namespace

bool WriteRegisterByUser(const UserWriteRoute& route, uint16_t address, int bytes, uint32_t value,
                         uint32_t* readBack) {
    ChipDevice& chip = *route.chip;
    // Sizes above 2 are cut to a word; 0x1234 written as a word at 0x10 puts 0x34 in 0x10 and 0x12
    // in 0x11.
    const int count = bytes > 1 ? 2 : 1;
    const uint8_t data[2] = {static_cast<uint8_t>(value & 0xFF),
                             static_cast<uint8_t>(value >> 8 & 0xFF)};
    for (int i = 0; i < count; ++i) {
        LogToMainWindow(route.log,
                        FormatText("0x%X <-- 0x%02X by user", static_cast<unsigned>(address + i),
                                   static_cast<unsigned>(data[i])));
    }
    const bool written = count == 1 ? chip.WriteRegister(address, data[0]) != 0
                                    : chip.WriteRegisters(address, data, count) != 0;
    if (written) {
        if (route.journal != nullptr) {
            route.journal->RecordBlock(address, data, count, WriteOrigin::User);
        }
        // Runs before the read-back, so the hook fires even if that read then fails.
        if (route.onWrite) {
            route.onWrite();
        }
    }
    uint8_t back[2] = {};
    // A failed write skips the read, so the error reported below is the write's own.
    if (!written || chip.ReadRegisters(address, back, count) == 0) {
        const std::string reason = chip.GetErrorText();
        LogErrorToMainWindow(route.log, reason, chip.GetErrorIsDevice());
        // A failed read-back adds no entry here, because its write was already journalled as
        // confirmed above.
        if (!written && route.journal != nullptr && chip.GetErrorUnconfirmed()) {
            // Sent, but the adapter failed before its reply: the chip may hold it.
            for (int i = 0; i < count; ++i) {
                route.journal->Record(static_cast<uint16_t>(address + i), data[i],
                                      WriteOrigin::User, false);
            }
        }
        return false;
    }
    *readBack = FromBytes(back, count);
    return true;
}

bool WriteFieldReadFirst(const UserWriteRoute& route, const RegDef& reg, const RegField& field,
                         uint32_t fieldValue, uint32_t* read, uint32_t* readBack) {
    ChipDevice& chip = *route.chip;
    const int count = RegisterBytes(reg) > 1 ? 2 : 1;
    uint8_t now[2] = {};
    if (chip.ReadRegisters(static_cast<int>(reg.address), now, count) == 0) {
        const std::string reason = chip.GetErrorText();
        LogErrorToMainWindow(route.log,
                             FormatText("%s of 0x%X not written: reading the register failed: ",
                                        field.name.c_str(), reg.address) +
                                 reason,
                             chip.GetErrorIsDevice());
        return false;
    }
    *read = FromBytes(now, count);
    // If *read is 0xA5 and the field is bits 0 to 3, a fieldValue of 2 sends 0xA2. *read stays
    // filled even when this write fails.
    return WriteRegisterByUser(route, static_cast<uint16_t>(reg.address), count,
                               InsertField(*read, field, fieldValue), readBack);
}
