// The metainfo's screenshots: PVTool's own chip windows on the demo bench, driven as a user
// drives them (tab, check box, button, cell clicked), each window grabbed to a PNG.
//   make_screenshots FOLDER
// runs in a bench folder with the simulated adapter library on the loader's path and writes
// FOLDER/scan.png and FOLDER/registers.png (scripts/screenshots sets all this up).
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "regedit/reg_fields_panel.h"
#include "regedit/reg_grid.h"
#include "regedit/reg_mem_page.h"
#include "regedit/reg_page_wnd.h"
#include "scan/scan_page.h"
#include "shell/main_window.h"
#include "shell/tool_app.h"
#include "ui/tab_page_host.h"

namespace {

MainWindow* WindowOfSlot(int slot) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<MainWindow*>(widget);
        if (window != nullptr && window->HasWindow() && window->slot() == slot) {
            return window;
        }
    }
    return nullptr;
}

void Press(QTabBar* bar, int index) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Runs the event loop for a while of real time: the scan's timers fill the chart.
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A finger on the simulated bench (PVSIM_FINGERS): "address port depth", or none.
void Finger(const std::string& line) {
    const char* file = std::getenv("PVSIM_FINGERS");
    if (file != nullptr) {
        std::ofstream(file, std::ios::trunc) << line << (line.empty() ? "" : "\n");
    }
}

bool Save(QWidget* window, const QString& file) {
    if (!window->grab().save(file)) {
        std::fprintf(stderr, "make_screenshots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: make_screenshots FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QApplication::setQuitOnLastWindowClosed(false);
    ToolApp tool([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
    if (!tool.InitInstance()) {
        return 1;
    }
    MainWindow* scanning = WindowOfSlot(1);
    MainWindow* registers = WindowOfSlot(0);
    if (scanning == nullptr || registers == nullptr) {
        std::fputs("make_screenshots: the bench needs chips in slots 0 and 1\n", stderr);
        return 1;
    }

    // The PV9146's "SNR" page scanning its enabled ports, with a finger pressed on two of its
    // buttons in turn, which show as peaks.
    Finger("");
    Press(scanning->tabHost()->tabBar(), 2);
    ScanPage* scan = scanning->scanPage();
    QTest::mouseClick(scan->selectEnabledBox(), Qt::LeftButton, {},
                      QPoint(4, scan->selectEnabledBox()->height() / 2));
    scan->startButton()->click();
    RunFor(1500);
    Finger("0x2E 2 220");
    RunFor(1200);
    Finger("");
    RunFor(800);
    Finger("0x2E 5 140");
    RunFor(1200);
    Finger("");
    RunFor(1000);

    // The PV9142's "Reg/Mem" page on "Scan_CTRL" with the cell of 0x0A0 clicked: the fields
    // panel shows SCAN_CTRL's fields.
    Press(registers->tabHost()->tabBar(), 1);
    RegMemPage* regMem = registers->regMemPage();
    Press(regMem->pageTabs()->tabBar(), 1);
    RunFor(300);
    RegGrid* grid = regMem->currentRegPage()->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(2, 1)).center());
    RunFor(1200);

    const bool saved = Save(scanning, folder + QStringLiteral("/scan.png")) &&
                       Save(registers, folder + QStringLiteral("/registers.png"));
    scan->startButton()->click();
    tool.CloseAllWindows();
    RunFor(100);
    return saved ? 0 : 1;
}
