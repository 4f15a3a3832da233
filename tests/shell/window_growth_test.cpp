// The chip window made larger and back: at its default size every control where the layout
// tables put it, larger the chart (and the lists and grids) taking the room with its drawing
// still true to the samples, back again exactly the default layout; the size kept with the
// position.

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <map>

#include "files/ini_file.h"
#include "regedit/reg_mem_page.h"
#include "scan/scan_chart.h"
#include "scan/scan_page.h"
#include "shell/log_page.h"
#include "shell/owner_window.h"
#include "tests/shell/shell_fixture.h"
#include "ui/config_list_ctrl.h"
#include "ui/dialog_units.h"
#include "ui/tab_page_host.h"

namespace {

// The layout tables of the window, the "SNR" page and the "Reg/Mem" page, in dialog units.
const ControlSpec kWindowTable[] = {
    {MainWindow::kTabControlId, ControlKind::Custom, nullptr, 7, 7, 426, 302},
    {MainWindow::kCancelId, ControlKind::PushButton, "Cancel", 383, 312, 50, 14},
    {MainWindow::kReconnectId, ControlKind::PushButton, "Reconnect", 328, 312, 50, 14},
};
const ControlSpec kScanTable[] = {
    {ScanPage::kChartId, ControlKind::Custom, nullptr, 7, 32, 212, 148},
    {ScanPage::kStartId, ControlKind::CheckButton, "Start", 166, 9, 53, 20},
    {ScanPage::kAutoScrollId, ControlKind::CheckBox, "Auto scroll", 62, 19, 47, 10},
    {ScanPage::kMaxScaleId, ControlKind::ComboBox, nullptr, 7, 17, 49, 111},
    {ScanPage::kSelectEnabledId, ControlKind::CheckBox, "Select enabled ports", 225, 9, 100, 10},
    {ScanPage::kLogToFileId, ControlKind::CheckBox, "Log to File", 14, 186, 50, 24},
    {ScanPage::kFileNameId, ControlKind::Edit, nullptr, 63, 190, 82, 18},
    {ScanPage::kRebaselineId, ControlKind::PushButton, "Re-baseline", 153, 189, 67, 19},
    {ScanPage::kLogPeriodId, ControlKind::ComboBox, nullptr, 64, 239, 83, 76},
    {ScanPage::kSaveChartId, ControlKind::PushButton, "Save chart...", 153, 225, 67, 14},
    {ScanPage::kMeasureId, ControlKind::PushButton, "Measure...", 153, 243, 67, 14},
    {ScanPage::kLoopHealthId, ControlKind::Label, "", 8, 264, 212, 9},
};
const ControlSpec kRegMemTable[] = {
    {RegMemPage::kPageTabsId, ControlKind::Custom, nullptr, 6, 7, 386, 221},
    {RegMemPage::kSaveAllId, ControlKind::PushButton, "Save all reg...", 6, 240, 50, 14},
    {RegMemPage::kLoadAllId, ControlKind::PushButton, "Load all reg...", 62, 240, 50, 14},
    {RegMemPage::kLoadIniId, ControlKind::PushButton, "Load reg from ini ...", 118, 240, 70, 14},
    {RegMemPage::kExportWritesId, ControlKind::PushButton, "Export writes...", 194, 240, 60, 14},
    {RegMemPage::kCompareId, ControlKind::PushButton, "Compare with dump...", 260, 240, 80, 14},
};

// Where a table row's control stands: a drop-down list is as tall as its closed box.
void ExpectAsTable(const QWidget* parent, const ControlSpec* table, size_t count) {
    const DialogUnits units(parent->font());
    for (size_t i = 0; i < count; ++i) {
        const ControlSpec& spec = table[i];
        QWidget* control = DialogUnits::FindControl(parent, spec.id);
        ASSERT_NE(control, nullptr) << spec.id;
        QRect expected = units.ToPixels(spec);
        if (spec.kind == ControlKind::ComboBox) {
            expected.setHeight(control->sizeHint().height());
        }
        EXPECT_EQ(control->geometry(), expected) << "control " << spec.id;
    }
}

// Every widget of the window and where it stands, each page looked at in turn (a hidden
// page's inner widgets follow its size only once it shows), the "SNR" page current after.
std::map<const QWidget*, QRect> Places(MainWindow* window) {
    std::map<const QWidget*, QRect> places;
    for (int tab : {0, 1, 2}) {
        window->tabHost()->tabBar()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        for (const QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isWindow() && widget->isVisible()) {
                places[widget] = widget->geometry();
            }
        }
    }
    return places;
}

// The plot row of a value: the chart's vertical mapping, in 32-bit integer arithmetic.
int RowOf(int32_t v, int32_t min, int32_t max, int h) {
    const int s = static_cast<int>((static_cast<int64_t>(v - min) * h) / (max - min));
    return s >= h ? 0 : h - 1 - std::max(s, 0);
}

// Every sample in view lies on its row in the series' colour, from the label strip to the
// last segment's start.
void ExpectPixelsMatchSamples(const ScanChart* chart, int series) {
    const QImage& image = chart->backBuffer();
    const ChartHistory& history = chart->history();
    const int w = chart->plotRect().width();
    const int h = chart->plotRect().height();
    const QRgb colour = chart->SeriesColor(series);
    int checked = 0;
    for (int k = chart->scrollPos() + chart->labelWidth() + 1;
         k < std::min(history.Count() - 1, chart->scrollPos() + w); ++k) {
        const int32_t v = history.Values(k)[series];
        const int x = k - chart->scrollPos();
        ASSERT_EQ(image.pixel(x, RowOf(v, chart->min(), chart->max(), h)), colour)
            << "sample " << k << " value " << v << " column " << x;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

class WindowGrowthTest : public ChipWindowFixture {
protected:
    void SetUp() override {
        ChipWindowFixture::SetUp();
        WriteIni("[Common]\ni2c_adr0=0x2C\n");
        UseIni();
        // A touch that comes and goes, so the series moves up and down the plot.
        pvsim_freeze_time(1);
    }

    // Port 0 alone on the chart, ticks samples of a touch that comes and goes.
    static void Scan(ScanPage* scan, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            pvsim_touch(0x2C, 0, (i / 40) % 2 == 0 ? 0 : 60 + (i % 40) * 5);
            pvsim_advance_ms(20);
            scan->OnScanTick();
        }
    }
};

TEST_F(WindowGrowthTest, AtTheDefaultSizeEveryControlStandsAsTheTablesSay) {
    MainWindow* window = Open();
    const DialogUnits units(window->font());
    EXPECT_EQ(window->size(), units.ToPixels(440, 333));
    EXPECT_EQ(window->minimumSize(), window->size());
    ExpectAsTable(window, kWindowTable, std::size(kWindowTable));
    window->tabHost()->tabBar()->setCurrentIndex(2);
    ExpectAsTable(window->scanPage(), kScanTable, std::size(kScanTable));
    // The list ends a margin above the display area's bottom, which is less tall than its 261.
    const QRect list = window->scanPage()->list()->geometry();
    EXPECT_EQ(list.topLeft(), units.ToPixels(222, 35, 191, 261).topLeft());
    EXPECT_EQ(list.width(), units.ToPixels(222, 35, 191, 261).width());
    EXPECT_EQ(list.bottom() + 1, window->scanPage()->height() - units.ToPixelsY(4));
    window->tabHost()->tabBar()->setCurrentIndex(1);
    ExpectAsTable(window->regMemPage(), kRegMemTable, std::size(kRegMemTable));
}

TEST_F(WindowGrowthTest, LargerTheChartTakesTheRoomAndRestoredAllIsAsBefore) {
    MainWindow* window = Open();
    ScanPage* scan = window->scanPage();
    ScanChart* chart = scan->chart();
    window->tabHost()->tabBar()->setCurrentIndex(2);
    scan->startButton()->click();
    scan->list()->SetRowCheck(0, true);
    Scan(scan, 500);  // more than a default plot's width: the view has scrolled
    ASSERT_GT(chart->SampleCount(), chart->plotRect().width());
    const std::map<const QWidget*, QRect> before = Places(window);
    const QRect plot = chart->plotRect();
    const QRect listBefore = scan->list()->geometry();
    const QRect startBefore = scan->startButton()->geometry();
    const QRect logToFileBefore = scan->logToFileBox()->geometry();
    const QRect chartBefore = chart->geometry();
    ExpectPixelsMatchSamples(chart, 0);

    window->resize(1600, 1000);
    QCoreApplication::processEvents();
    const QSize extra = QSize(1600, 1000) - DialogUnits(window->font()).ToPixels(440, 333);
    // The chart has all the extra room, the list the extra height beside it.
    EXPECT_EQ(chart->geometry(), chartBefore.adjusted(0, 0, extra.width(), extra.height()));
    const QRect grown = chart->plotRect();
    EXPECT_GE(static_cast<double>(grown.width()) * grown.height(),
              3.0 * plot.width() * plot.height());
    EXPECT_EQ(chart->backBuffer().size(), grown.size());
    EXPECT_EQ(scan->list()->geometry(),
              listBefore.translated(extra.width(), 0).adjusted(0, 0, 0, extra.height()));
    EXPECT_EQ(scan->startButton()->geometry(), startBefore) << "above the chart: in its place";
    EXPECT_EQ(scan->logToFileBox()->geometry(), logToFileBefore.translated(0, extra.height()));
    EXPECT_EQ(
        window->cancelButton()->geometry().bottomRight(),
        before.at(window->cancelButton()).bottomRight() + QPoint(extra.width(), extra.height()));
    // More samples across, still at the newest, and drawn on as they come.
    EXPECT_EQ(chart->scrollPos(), std::max(chart->SampleCount() - grown.width(), 0));
    ExpectPixelsMatchSamples(chart, 0);
    const int fullRedraws = chart->fullRedraws();
    Scan(scan, 1200);
    EXPECT_EQ(chart->fullRedraws(), fullRedraws) << "incremental: no full redraw per sample";
    EXPECT_GT(chart->shifts(), 0);
    ExpectPixelsMatchSamples(chart, 0);
    // The grids of "Reg/Mem" and the log take the room too.
    window->tabHost()->tabBar()->setCurrentIndex(0);
    EXPECT_EQ(window->logPage()->size(), window->tabHost()->DisplayArea().size());
    window->tabHost()->tabBar()->setCurrentIndex(2);

    window->resize(DialogUnits(window->font()).ToPixels(440, 333));
    QCoreApplication::processEvents();
    // Exactly the default layout again.
    const std::map<const QWidget*, QRect> after = Places(window);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [widget, place] : before) {
        const auto found = after.find(widget);
        ASSERT_NE(found, after.end());
        EXPECT_EQ(found->second, place)
            << widget->metaObject()->className() << " in "
            << widget->parentWidget()->metaObject()->className() << " id " << widget->geometry().x()
            << "," << widget->geometry().y();
    }
    EXPECT_EQ(chart->plotRect(), plot);
    ExpectPixelsMatchSamples(chart, 0);
    scan->startButton()->click();
}

TEST_F(WindowGrowthTest, TheSizeIsKeptWithThePosition) {
    MainWindow* window = Open();
    // A little larger, so that it fits the test's screen of 800 pixels across.
    const QSize larger = window->size() + QSize(20, 10);
    window->resize(larger);
    window->close();
    Drain();
    EXPECT_EQ(Settings()->value("PVToolDlg0-width").toInt(), larger.width());
    EXPECT_EQ(Settings()->value("PVToolDlg0-height").toInt(), larger.height());
    EXPECT_EQ(Settings()->value("PVToolDlg0-maximized").toInt(), 0);
    EXPECT_TRUE(Settings()->contains("PVToolDlg0-left"));
    MainWindow* again = Open();
    EXPECT_EQ(again->size(), larger);
    again->close();
    Drain();
    // Maximised: kept as such, with the size it goes back to.
    MainWindow* maximised = Open();
    maximised->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(maximised->isMaximized());
    maximised->close();
    Drain();
    EXPECT_EQ(Settings()->value("PVToolDlg0-maximized").toInt(), 1);
    EXPECT_EQ(Settings()->value("PVToolDlg0-width").toInt(), larger.width());
    MainWindow* reopened = Open();
    EXPECT_TRUE(reopened->isMaximized());
    reopened->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(reopened->size(), larger);
    reopened->close();
    Drain();
    Settings()->setValue("PVToolDlg0-maximized", 0);
    // Smaller than the default layout: the default size that way.
    Settings()->setValue("PVToolDlg0-width", 100);
    MainWindow* small = Open();
    EXPECT_EQ(small->size(), QSize(small->minimumSize().width(), larger.height()));
}

// Closed maximised, a window stores where it stood and how large it was before: restored after
// a restart and un-maximised, it has that place and size again, not the maximised top left.
TEST_F(WindowGrowthTest, TheNormalPositionIsKeptWhenClosedMaximised) {
    MainWindow* window = Open();
    const QPoint place(40, 30);
    const QSize normal = window->size() + QSize(20, 10);
    window->move(place);
    window->resize(normal);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->pos(), place);
    window->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isMaximized());
    ASSERT_NE(window->pos(), place);
    window->close();
    Drain();
    EXPECT_EQ(Settings()->value("PVToolDlg0-left").toInt(), place.x());
    EXPECT_EQ(Settings()->value("PVToolDlg0-top").toInt(), place.y());
    EXPECT_EQ(Settings()->value("PVToolDlg0-maximized").toInt(), 1);

    MainWindow* reopened = Open();
    EXPECT_TRUE(reopened->isMaximized());
    reopened->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(reopened->pos(), place);
    EXPECT_EQ(reopened->size(), normal);
}

// A size stored on a larger screen (or edited by hand) opens no larger than this screen's
// room, and never smaller than the default layout.
TEST_F(WindowGrowthTest, AStoredSizeLargerThanTheScreenIsCutToIt) {
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    Settings()->setValue("PVToolDlg0-width", room.width() * 3);
    Settings()->setValue("PVToolDlg0-height", room.height() * 3);
    MainWindow* window = Open();
    EXPECT_EQ(window->size(), room.expandedTo(window->minimumSize()));
}

}  // namespace
