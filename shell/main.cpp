// PVTool: one window per chip named in PVTool.ini of the working directory. The program's own
// arguments are --version and --help, answered before Qt starts (no display needed); Qt's
// (-platform, -style, -display, ...) work as in any Qt program, and everything else is ignored.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/app_icon.h"
#include "shell/command_line.h"
#include "shell/settings_store.h"
#include "shell/termination_signal.h"
#include "shell/tool_app.h"
#include "ui/file_request.h"

int main(int argc, char** argv) {
    switch (ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc))) {
        case CommandLineAction::Version:
            std::fputs(VersionText("PVTool").c_str(), stdout);
            return 0;
        case CommandLineAction::Help:
            std::fputs(HelpText("PVTool").c_str(), stdout);
            return 0;
        case CommandLineAction::Run:
            break;
    }
    QApplication app(argc, argv);
    // The hidden owner ends the program, after the last chip window.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(AppIcon());
    // The installed desktop entry, pvtool.desktop: task bars find the name and the icon through
    // it (the Wayland app ID, matched against StartupWMClass on X11).
    QGuiApplication::setDesktopFileName(QStringLiteral("pvtool"));

    // Started outside a bench folder (the desktop menu starts in the home folder), it asks for one.
    // File dialogs open where the last file of their kind was.
    SetFolderMemory(
        {[](const char* key) { return SettingsStore().GetText(key); },
         [](const char* key, const QString& folder) { SettingsStore().SetText(key, folder); }});

    ToolApp tool(ShowMessageBox, ChooseBenchFolderWithDialog);
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::Received, &app,
                     [&tool] { tool.CloseAllWindows(); });

    if (!tool.InitInstance()) {
        return 1;
    }
    return QApplication::exec();
}
