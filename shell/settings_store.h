#pragma once

#include <QSettings>
#include <QString>

// The per-user store of named integers that the program remembers between runs: under the key
// "ORV PVTool", then the program's name (the executable's base name), group "Settings".
class SettingsStore {
public:
    SettingsStore();

    // The default when the key is absent or not a number.
    int GetInt(const char* key, int defaultValue) const;
    void SetInt(const char* key, int value);

    static QString ApplicationName();

private:
    mutable QSettings settings_;
};
