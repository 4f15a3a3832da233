// PVTool: one window per chip named in PVTool.ini of the working directory. Command-line
// arguments are ignored.
#include <QApplication>

#include "shell/app_icon.h"
#include "shell/termination_signal.h"
#include "shell/tool_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The hidden owner ends the program, after the last chip window.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(AppIcon());

    ToolApp tool;
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::Received, &app,
                     [&tool] { tool.CloseAllWindows(); });

    if (!tool.InitInstance()) {
        return 1;
    }
    return QApplication::exec();
}
