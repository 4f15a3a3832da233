/*
 * Writes the register bytes listed in one INI section to the chip, key by key. The path overload
 * takes a snapshot of the file and passes it to the reader overload, which parses, writes,
 * journals and logs. Each key is checked only when its turn comes, between writes, so a return of
 * false does not mean that the chip is untouched.
 */
#include "regedit/reg_section_loader.h"

#include <cstdint>
#include <vector>

#include "chip/chip_device.h"
#include "files/ini_file.h"
#include "link/format_text.h"
#include "regedit/hex_text.h"
#include "regedit/write_journal.h"
#include "ui/log_route.h"

bool LoadRegSection(ChipDevice& chip, const std::string& path, LogRoute* log,
                    const MessageCallback& messages, WriteJournal* journal) {
    // One read for the whole section: a read per key would make a long section quadratic. A
    // file that does not read has no [LoadReg]; why is logged before that is said.
    std::string reason;
    const IniFile ini = IniFile(path.c_str()).Snapshot(&reason);
    if (!reason.empty()) {
        LogErrorToMainWindow(log, reason);
    }
    return LoadRegSection(chip, ini, path, log, messages, journal);
}

bool LoadRegSection(ChipDevice& chip, const IniFile& ini, const std::string& path, LogRoute* log,
                    const MessageCallback& messages, WriteJournal* journal) {
    if (!ini.HasSection(kLoadRegSection)) {
        messages("[LoadReg] is not found in INI.");
        return false;
    }
    std::vector<std::string> keys;
    ini.GetKeyList(kLoadRegSection, keys);
    LogToMainWindow(log, "Start loading reg from " + path + ":");
    for (const std::string& key : keys) {
        uint32_t address = 0;
        // The upper limit matters because the journal takes a 16-bit address: key 10000 parses as
        // 0x10000, which the cast below would turn into 0.
        if (!ParseWholeHex(key, &address) || address > 0xFFFF) {
            messages(FormatText("Bad register \"%s\" in [LoadReg] of INI file.", key.c_str()));
            return false;
        }
        // The -1 default marks a value that could not be had. The unsigned comparison refuses
        // other negatives along with large values: -2 becomes 0xFFFFFFFE, and 1FF is 511, above
        // 0xFF.
        const int32_t value = ini.GetInt(kLoadRegSection, key.c_str(), -1, 16);
        if (value == -1 || static_cast<uint32_t>(value) > 0xFF) {
            messages(
                FormatText("Bad value for register %s in [LoadReg] of INI file.", key.c_str()));
            return false;
        }
        if (chip.WriteRegister(static_cast<int>(address), static_cast<uint8_t>(value)) == 0) {
            messages(chip.GetErrorText());
            if (journal != nullptr && chip.GetErrorUnconfirmed()) {
                // Sent, but the adapter failed before its reply: the chip may hold it.
                journal->Record(static_cast<uint16_t>(address), static_cast<uint8_t>(value),
                                WriteOrigin::IniFile, false);
            }
            return false;
        }
        if (journal != nullptr) {
            journal->Record(static_cast<uint16_t>(address), static_cast<uint8_t>(value),
                            WriteOrigin::IniFile);
        }
        // Logged after the write, so the lines under the start message name only registers the
        // chip took.
        LogToMainWindow(log, FormatText("    0x%X <-- 0x%02X\n", static_cast<unsigned>(address),
                                        static_cast<unsigned>(value)));
    }
    messages("Load reg OK.");
    return true;
}
