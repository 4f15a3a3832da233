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
    // Texts beside the integers: the folders the program remembers. Empty when absent.
    QString GetText(const char* key) const;
    void SetText(const char* key, const QString& value);

    static QString ApplicationName();

private:
    mutable QSettings settings_;
};
