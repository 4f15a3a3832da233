// PVTool: one window per chip named in PVTool.ini of the working directory. The program's own
// arguments are --version and --help, answered before Qt starts (no display needed), and
// --review FILE [FILE2], which opens logs for review without an adapter or PVTool.ini; Qt's
// (-platform, -style, -display, ...) work as in any Qt program, and everything else is ignored.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <string>
#include <vector>

#include "scan/review_log.h"
#include "scan/review_window.h"
#include "scan/scan_page_rules.h"
#include "shell/app_icon.h"
#include "shell/command_line.h"
#include "shell/settings_store.h"
#include "shell/startup_check.h"
#include "shell/termination_signal.h"
#include "shell/tool_app.h"
#include "ui/file_request.h"

namespace {

// The file dialogs' folders in the settings; a bench folder is one that holds PVTool.ini.
FolderMemory ProgramFolderMemory() {
    return {[](const char* key) { return SettingsStore().GetText(key); },
            [](const char* key, const QString& folder) { SettingsStore().SetText(key, folder); },
            [](const QString& folder) {
                return QFileInfo::exists(QDir(folder).filePath(QString::fromLatin1(kIniFileName)));
            }};
}

// The review window on one log, or two compared; a file that is no log ends with 1.
int RunReview(int argc, char** argv, const std::vector<std::string>& files) {
    std::vector<ReviewLog> logs(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string reason;
        const ReviewLogStatus status = logs[i].Load(files[i], &reason);
        if (status != ReviewLogStatus::Ok) {
            std::fprintf(stderr, "PVTool: %s\n",
                         ReviewLogRefusal(files[i], status, reason).c_str());
            return 1;
        }
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(AppIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("pvtool"));
    SetFolderMemory(ProgramFolderMemory());
    ReviewWindow window(std::move(logs[0]), QString::fromLocal8Bit(files[0].c_str()),
                        SettingsStore().GetInt(kMaxSnrScaleKey, 0));
    if (logs.size() > 1) {
        window.CompareWith(std::move(logs[1]), QString::fromLocal8Bit(files[1].c_str()));
    }
    window.show();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> reviewFiles;
    switch (ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc), &reviewFiles)) {
        case CommandLineAction::Version:
            std::fputs(VersionText("PVTool").c_str(), stdout);
            return 0;
        case CommandLineAction::Help:
            std::fputs(HelpText("PVTool").c_str(), stdout);
            return 0;
        case CommandLineAction::BadUsage:
            std::fputs("PVTool: --review needs a log file, or two\nTry 'PVTool --help'.\n", stderr);
            return 2;
        case CommandLineAction::Review:
            return RunReview(argc, argv, reviewFiles);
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
    SetFolderMemory(ProgramFolderMemory());

    ToolApp tool(ShowMessageBox, ChooseBenchFolderWithDialog);
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::Received, &app,
                     [&tool] { tool.CloseAllWindows(); });

    if (!tool.InitInstance()) {
        return 1;
    }
    return QApplication::exec();
}
