// The register values of INI files, over INI text of any contents: the [LoadReg] section of a
// file the user picks ("Load reg from ini ...") and the [LoadReg0] / [LoadReg1] sections of
// the program's own file (the start-up loading), onto a chip object whose registers live in
// memory. The first input byte picks an access that fails (0: none); the rest is the file.
// What must hold: one message per load, naming the key it stopped at; every write logged,
// in order, as the chip object made it (pair rule included); nothing written past a stop.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/ini_file.h"
#include "fuzz/fake_chip.h"
#include "link/error_text.h"
#include "link/format_text.h"
#include "regedit/reg_section_loader.h"
#include "regedit/startup_reg_loader.h"
#include "ui/log_route.h"

namespace {

struct Lines : LogRoute {
    void AddLine(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

bool IsWrite(const FakeChip::Access& access, int reg, int value) {
    return access.write && access.reg == reg && access.bytes.size() == 1 &&
           (value < 0 || access.bytes[0] == value);
}

// The accesses one WriteRegister(address, value) makes, from `at`; false when they differ.
// A low byte of a pair is followed by its high byte, read first and written back.
bool MatchesWriteRegister(const std::vector<FakeChip::Access>& accesses, size_t& at,
                          unsigned address, unsigned value) {
    const int reg = static_cast<int>(address);
    if (address <= 0x7F && address % 2 == 0) {
        if (at + 3 > accesses.size()) {
            return false;
        }
        const FakeChip::Access& read = accesses[at];
        const bool ok = !read.write && read.reg == reg + 1 &&
                        IsWrite(accesses[at + 1], reg, static_cast<int>(value)) &&
                        IsWrite(accesses[at + 2], reg + 1, -1);
        at += 3;
        return ok;
    }
    if (at + 1 > accesses.size()) {
        return false;
    }
    return IsWrite(accesses[at++], reg, static_cast<int>(value));
}

void CheckChosenFile(const IniFile& ini, int failAt) {
    FakeChip fake;
    fake.FailAccess(failAt);
    Lines log;
    std::vector<std::string> messages;
    LoadRegSection(fake.chip(), ini, "chosen.ini", &log,
                   [&messages](const std::string& text) { messages.push_back(text); });
    Require(messages.size() == 1);
    const std::string& message = messages[0];
    if (message == "[LoadReg] is not found in INI.") {
        Require(!ini.HasSection("LoadReg") && log.lines.empty() && fake.accesses().empty());
        return;
    }
    Require(!log.lines.empty() && log.lines[0] == "Start loading reg from chosen.ini:");
    std::vector<std::string> keys;
    ini.GetKeyList("LoadReg", keys);
    const size_t written = log.lines.size() - 1;
    Require(written <= keys.size());
    size_t at = 0;
    for (size_t i = 1; i < log.lines.size(); ++i) {
        unsigned address = 0;
        unsigned value = 0;
        char end = 0;
        Require(std::sscanf(log.lines[i].c_str(), "    0x%X <-- 0x%02X%c", &address, &value,
                            &end) == 3 &&
                end == '\n' && address <= 0xFFFF && value <= 0xFF);
        Require(log.lines[i] == FormatText("    0x%X <-- 0x%02X\n", address, value));
        Require(MatchesWriteRegister(fake.accesses(), at, address, value));
    }
    if (message == "Load reg OK.") {
        Require(written == keys.size() && at == fake.accesses().size());
        return;
    }
    Require(written < keys.size());
    const std::string& key = keys[written];
    if (message.rfind("Failed to ", 0) == 0) {
        // The write that failed may have done its first steps; nothing after it.
        Require(at < fake.accesses().size() && fake.accesses().size() - at <= 3);
        return;
    }
    Require(at == fake.accesses().size());
    Require(message == FormatText("Bad register \"%s\" in [LoadReg] of INI file.", key.c_str()) ||
            message ==
                FormatText("Bad value for register %s in [LoadReg] of INI file.", key.c_str()));
}

void CheckStartup(const IniFile& ini, int slot, int failAt) {
    FakeChip fake;
    fake.FailAccess(failAt);
    Lines log;
    LoadStartupRegisters(ini, slot, fake.chip(), &log);
    Require(!log.lines.empty() && log.lines[0] == "Load regs from " + ini.GetPath());
    size_t line = 1;
    size_t at = 0;
    const std::string section = FormatText("LoadReg%d", slot);
    if (!ini.GetString(section.c_str(), "pvreg").empty()) {
        // The file's own lines; a file that is written shows as its three blocks.
        Require(log.lines.size() >= 3 && log.lines[1].rfind("    Load regs from ", 0) == 0);
        line = 3;
        // A file that did not read says why on a line of its own.
        const std::string& told = log.lines[2];
        if (told.rfind(std::string(kErrorMark) + "Failed to open ", 0) == 0 ||
            told == std::string(kErrorMark) + "Invalid file length.\n" ||
            told == std::string(kErrorMark) + "Failed to read file.\n") {
            Require(log.lines.size() >= 4 && log.lines[3].rfind(kErrorMark, 0) == 0);
            line = 4;
        }
        while (at < fake.accesses().size() && fake.accesses()[at].bytes.size() > 1) {
            ++at;
        }
    }
    std::vector<std::string> keys;
    ini.GetKeyList(section.c_str(), keys);
    size_t writes = 0;
    for (; line < log.lines.size(); ++line) {
        unsigned address = 0;
        unsigned value = 0;
        Require(std::sscanf(log.lines[line].c_str(), "Write reg:%x val:%x", &address, &value) == 2);
        Require(log.lines[line] == FormatText("Write reg:%02x val:%02x \n", address, value));
        Require(at < fake.accesses().size() &&
                IsWrite(fake.accesses()[at], static_cast<int>(address & 0xFFFF),
                        static_cast<int>(value & 0xFF)));
        ++at;
        ++writes;
        if (failAt != 0 && static_cast<long>(at) == failAt) {
            ++line;
            Require(line < log.lines.size() &&
                    log.lines[line].rfind(std::string(kErrorMark) + "Failed to WriteRegs(", 0) ==
                        0);
        }
    }
    Require(writes <= keys.size() && at == fake.accesses().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const int failAt = data[0] % 8;
    IniFile ini;
    ini.SetPath("PVTool.ini");
    ini.SetText(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    ClearErrorText();
    CheckChosenFile(ini, failAt);
    Require(ErrorTextSize() == 0);
    for (int slot = 0; slot < 2; ++slot) {
        CheckStartup(ini, slot, failAt);
        Require(ErrorTextSize() == 0);
    }
    return 0;
}
