#include "shell/startup_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "files/ini_file.h"
#include "link/adapter_hints.h"
#include "link/format_text.h"
#include "ui/unsigned_conversion.h"

std::string FormIniPath(const std::string& workingDirectory) {
    constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);
    std::string path = workingDirectory;
#ifdef _WIN32
    // Windows takes either separator: the whole path is written in its own one.
    std::replace(path.begin(), path.end(), '/', kSeparator);
#endif
    return path + kSeparator + kIniFileName;
}

std::string CurrentDirectory() {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : cwd.string();
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        return false;
    }
    return !std::filesystem::is_directory(status);
}

std::string SlotKeyName(int slot) {
    return FormatText("i2c_adr%d", slot);
}

int32_t ReadSlotAddress(const IniFile& ini, int slot) {
    return ini.GetInt(kCommonSection, SlotKeyName(slot).c_str(), -1, 16);
}

int ReadRestingWait(const IniFile& ini) {
    std::string value = ini.GetString(kCommonSection, kReplyWaitKey, "");
    for (char& c : value) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (value.empty() || value == "busy") {
        return 0;
    }
    return value == "rest" ? 1 : -1;
}

namespace {

// Empty when the slot's value is absent (or reads as -1, as the all-ones value does) or gives
// an address a chip can have; else what to show. A text without a hexadecimal digit would read
// as 0, and a value whose low byte (what goes to the chip) is 0 is the general-call address,
// which every chip on the bus answers: both are refused with the key and the text.
std::string SlotAddressProblem(const IniFile& ini, int slot) {
    const int32_t address = ReadSlotAddress(ini, slot);
    if (address == -1) {
        return std::string();
    }
    const std::string key = SlotKeyName(slot);
    // What GetInt converts: the first 64 characters.
    std::string text = ini.GetString(kCommonSection, key.c_str(), "");
    const bool longer = text.size() > 64;
    text.resize(std::min<size_t>(text.size(), 64));
    const char* end = nullptr;
    ConvertUnsigned32(text.c_str(), 16, &end);
    const bool digits = end != text.c_str();
    if (longer) {
        text += "...";
    }
    if (!digits) {
        return FormatText("%s=%s in INI is not a hexadecimal I2C address.", key.c_str(),
                          text.c_str());
    }
    if ((address & 0xFF) == 0) {
        return FormatText("%s=%s in INI is the general-call address 0x00, no chip's.", key.c_str(),
                          text.c_str());
    }
    return std::string();
}

}  // namespace

bool CheckIniFile(const IniFile& ini, std::string* reason) {
    if (!FileExists(ini.GetPath())) {
        *reason = ini.GetPath() + " not found.";
        return false;
    }
    // Read as an empty file, one that cannot be read would name no chip: said with why.
    std::string unreadable;
    if (!ini.CanRead(&unreadable)) {
        *reason = "No i2c_adr0 or i2c_adr1 found in INI.\n" + unreadable;
        return false;
    }
    // One read for every key looked at here.
    const IniFile text = ini.Snapshot();
    if (ReadRestingWait(text) < 0) {
        *reason = FormatText("%s=%s in INI is neither busy nor rest.", kReplyWaitKey,
                             text.GetString(kCommonSection, kReplyWaitKey, "").c_str());
        return false;
    }
    bool named = false;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        *reason = SlotAddressProblem(text, slot);
        if (!reason->empty()) {
            return false;
        }
        named = named || ReadSlotAddress(text, slot) != -1;
    }
    if (!named) {
        *reason = "No i2c_adr0 or i2c_adr1 found in INI.";
    }
    return named;
}

std::string BenchFolderNeededText(const InstalledAids& aids) {
    std::string text =
        "PVTool needs a bench folder: a folder with PVTool.ini, whose [Common] keys i2c_adr0 and "
        "i2c_adr1 name the chips' I2C slave address bytes (man PVTool). Start PVTool in such a "
        "folder, or choose one at the next start.\n";
    if (aids.demo) {
        text += "Without hardware, pvtool-demo starts PVTool on a simulated bench.\n";
    }
    return text;
}
