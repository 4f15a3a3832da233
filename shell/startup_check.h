#pragma once

#include <cstdint>
#include <string>

class IniFile;
struct InstalledAids;

// The configuration file, looked up in the working directory at start-up.
inline constexpr const char* kIniFileName = "PVTool.ini";
inline constexpr const char* kCommonSection = "Common";
// Chip slots: 0 and 1.
inline constexpr int kSlotCount = 2;

// The working directory, a separator and the file name. A directory that already ends in a
// separator (the root) gives two in a row, which every platform accepts.
std::string FormIniPath(const std::string& workingDirectory);
// The current working directory; empty when it cannot be read.
std::string CurrentDirectory();

// True when the path names something that is not a directory; false when it cannot be
// examined (missing, bad path, no access) or is a directory.
bool FileExists(const std::string& path);

// "i2c_adr0" or "i2c_adr1".
std::string SlotKeyName(int slot);
// The slot's slave address from [Common], base 16; -1 when the slot is not configured.
int32_t ReadSlotAddress(const IniFile& ini, int slot);

// [Common] "reply_wait": "busy" (the default, also when the key is absent or empty) polls the
// adapter for replies without pause; "rest" pauses briefly between looks, to spare the
// processor. Letter case does not matter.
inline constexpr const char* kReplyWaitKey = "reply_wait";
// 1 for "rest", 0 for "busy" or no value, -1 for any other text.
int ReadRestingWait(const IniFile& ini);

// Checks the INI file before any window opens: true when it names at least one chip, else
// false with the message to show in *reason.
bool CheckIniFile(const IniFile& ini, std::string* reason);

// What PVTool needs, said when the bench folder dialog was cancelled: a folder with PVTool.ini
// naming the chips; and pvtool-demo, where it is installed.
std::string BenchFolderNeededText(const InstalledAids& aids);
