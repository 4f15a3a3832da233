#include "shell/startup_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "files/ini_file.h"
#include "link/adapter_hints.h"
#include "link/format_text.h"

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

bool CheckIniFile(const IniFile& ini, std::string* reason) {
    if (!FileExists(ini.GetPath())) {
        *reason = ini.GetPath() + " not found.";
        return false;
    }
    if (ReadRestingWait(ini) < 0) {
        *reason = FormatText("%s=%s in INI is neither busy nor rest.", kReplyWaitKey,
                             ini.GetString(kCommonSection, kReplyWaitKey, "").c_str());
        return false;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (ReadSlotAddress(ini, slot) != -1) {
            return true;
        }
    }
    *reason = "No i2c_adr0 or i2c_adr1 found in INI.";
    return false;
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
