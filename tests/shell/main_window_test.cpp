/*
 * Opens chip windows and checks what can be observed from outside: layout, tabs, stored settings,
 * closing, log lines and register writes. The fixture writes an ini file with two addresses, and
 * the tests open slot 0 or 1 from it, giving every window the same owner. Window counting and
 * deletion after a close go through the event loop, so tests call Drain() before they look at the
 * owner's count or at what is left. The parameterised part works out saved coordinates from the
 * real window and screen sizes, then compares where the window opens.
 */
#include "shell/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>

#include "files/ini_file.h"
#include "regedit/reg_grid.h"
#include "regedit/reg_mem_page.h"
#include "regedit/reg_page_wnd.h"
#include "scan/scan_chart.h"
#include "scan/scan_page.h"
#include "shell/log_page.h"
#include "shell/owner_window.h"
#include "tests/shell/shell_fixture.h"
#include "ui/config_list_ctrl.h"
#include "ui/dialog_units.h"
#include "ui/tab_page_host.h"

namespace {

// Chip windows built directly, for both chips of the default bench.
class MainWindowTest : public ShellFixture {
protected:
    // The base set-up comes first because WriteIni and dir_ belong to it. The path is set once, so
    // a test that calls WriteIni again changes what the next window reads.
    void SetUp() override {
        ShellFixture::SetUp();
        WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
        ini_.SetPath((dir_ / "PVTool.ini").c_str());
    }
    // The owner goes last, since the windows were handed a pointer to it. It may already have
    // deleted itself when its count fell back to zero; owner_ is then null and the delete does
    // nothing.
    void TearDown() override {
        ShellFixture::TearDown();
        delete owner_.data();
    }

    // The window lives on the heap because closing it leads to a deferred delete; a test may also
    // delete it directly. The check is an EXPECT, as the ASSERT macros need a function that
    // returns void.
    MainWindow* Open(int slot) {
        auto* window = new MainWindow(ini_, slot, owner_, Collect());
        EXPECT_TRUE(window->HasWindow());
        return window;
    }

    static QSize ScreenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }

    IniFile ini_;
    // A QPointer, because the owner deletes itself once the last counted window has closed, and a
    // plain pointer would then dangle.
    QPointer<OwnerWindow> owner_ = new OwnerWindow;
};

TEST_F(MainWindowTest, CaptionIconSizeAndControls) {
    MainWindow* window = Open(0);
    EXPECT_EQ(window->windowTitle(), "ORV PVTool");
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_FALSE(window->windowIcon().pixmap(32, 32).isNull());
    // Opens at the size of 440 by 333 dialog units, which is also its least.
    const DialogUnits units(window->font());
    EXPECT_EQ(window->size(), units.ToPixels(440, 333));
    EXPECT_EQ(window->minimumSize(), window->size());
    EXPECT_EQ(DialogUnits::FindControl(window, MainWindow::kTabControlId), window->tabHost());
    EXPECT_EQ(window->tabHost()->geometry(), units.ToPixels(7, 7, 426, 302));
    QWidget* cancel = DialogUnits::FindControl(window, MainWindow::kCancelId);
    ASSERT_EQ(cancel, window->cancelButton());
    EXPECT_EQ(window->cancelButton()->text(), "Cancel");
    // In dialog units the button ends at 383 + 50 = 433, level with the tab control's right edge
    // at 7 + 426. It starts at 312, 3 below the tab control's end at 309, and ends at 326, 7 above
    // the bottom edge at 333.
    EXPECT_EQ(cancel->geometry(), units.ToPixels(383, 312, 50, 14));
}

TEST_F(MainWindowTest, HoldsOnlyThePagesThatExist) {
    MainWindow* window = Open(0);
    QTabBar* bar = window->tabHost()->tabBar();
    ASSERT_EQ(bar->count(), 3);
    EXPECT_EQ(bar->tabText(0), "Msg");
    EXPECT_EQ(bar->tabText(1), "Reg/Mem");
    EXPECT_EQ(bar->tabText(2), "SNR");
    EXPECT_EQ(window->tabHost()->page(0), window->logPage());
    EXPECT_EQ(window->tabHost()->page(1), window->regMemPage());
    EXPECT_EQ(window->tabHost()->page(2), window->scanPage());
    EXPECT_TRUE(window->logPage()->isVisible());
    EXPECT_FALSE(window->regMemPage()->isVisible());
    EXPECT_FALSE(window->scanPage()->isVisible());
    // The two hidden pages must have their place as well, before any tab has been changed.
    EXPECT_EQ(window->logPage()->geometry(), window->tabHost()->DisplayArea());
    EXPECT_EQ(window->regMemPage()->geometry(), window->tabHost()->DisplayArea());
    EXPECT_EQ(window->scanPage()->geometry(), window->tabHost()->DisplayArea());
    // The scan page's list ends inside the display area, which is less tall than its layout.
    bar->setCurrentIndex(2);
    EXPECT_LT(window->scanPage()->list()->geometry().bottom(), window->scanPage()->height());
}

// The scale has one key for all chips, while the log period's key carries the chip's address in
// lower case: slot 1 is 0x2E here, so its key ends in 0x2e. The values set later (6 and 1) differ
// from the stored ones (2 and 3), so a value that was only loaded cannot pass for a saved one.
TEST_F(MainWindowTest, ScanPageKeepsItsSettingsInTheStore) {
    Settings()->setValue("MaxSnrScale", 2);
    Settings()->setValue("LogPeriod-0x2e", 3);
    MainWindow* window = Open(1);
    QComboBox* scale = window->scanPage()->maxScaleBox();
    QComboBox* period = window->scanPage()->logPeriodBox();
    EXPECT_EQ(scale->currentIndex(), 2);
    EXPECT_EQ(period->currentIndex(), 3);
    scale->setCurrentIndex(6);
    period->setCurrentIndex(1);
    delete window;
    EXPECT_EQ(Settings()->value("MaxSnrScale").toInt(), 6);
    EXPECT_EQ(Settings()->value("LogPeriod-0x2e").toInt(), 1);
    EXPECT_FALSE(Settings()->contains("LogPeriod-0x2c"));
}

// Each round leaves the other slot's key in the file, so an address must not be borrowed from the
// neighbouring slot.
TEST_F(MainWindowTest, MissingAddressShowsTheKeyAndGivesNoWindow) {
    // The file changed after the start-up check: the slot's key is gone.
    for (int slot : {1, 0}) {
        WriteIni(slot == 1 ? "[Common]\ni2c_adr0=0x2C\n" : "[Common]\ni2c_adr1=0x2E\n");
        messages_.clear();
        // Built on the stack and without Open(), which expects a window to exist.
        MainWindow window(ini_, slot, owner_, Collect());
        EXPECT_FALSE(window.HasWindow());
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(messages_, std::vector<std::string>{slot == 1 ? "i2c_adr1 not found in INI."
                                                                : "i2c_adr0 not found in INI."});
    }
    Drain();
    EXPECT_EQ(owner_->windowCount(), 0);
}

TEST_F(MainWindowTest, EnterAndEscapeNeverCloseTheWindow) {
    QPointer<MainWindow> window = Open(0);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Cancel is among the targets: even with the focus on it, Enter must not press it.
    QWidget* targets[] = {window, window->logPage()->list(), window->cancelButton(),
                          window->tabHost()->tabBar()};
    for (QWidget* target : targets) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
            Drain();
            // The window pointer is a QPointer, so a deleted window shows up here as null and the
            // test stops before using it.
            ASSERT_FALSE(window.isNull());
            EXPECT_TRUE(window->isVisible()) << target->metaObject()->className() << " " << key;
        }
    }
    // Cancel saves the position under this key, so its absence shows that no key press took that
    // way out.
    EXPECT_FALSE(Settings()->contains("PVToolDlg0-left"));  // never closed
}

TEST_F(MainWindowTest, CancelSavesThePositionAndTellsTheOwner) {
    MainWindow* window = Open(1);
    Drain();
    EXPECT_EQ(owner_->windowCount(), 1);
    window->move(123, 45);
    // Read back instead of assuming 123, 45, since the window system may place the window
    // elsewhere.
    const QPoint at = window->pos();
    window->cancelButton()->click();
    Drain();
    EXPECT_EQ(Settings()->value("PVToolDlg1-left").toInt(), at.x());
    EXPECT_EQ(Settings()->value("PVToolDlg1-top").toInt(), at.y());
    EXPECT_TRUE(OpenWindows().empty());
}

TEST_F(MainWindowTest, ClosingAClosedWindowAgainCountsNothing) {
    MainWindow* first = Open(0);
    Open(1);
    Drain();
    ASSERT_EQ(owner_->windowCount(), 2);
    first->close();
    // A second close request before the deferred delete, as a close box pressed twice brings.
    QCloseEvent again;
    // sendEvent delivers at once, while the first window still awaits its deferred delete; after
    // Drain() the pointer would dangle. If this request were counted too, the count would go from
    // 2 to 0 and the owner would end with the second window still open.
    QCoreApplication::sendEvent(first, &again);
    Drain();
    // The other window still counts, so the program goes on.
    ASSERT_FALSE(owner_.isNull());
    EXPECT_EQ(owner_->windowCount(), 1);
}

TEST_F(MainWindowTest, WithoutSavedPositionsSlotOneOpens100PixelsFurther) {
    MainWindow* first = Open(0);
    MainWindow* second = Open(1);
    EXPECT_EQ(second->pos(), first->pos() + QPoint(100, 100));
}

// A saved coordinate, relative to what the test bench's screen and window sizes are.
enum class From { NotSaved, Origin, MinusWindowWidth, ScreenWidth };
// Turned into a pixel value at run time, when the window's width is known. The offset is added to
// the chosen base and has no effect with NotSaved.
struct Coord {
    From from;
    int offset;
};

// With used set, the window must open at exactly left, top; otherwise at the place it gets with
// nothing saved.
struct PositionCase {
    const char* what;
    Coord left;
    Coord top;
    bool used;
};

// Adds only the parameter interface, because MainWindowTest already brings in testing::Test and
// TestWithParam would bring it in a second time.
class RestorePositionTest : public MainWindowTest,
                            public ::testing::WithParamInterface<PositionCase> {};

TEST_P(RestorePositionTest, UsesSavedPositionsThatMeetTheScreen) {
    const PositionCase& c = GetParam();
    // Where and how large the window opens with nothing saved.
    MainWindow* probe = Open(0);
    const QPoint fallback = probe->pos();
    const int width = probe->width();
    // Deleted rather than closed with Cancel, which would store a position and spoil the cases
    // where a value is not saved.
    delete probe;

    // NotSaved gives -1, the value a missing coordinate reads as, so with only top saved at 50 the
    // window is expected at -1, 50. For a window 700 wide, MinusWindowWidth with offset 10 gives
    // -690, which leaves 10 pixels on the screen.
    const auto resolve = [&](Coord coord) {
        switch (coord.from) {
            case From::NotSaved:
                return -1;
            case From::Origin:
                return coord.offset;
            case From::MinusWindowWidth:
                return -width + coord.offset;
            case From::ScreenWidth:
                return ScreenSize().width() + coord.offset;
        }
        // Not reached with the four enumerators; it gives the lambda a return value on every path.
        return 0;
    };
    const int left = resolve(c.left);
    const int top = resolve(c.top);
    if (c.left.from != From::NotSaved) {
        Settings()->setValue("PVToolDlg0-left", left);
    }
    if (c.top.from != From::NotSaved) {
        Settings()->setValue("PVToolDlg0-top", top);
    }
    MainWindow* window = Open(0);
    EXPECT_EQ(window->pos(), c.used ? QPoint(left, top) : fallback) << c.what;
}

// Both horizontal limits are inclusive. With a window 700 wide on a screen 1000 wide, a left of
// -700 or 1000 is still used, while -701 and 1001 fall back.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestorePositionTest,
    ::testing::Values(
        PositionCase{"on screen", {From::Origin, 30}, {From::Origin, 40}, true},
        // Still overlapping the screen by 10 pixels.
        PositionCase{
            "partly off to the left", {From::MinusWindowWidth, 10}, {From::Origin, 20}, true},
        PositionCase{
            "right edge exactly at 0", {From::MinusWindowWidth, 0}, {From::Origin, 20}, true},
        PositionCase{
            "wholly left of the screen", {From::MinusWindowWidth, -1}, {From::Origin, 20}, false},
        PositionCase{"left edge on the screen's right edge",
                     {From::ScreenWidth, 0},
                     {From::Origin, 20},
                     true},
        PositionCase{"right of the screen", {From::ScreenWidth, 1}, {From::Origin, 20}, false},
        // One value saved: the other reads -1 and the pair still counts as saved.
        PositionCase{"only top saved", {From::NotSaved, 0}, {From::Origin, 50}, true},
        PositionCase{"only left saved", {From::Origin, 60}, {From::NotSaved, 0}, true}));

TEST_F(MainWindowTest, LogRouteReachesOnlyItsOwnWindow) {
    MainWindow* first = Open(0);
    MainWindow* second = Open(1);
    LogToMainWindow(first, "from inside");
    LogErrorToMainWindow(second, "went wrong");
    // A null window must be accepted, and the text must reach neither log: the last lines checked
    // below are still the earlier two.
    LogToMainWindow(nullptr, "nowhere");
    const QStringList one = first->logPage()->Lines();
    const QStringList two = second->logPage()->Lines();
    ASSERT_FALSE(one.isEmpty());
    EXPECT_TRUE(one.last().endsWith("\tfrom inside"));
    ASSERT_FALSE(two.isEmpty());
    EXPECT_TRUE(two.last().endsWith("\t*** went wrong"));
    EXPECT_FALSE(one.join('\n').contains("went wrong"));
}

TEST_F(MainWindowTest, StartupRegistersAreLoadedLastAndLogged) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n[LoadReg1]\n9A=11\n[LoadReg0]\n9A=5\n");
    MainWindow* window = Open(0);
    QStringList texts;
    for (const QString& line : window->logPage()->Lines()) {
        // Keeps what follows the first tab, which drops the time stamp.
        texts.push_back(line.section('\t', 1));
    }
    EXPECT_EQ(texts, (QStringList{"Found device 9142, I2C 0x2C", "Disable sleep mode OK",
                                  QString::fromStdString("Load regs from " + ini_.GetPath()),
                                  "Write reg:9a val:05 \n"}));
    // Slot 0 must take its value from [LoadReg0], where 5 is written as 0x05, and not the 11 of
    // [LoadReg1]. The chip is read directly, so the log line alone is not taken as proof.
    uint8_t value = 0;
    ASSERT_EQ(pvsim_chip_read(0x2C, 0x9A, &value, 1), 1);
    EXPECT_EQ(value, 0x05);
    // in the window's write journal, which "Export writes..." saves
    const std::vector<JournalEntry>& journal = window->regMemPage()->journal().entries();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].address, 0x9A);
    EXPECT_EQ(journal[0].value, 0x05);
    EXPECT_EQ(journal[0].origin, WriteOrigin::Startup);
}

TEST_F(MainWindowTest, RegMemTimerReadsNothingWhileAnotherTabIsCurrent) {
    MainWindow* window = Open(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Opening the window has already talked to the chip, so the records are cleared to count only
    // what the timer causes.
    pvsim_clear_records();
    window->regMemPage()->OnRefreshTimer();
    EXPECT_EQ(pvsim_calls("FT_Write"), 0) << "\"Msg\" is current";
    window->tabHost()->tabBar()->setCurrentIndex(1);
    window->regMemPage()->OnRefreshTimer();
    EXPECT_GT(pvsim_calls("FT_Write"), 0);
}

// A register edit on "Reg/Mem" reaches the scan page through the window: marked on the
// running scan's chart and in the window's log.
TEST_F(MainWindowTest, RegisterEditIsMarkedOnTheRunningScan) {
    MainWindow* window = Open(0);
    ScanPage* scan = window->scanPage();
    scan->startButton()->click();
    scan->OnScanTick();
    scan->OnScanTick();
    RegGrid* grid = window->regMemPage()->regPage(2)->grid();  // "GPIO"
    ASSERT_TRUE(grid->StartEdit(0, 1));
    grid->GetEditor()->setText("3C");
    QTest::keyClick(grid->GetEditor(), Qt::Key_Return);
    Drain();
    ASSERT_EQ(scan->chart()->markers().all().size(), 2u);
    EXPECT_EQ(scan->chart()->markers().all()[1].kind, MARKER_REGISTER_WRITE);
    // Two ticks have run, so the edit is marked at sample 2.
    EXPECT_EQ(scan->chart()->markers().all()[1].sample, 2);
    QStringList texts;
    for (const QString& line : window->logPage()->Lines()) {
        texts.push_back(line.section('\t', 1));
    }
    // Only the last two lines are compared, as opening the window and starting the scan may log
    // before them. The write must be logged ahead of its marker.
    EXPECT_EQ(texts.mid(texts.size() - 2),
              (QStringList{"0x100 <-- 0x3C by user", "Marker at sample 2: Register write (edit)"}));
    scan->startButton()->click();
}

}  // namespace
