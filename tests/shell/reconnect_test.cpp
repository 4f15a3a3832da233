// "Reconnect" of a chip window against the simulated bench: a scan with its CSV log running
// while the adapter is pulled out and plugged back in, one click, and everything on the
// window going on where it stopped.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "files/ini_file.h"
#include "link/i2c_connection.h"
#include "link/link_clock.h"
#include "regedit/reg_grid.h"
#include "regedit/reg_mem_page.h"
#include "regedit/reg_page_wnd.h"
#include "scan/scan_chart.h"
#include "scan/scan_page.h"
#include "shell/log_page.h"
#include "shell/owner_window.h"
#include "tests/shell/shell_fixture.h"
#include "ui/dialog_units.h"
#include "ui/tab_page_host.h"

namespace {

namespace fs = std::filesystem;

// A link clock that moves 250 ms per look, so the reply time-out of the exchange the unplug
// cuts passes without waiting for it.
uint32_t g_nowMs = 0;
uint32_t FastTick() {
    return g_nowMs += 250;
}
void NoSleep(int) {}

QStringList LogTexts(MainWindow* window) {
    QStringList texts;
    for (const QString& line : window->logPage()->Lines()) {
        texts.push_back(line.section('\t', 1));
    }
    return texts;
}

std::vector<std::string> FileLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<fs::path> CsvFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".csv") {
            files.push_back(entry.path());
        }
    }
    return files;
}

std::vector<int32_t> SampleAt(ScanPage* scan, int k) {
    const ChartHistory& history = scan->chart()->history();
    return std::vector<int32_t>(history.Values(k), history.Values(k) + history.Length(k));
}

class ReconnectTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        LinkClock::SetTickSource(FastTick);
        LinkClock::SetSleep(NoSleep);
        WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
        ini_.SetPath((dir_ / "PVTool.ini").c_str());
    }
    void TearDown() override {
        ShellFixture::TearDown();
        delete owner_.data();
        LinkClock::SetTickSource(nullptr);
        LinkClock::SetSleep(nullptr);
    }

    MainWindow* Open(int slot) {
        auto* window = new MainWindow(ini_, slot, owner_, Collect());
        EXPECT_TRUE(window->HasWindow());
        return window;
    }

    // Scanning every enabled port with the CSV log on, as a user starts it.
    static void StartLoggedScan(ScanPage* scan) {
        // A second later at every look, so a log reopened after the Reconnect would get a name
        // of its own and show as a second file.
        scan->SetClock([t = std::time_t{1700000000}]() mutable { return t++; });
        scan->selectEnabledBox()->click();
        scan->logToFileBox()->click();
        scan->startButton()->click();
        ASSERT_TRUE(scan->startButton()->isChecked());
    }

    static void Ticks(ScanPage* scan, int n) {
        for (int i = 0; i < n; ++i) {
            scan->OnScanTick();
            scan->OnLogTick();
        }
    }

    IniFile ini_;
    QPointer<OwnerWindow> owner_ = new OwnerWindow;
};

TEST_F(ReconnectTest, ScanWithLoggingGoesOnAfterAnUnplugAndOneClick) {
    MainWindow* window = Open(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QPushButton* reconnect = window->reconnectButton();
    ASSERT_NE(reconnect, nullptr);
    EXPECT_EQ(reconnect->text(), "Reconnect");
    EXPECT_FALSE(reconnect->isEnabled()) << "nothing has failed yet";
    ScanPage* scan = window->scanPage();
    StartLoggedScan(scan);
    Ticks(scan, 5);
    const std::vector<fs::path> csv = CsvFiles(dir_);
    ASSERT_EQ(csv.size(), 1u);
    const QString fileName = scan->fileNameField()->text();
    const std::vector<std::vector<int32_t>> before = [&] {
        std::vector<std::vector<int32_t>> samples;
        for (int i = 0; i < scan->chart()->SampleCount(); ++i) {
            samples.push_back(SampleAt(scan, i));
        }
        return samples;
    }();

    // Pulled out during the next exchange: the scan fails, and so does the register page.
    ASSERT_EQ(pvsim_set_fault("unplug_after", 1), 1);
    Ticks(scan, 3);
    window->tabHost()->tabBar()->setCurrentIndex(1);
    RegMemPage* regs = window->regMemPage();
    regs->pageTabs()->tabBar()->setCurrentIndex(2);  // "GPIO", from 0x100
    regs->OnRefreshTimer();
    EXPECT_TRUE(reconnect->isEnabled()) << "a failure line enables it";

    // Still unplugged: the search finds only channel B, which is not one to use. The Part's
    // lines without the message box's blank line, then what that means in plain words.
    reconnect->click();
    EXPECT_EQ(LogTexts(window).last(),
              "*** Failed to open PV for I2C addr 0x2C\n"
              "Not ORV USB-to-SPI/I2C adapter or it is being used by other program.\n"
              "No adapter found: is it plugged in?");
    EXPECT_TRUE(reconnect->isEnabled());
    // Meanwhile the pages say why they cannot read.
    regs->OnRefreshTimer();
    EXPECT_EQ(LogTexts(window).last(), "*** No connection to the chip.\n");

    // Back, listed after channel B this time.
    ASSERT_EQ(pvsim_replug(1), 1);
    pvsim_clear_records();
    const int linesBefore = static_cast<int>(LogTexts(window).size());
    reconnect->click();
    EXPECT_EQ(LogTexts(window).mid(linesBefore),
              (QStringList{"Found device 9142, I2C 0x2C", "Disable sleep mode OK"}));
    EXPECT_FALSE(reconnect->isEnabled());
    EXPECT_NE(std::string(pvsim_trace_text()).find("open 1 FT2232H MiniModule A\n"),
              std::string::npos)
        << pvsim_trace_text();
    EXPECT_EQ(I2cConnectionCount(), 1);

    // The scan goes on: the chart keeps its history and grows, the same file takes the lines.
    ASSERT_TRUE(scan->startButton()->isChecked());
    Ticks(scan, 4);
    EXPECT_EQ(LogTexts(window).last(), "Scan reading again");
    ASSERT_EQ(scan->chart()->SampleCount(), 5 + 3 + 4);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(SampleAt(scan, static_cast<int>(i)), before[i]) << i;
    }
    EXPECT_EQ(CsvFiles(dir_), csv);
    EXPECT_EQ(scan->fileNameField()->text(), fileName);
    const std::vector<std::string> lines = FileLines(csv[0]);
    // One header, then a line per log tick whose scan read worked: none while unplugged.
    ASSERT_EQ(lines.size(), 1u + 5 + 4);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find("Time"), std::string::npos) << "no second header";
    }

    // The register page reads the chip again.
    const uint8_t value = 0x3C;
    ASSERT_EQ(pvsim_chip_write(0x2C, 0x100, &value, 1), 1);
    regs->OnRefreshTimer();
    EXPECT_EQ(regs->regPage(2)->grid()->GetCellText(0, 1), "3C");
    scan->startButton()->click();
}

// Reconnect is offered for a failure of the chip or the adapter only: a register map refused
// (a failure line of its own on both windows' logs) leaves it off, an unplug turns it on.
TEST_F(ReconnectTest, ARefusedMapLeavesReconnectOffAndAnUnplugTurnsItOn) {
    for (const char* map : {"PV9142.svd", "PV9146.svd"}) {
        std::ofstream(dir_ / map) << "<device><peripherals><oops>";
    }
    MainWindow* first = Open(0);
    MainWindow* second = Open(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    for (MainWindow* window : {first, second}) {
        SCOPED_TRACE(window->slot());
        EXPECT_TRUE(LogTexts(window).join('\n').contains("*** ")) << "the refusal is logged";
        EXPECT_FALSE(window->reconnectButton()->isEnabled()) << "nothing is disconnected";
    }
    ASSERT_EQ(pvsim_set_fault("unplug_after", 1), 1);
    Ticks(first->scanPage(), 1);
    EXPECT_TRUE(first->reconnectButton()->isEnabled()) << "the scan's read failed";
}

// Two windows share the adapter: one window's reconnect opens it again for both.
TEST_F(ReconnectTest, OneReconnectBringsTheSharedAdapterBackForBothWindows) {
    MainWindow* first = Open(0);
    MainWindow* second = Open(1);
    ASSERT_EQ(I2cConnectionCount(), 2);
    ScanPage* other = second->scanPage();
    other->selectEnabledBox()->click();
    other->startButton()->click();
    other->OnScanTick();
    ASSERT_EQ(pvsim_set_fault("unplug_after", 1), 1);
    other->OnScanTick();
    other->OnScanTick();
    EXPECT_TRUE(second->reconnectButton()->isEnabled());
    EXPECT_FALSE(first->reconnectButton()->isEnabled()) << "the first window has not failed";
    ASSERT_EQ(pvsim_replug(0), 1);
    first->Reconnect();
    EXPECT_EQ(LogTexts(first).last(), "Disable sleep mode OK");
    EXPECT_EQ(I2cConnectionCount(), 2);
    // The second window's chip answers on the adapter opened anew: no Reconnect offered there.
    EXPECT_FALSE(second->reconnectButton()->isEnabled());
    EXPECT_TRUE(other->scanTimer()->IsActive());
    other->OnScanTick();
    EXPECT_EQ(LogTexts(second).last(), "Scan reading again");
    // Its own reconnect finds the adapter in step and only opens its chip again.
    pvsim_clear_records();
    second->Reconnect();
    EXPECT_EQ(pvsim_calls("FT_Open"), 0);
    EXPECT_EQ(LogTexts(second).last(), "Disable sleep mode OK");
    EXPECT_FALSE(second->reconnectButton()->isEnabled());
    other->startButton()->click();
}

// The adapter gone for 70 s: the Reg/Mem page's refresh fails every second, and the log keeps
// the first lines that say what happened readable, the repeats counted under them.
TEST_F(ReconnectTest, AnAdapterGoneForAMinuteLeavesAFewLinesWithTheRepeatCount) {
    MainWindow* window = Open(0);
    window->tabHost()->tabBar()->setCurrentIndex(1);
    RegMemPage* regs = window->regMemPage();
    const int before = static_cast<int>(LogTexts(window).size());
    ASSERT_EQ(pvsim_set_fault("unplug_after", 1), 1);
    for (int second = 0; second < 70; ++second) {
        regs->OnRefreshTimer();
    }
    const QStringList added = LogTexts(window).mid(before);
    ASSERT_GE(added.size(), 2);
    EXPECT_LE(added.size(), 4) << added.join("|").toStdString();
    EXPECT_TRUE(added.first().startsWith("*** ")) << added.first().toStdString();
    const QString count = added.last();
    EXPECT_TRUE(count.startsWith("(repeated ")) << count.toStdString();
    EXPECT_GE(count.mid(10).section(' ', 0, 0).toInt(), 60) << count.toStdString();

    // Something else logged ends the run: the failure stands in full again after it.
    window->Reconnect();
    regs->OnRefreshTimer();
    EXPECT_TRUE(LogTexts(window).last().startsWith("*** "))
        << LogTexts(window).last().toStdString();
}

// The button stands beside "Cancel" in the strip below the tab control.
TEST_F(ReconnectTest, ButtonSitsBesideCancel) {
    MainWindow* window = Open(0);
    const DialogUnits units(window->font());
    QWidget* button = DialogUnits::FindControl(window, MainWindow::kReconnectId);
    ASSERT_EQ(button, window->reconnectButton());
    EXPECT_EQ(button->geometry(), units.ToPixels(328, 312, 50, 14));
    EXPECT_FALSE(button->geometry().intersects(window->cancelButton()->geometry()));
    EXPECT_FALSE(button->geometry().intersects(window->tabHost()->geometry()));
}

// Without the pointer: Tab reaches the button in reading order, before "Cancel" beside it, a
// screen reader names it and offers its press once a failure enabled it.
TEST_F(ReconnectTest, TheKeyboardAndAccessibilityReachTheButton) {
    MainWindow* window = Open(0);
    QPushButton* reconnect = window->reconnectButton();
    EXPECT_EQ(reconnect->nextInFocusChain(), window->cancelButton());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(reconnect);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), "Reconnect");

    ASSERT_NE(face->actionInterface(), nullptr);
    EXPECT_TRUE(face->actionInterface()->actionNames().isEmpty()) << "nothing to do yet";
    ASSERT_EQ(pvsim_set_fault("unplug_after", 1), 1);
    window->tabHost()->tabBar()->setCurrentIndex(1);
    window->regMemPage()->OnRefreshTimer();
    ASSERT_TRUE(reconnect->isEnabled());
    EXPECT_TRUE(
        face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

}  // namespace
