/*
 * Keeps remembered values in QSettings, under the group the constructor opens. Each setter syncs
 * at once instead of leaving the write to the event loop.
 */
#include "shell/settings_store.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
constexpr const char* kSettingsKey = "ORV PVTool";
constexpr const char* kSettingsGroup = "Settings";
}  // namespace

// Needs the QCoreApplication to exist. Only the last suffix is dropped: tool.v2.exe gives tool.v2.
QString SettingsStore::ApplicationName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

SettingsStore::SettingsStore()
    : settings_(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kSettingsKey),
                ApplicationName()) {
    settings_.beginGroup(QString::fromLatin1(kSettingsGroup));
}

int SettingsStore::GetInt(const char* key, int defaultValue) const {
    const QVariant value = settings_.value(QString::fromLatin1(key));
    bool ok = false;
    const int number = value.toInt(&ok);
    // A stored "0" converts and is returned; "abc" leaves ok false and gives the default.
    return value.isValid() && ok ? number : defaultValue;
}

void SettingsStore::SetInt(const char* key, int value) {
    settings_.setValue(QString::fromLatin1(key), value);
    settings_.sync();
}

QString SettingsStore::GetText(const char* key) const {
    return settings_.value(QString::fromLatin1(key)).toString();
}

void SettingsStore::SetText(const char* key, const QString& value) {
    settings_.setValue(QString::fromLatin1(key), value);
    settings_.sync();
}
