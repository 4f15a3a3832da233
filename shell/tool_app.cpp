#include "shell/tool_app.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "files/ini_file.h"
#include "link/adapter_hints.h"
#include "link/my_ft_spi.h"
#include "shell/main_window.h"
#include "shell/settings_store.h"
#include "shell/startup_check.h"
#include "shell/termination_signal.h"

namespace {

QList<MainWindow*> ChipWindows() {
    QList<MainWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<MainWindow*>(widget);
        if (window != nullptr && window->HasWindow()) {
            windows << window;
        }
    }
    return windows;
}

}  // namespace

ToolApp::ToolApp(MessageSink messages, BenchFolderChooser chooser)
    : messages_([this, show = std::move(messages)](const std::string& text) {
          // Once the program is asked to end, start-up shows nothing more.
          if (!ending_) {
              show(text);
          }
      }),
      chooser_(std::move(chooser)) {}

ToolApp::~ToolApp() {
    // Windows still open when the program is torn down close their chips as they go. They are
    // found first: each takes its own top-level children (drop-down lists) with it.
    QList<MainWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget)) {
            windows << window;
        }
    }
    qDeleteAll(windows);
    delete owner_.data();
}

bool ToolApp::InitInstance() {
    // The settings store needs no opening: SettingsStore names it, and each reader opens it
    // when it needs a value.

    // Fixed for the whole run, even if the working directory changes later.
    const std::string path = FormIniPath(CurrentDirectory());
    ini_.SetPath(path.c_str());

    if (chooser_ && !FileExists(path)) {
        if (!FindBenchFolder()) {
            return false;
        }
    }

    std::string problem;
    bool named = false;
    int resting = 0;
    bool configured[kSlotCount] = {};
    {
        // Nothing is shown and no window exists yet: a request to end is not held up. The
        // keys of this moment come from one read of the file.
        const EndAtOnceWhileReading reading;
        named = CheckIniFile(ini_, &problem);
        const IniFile text = named ? ini_.Snapshot() : IniFile();
        resting = named ? ReadRestingWait(text) : 0;
        for (int slot = 0; slot < kSlotCount && named; ++slot) {
            configured[slot] = ReadSlotAddress(text, slot) != -1;
        }
    }
    if (!named) {
        messages_(problem);
        return false;
    }
    CMyFtSpi::SetRestingWait(resting);

    owner_ = new OwnerWindow;
    QObject::connect(owner_, &OwnerWindow::Ended, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    int opened = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!configured[slot]) {
            continue;
        }
        if (ending_) {
            break;
        }
        auto* window = new MainWindow(ini_, slot, owner_, messages_);
        if (window->HasWindow()) {
            ++opened;
        } else {
            delete window;
        }
    }
    if (opened == 0) {
        delete owner_.data();
        return false;
    }
    return true;
}

bool ToolApp::UseFolder(const QString& folder) {
    std::error_code error;
    const std::filesystem::path path(folder.toLocal8Bit().toStdString());
    std::filesystem::current_path(path, error);
    if (error) {
        return false;
    }
    ini_.SetPath(FormIniPath(CurrentDirectory()).c_str());
    return true;
}

bool ToolApp::FindBenchFolder() {
    const QString remembered = SettingsStore().GetText(kBenchFolderKey);
    if (!remembered.isEmpty() && FileExists(FormIniPath(remembered.toLocal8Bit().toStdString())) &&
        UseFolder(remembered)) {
        return true;
    }
    QString start = remembered.isEmpty() ? QDir::homePath() : remembered;
    for (;;) {
        messages_(ini_.GetPath() + " not found.");
        if (ending_) {
            return false;
        }
        const QString folder = chooser_(start);
        if (ending_) {
            return false;
        }
        if (folder.isEmpty()) {
            // Started from a menu there may be no terminal to read stderr, and a box alone is
            // lost to a script.
            const std::string text = BenchFolderNeededText(FindInstalledAids());
            std::fputs(text.c_str(), stderr);
            messages_(text);
            return false;
        }
        start = folder;
        const std::string path = FormIniPath(folder.toLocal8Bit().toStdString());
        if (!FileExists(path)) {
            ini_.SetPath(path.c_str());
            continue;
        }
        if (UseFolder(folder)) {
            // Remembered only when it names a chip, so a wrong choice is not offered again.
            std::string problem;
            if (CheckIniFile(ini_, &problem)) {
                SettingsStore().SetText(kBenchFolderKey, QDir(folder).absolutePath());
            }
            return true;
        }
    }
}

void ToolApp::CloseAllWindows() {
    ending_ = true;
    const QList<MainWindow*> windows = ChipWindows();
    for (MainWindow* window : windows) {
        window->close();
    }
    // Still starting: an open message box is answered as with OK and start-up ends without
    // showing more.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qobject_cast<MainWindow*>(widget) == nullptr) {
            widget->close();
        }
    }
    if (windows.isEmpty()) {
        QCoreApplication::quit();
    }
}
