#include "shell/tool_app.h"

#include <QApplication>
#include <QWidget>

#include "shell/main_window.h"
#include "shell/startup_check.h"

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

ToolApp::ToolApp(MessageSink messages)
    : messages_([this, show = std::move(messages)](const std::string& text) {
          // Once the program is asked to end, start-up shows nothing more.
          if (!ending_) {
              show(text);
          }
      }) {}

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

    std::string problem;
    if (!CheckIniFile(ini_, &problem)) {
        messages_(problem);
        return false;
    }

    owner_ = new OwnerWindow;
    QObject::connect(owner_, &OwnerWindow::Ended, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    int opened = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (ReadSlotAddress(ini_, slot) == -1) {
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
