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

// A control's place in the layout tables of the window, the "SNR" page and the "Reg/Mem" page,
// in dialog units; a drop-down list's height there counts its open list.
struct TablePlace {
    int id;
    int x, y, width, height;
    bool dropDown = false;
};

const TablePlace kWindowTable[] = {
    {1023, 7, 7, 426, 302},  // tab control
    {2, 383, 312, 50, 14},   // "Cancel"
};
const TablePlace kScanTable[] = {
    {1056, 7, 32, 212, 148},       // the chart
    {1039, 166, 9, 53, 20},        // "Start"
    {1057, 62, 19, 47, 10},        // "Auto scroll"
    {1044, 7, 17, 49, 111, true},  // Max scale
    // "Select enabled ports": 100 wide rather than 73, as the desktop font needs.
    {1068, 225, 9, 100, 10},
    {1074, 14, 186, 50, 24},        // "Log to File"
    {1075, 63, 190, 82, 18},        // the file name
    {1079, 153, 189, 67, 19},       // "Re-baseline"
    {1080, 64, 239, 83, 76, true},  // Log period
};
const TablePlace kRegMemTable[] = {
    {1023, 6, 7, 386, 221},    // the register pages' tabs
    {1074, 6, 240, 50, 14},    // "Save all reg..."
    {1072, 62, 240, 50, 14},   // "Load all reg..."
    {1060, 118, 240, 70, 14},  // "Load reg from ini ..."
};

template <size_t N>
void ExpectAsTable(const QWidget* parent, const TablePlace (&table)[N]) {
    const DialogUnits units(parent->font());
    for (const TablePlace& place : table) {
        QWidget* control = DialogUnits::FindControl(parent, place.id);
        ASSERT_NE(control, nullptr) << place.id;
        QRect expected = units.ToPixels(place.x, place.y, place.width, place.height);
        if (place.dropDown) {
            expected.setHeight(control->sizeHint().height());
        }
        EXPECT_EQ(control->geometry(), expected) << "control " << place.id;
    }
}

// PVTool's own controls beside the table's: next stands gap units after first (to its right,
// or under it; within the pixel the conversion of each place rounds to), as high as first on
// its row or as wide in its column.
void ExpectBeside(const QWidget* parent, int first, int next, int gapUnits, bool under) {
    const DialogUnits units(parent->font());
    const QWidget* a = DialogUnits::FindControl(parent, first);
    const QWidget* b = DialogUnits::FindControl(parent, next);
    ASSERT_NE(a, nullptr) << first;
    ASSERT_NE(b, nullptr) << next;
    if (under) {
        EXPECT_EQ(b->x(), a->x()) << next;
        EXPECT_EQ(b->width(), a->width()) << next;
        EXPECT_NEAR(b->y(), a->geometry().bottom() + 1 + units.ToPixelsY(gapUnits), 1) << next;
    } else {
        EXPECT_EQ(b->y(), a->y()) << next;
        EXPECT_EQ(b->height(), a->height()) << next;
        EXPECT_NEAR(b->x(), a->geometry().right() + 1 + units.ToPixelsX(gapUnits), 1) << next;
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
    ExpectAsTable(window, kWindowTable);
    // "Reconnect" left of "Cancel", as large.
    ExpectBeside(window, MainWindow::kReconnectId, MainWindow::kCancelId, 5, false);
    window->tabHost()->tabBar()->setCurrentIndex(2);
    ExpectAsTable(window->scanPage(), kScanTable);
    // "Save chart..." and "Measure..." in the column of "Re-baseline", below it.
    ExpectBeside(window->scanPage(), 1079, ScanPage::kSaveChartId, 17, true);
    ExpectBeside(window->scanPage(), ScanPage::kSaveChartId, ScanPage::kMeasureId, 4, true);
    // The list ends a margin above the display area's bottom, which is less tall than its 261.
    const QRect list = window->scanPage()->list()->geometry();
    EXPECT_EQ(list.topLeft(), units.ToPixels(222, 35, 191, 261).topLeft());
    EXPECT_EQ(list.width(), units.ToPixels(222, 35, 191, 261).width());
    EXPECT_EQ(list.bottom() + 1, window->scanPage()->height() - units.ToPixelsY(4));
    window->tabHost()->tabBar()->setCurrentIndex(1);
    ExpectAsTable(window->regMemPage(), kRegMemTable);
    // "Export writes..." and "Compare with dump..." go on along the row of buttons.
    const QWidget* regMem = window->regMemPage();
    ExpectBeside(regMem, 1060, RegMemPage::kExportWritesId, 6, false);
    ExpectBeside(regMem, RegMemPage::kExportWritesId, RegMemPage::kCompareId, 6, false);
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
