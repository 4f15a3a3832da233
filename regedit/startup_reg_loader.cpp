#include "regedit/startup_reg_loader.h"

#include <cstdint>
#include <vector>

#include "chip/chip_device.h"
#include "files/ini_file.h"
#include "link/error_text.h"
#include "link/format_text.h"
#include "regedit/hex_text.h"
#include "regedit/reg_dump_file.h"
#include "regedit/write_journal.h"
#include "ui/log_route.h"

void LoadStartupRegisters(const IniFile& configured, int slot, ChipDevice& chip, LogRoute* log,
                          WriteJournal* journal) {
    // One read for the whole section: a read per key would make a long section quadratic.
    const IniFile ini = configured.Snapshot();
    LogToMainWindow(log, "Load regs from " + ini.GetPath());
    const std::string section = FormatText("LoadReg%d", slot);
    const std::string file = ini.GetString(section.c_str(), "pvreg");
    if (!file.empty()) {
        LoadRegisterFile(file, chip, log, journal);
    }
    std::vector<std::string> keys;
    ini.GetKeyList(section.c_str(), keys);
    for (const std::string& key : keys) {
        const int32_t value = ini.GetInt(section.c_str(), key.c_str(), -1, 16);
        uint32_t address = 0;
        // "pvreg" and any other key that is not a number in full is no register.
        if (value == -1 || !ParseWholeHex(key, &address)) {
            continue;
        }
        LogToMainWindow(
            log, FormatText("Write reg:%02x val:%02x \n", address, static_cast<uint32_t>(value)));
        const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
        if (chip.WriteRegisters(static_cast<int>(address & 0xFFFF), &byte, 1) == 0) {
            // Otherwise the log would show the write above as if it had happened.
            const std::string reason = chip.GetErrorText();
            LogErrorToMainWindow(log, reason, chip.GetErrorIsDevice());
            if (journal != nullptr && chip.GetErrorUnconfirmed()) {
                journal->Record(static_cast<uint16_t>(address & 0xFFFF), byte, WriteOrigin::Startup,
                                false);
            }
        } else if (journal != nullptr) {
            journal->Record(static_cast<uint16_t>(address & 0xFFFF), byte, WriteOrigin::Startup);
        }
    }
}

void LoadRegisterFile(const std::string& path, ChipDevice& chip, LogRoute* log,
                      WriteJournal* journal) {
    LogToMainWindow(log, "    Load regs from " + path);
    RegImage image{};
    std::string reason;
    const DumpFileStatus status = ReadDumpFile(path, image, &reason);
    if (status != DumpFileStatus::Ok) {
        LogErrorToMainWindow(log, DumpFileStatusText(status, DumpFileReport::StartupLog, path));
        LogErrorToMainWindow(log, reason);
        return;
    }
    if (WriteImageToChip(chip, image, journal, WriteOrigin::Startup) == 0) {
        // The transport's reasons are not shown here; dropped, so they do not turn up in the
        // next error line.
        chip.GetErrorText();
        LogErrorToMainWindow(log, "Failed to Write reg from file. \n", chip.GetErrorIsDevice());
        return;
    }
    LogToMainWindow(log, FormatText("Load all reg OK from %s \n", path.c_str()));
}
