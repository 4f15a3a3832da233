// The register editor's widgets, offscreen, against the simulated bench: the grid, a register
// page, and the Reg/Mem page with its timer and buttons.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <fstream>
#include <functional>

#include "files/replace_file.h"
#include "regedit/reg_compare_dlg.h"
#include "regedit/reg_grid.h"
#include "regedit/reg_mem_page.h"
#include "regedit/reg_page_table.h"
#include "regedit/reg_page_wnd.h"
#include "regedit/write_journal.h"
#include "tests/regedit/reg_bench.h"
#include "ui/dialog_units.h"
#include "ui/file_request.h"
#include "ui/row_cell_colors.h"
#include "ui/tab_page_host.h"

namespace {

using namespace regtest;

// Drives the register editor with simulated mouse and keyboard input and compares what the grid
// shows with what reached the simulated chip, the log, the journal and the user. The fixtures
// build on one another: a window with grid helpers, then the whole page with scripted file-dialog
// answers, then a saved dump with registers changed after it. A committed edit is posted, so its
// effect shows once posted events are delivered, and bus records are cleared before traffic is
// counted. List columns count the address label as 0; byte columns start at the first byte, so
// they are one lower.
constexpr int kScanResult = 0;
// These three numbers serve both as rows of kRegPageTable and as tab positions on the Reg/Mem
// page, so the order of the table and the order of the tabs have to stay the same.
constexpr int kScanCtrl = 1;
constexpr int kGpio = 2;

// A shown, active window for the widget under test, on the bench of RegBench.
class RegWidgets : public RegBench {
protected:
    // The size leaves room for the 740 by 540 pages placed in the window, so that clicks computed
    // from cell rectangles land on visible cells.
    void SetUp() override {
        RegBench::SetUp();
        window_.resize(760, 560);
    }

    // Has to run before input is simulated: an inline editor needs an active window to hold the
    // keyboard focus. The wait is an ASSERT, which gtest allows only in functions returning void,
    // as here.
    void Show() {
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // Hands over what has been posted so far, without running an event loop. The page's one-second
    // refresh timer therefore does not fire in here, and the bus traffic a test counts stays its
    // own.
    static void Deliver() { QCoreApplication::sendPostedEvents(); }

    // A register page of the table, set up and shown in the window.
    RegPageWnd* Page(int row) {
        // The window is the parent and owns the page, so tests keep plain pointers and delete
        // nothing. The page writes to the fixture's journal, where the tests look for accepted
        // writes.
        auto* page = new RegPageWnd(chip_, &log_, Collect(), &window_, &journal_);
        page->setGeometry(0, 0, 740, 540);
        page->setupPage(kRegPageTable[row]);
        return page;
    }

    // The rectangle is in viewport coordinates, which is why Click sends its event to the viewport
    // and not to the grid itself.
    static QRect CellRect(RegGrid* grid, int row, int listColumn) {
        return grid->visualRect(grid->model()->index(row, listColumn));
    }
    static void Click(RegGrid* grid, int row, int listColumn) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          CellRect(grid, row, listColumn).center());
    }
    // Selects the row unless it is selected already, then opens the editor on the cell, as a
    // user does.
    static void OpenEditor(RegGrid* grid, int row, int listColumn) {
        // A press on an unselected row only selects it; a press on a cell of the selected row
        // opens the editor. Both flags must be set for the first press to be skipped, as one click
        // too many would act on an editor already open.
        const int selected = ROW_SELECTED | ROW_FOCUSED;
        if ((grid->GetRowState(row) & selected) != selected) {
            Click(grid, row, listColumn);
        }
        Click(grid, row, listColumn);
        ASSERT_TRUE(grid->isEditing());
        ASSERT_EQ(grid->GetEditColumn(), listColumn);
    }
    // Types into the open editor and commits with Enter; the posted edit is handled.
    static void Type(RegGrid* grid, const QString& text) {
        // Selecting the old text first makes the typed keys replace it; otherwise "5" typed over
        // "33" would be added to it.
        grid->GetEditor()->selectAll();
        QTest::keyClicks(grid->GetEditor(), text);
        QTest::keyClick(grid->GetEditor(), Qt::Key_Return);
        Deliver();
    }
    // Index 0 of the result is the address label, so the byte at byte column n is found at index n
    // + 1.
    static std::vector<QString> RowTexts(RegGrid* grid, int row) {
        std::vector<QString> texts;
        for (int c = 0; c < grid->GetColumnCount(); ++c) {
            texts.push_back(grid->GetCellText(row, c));
        }
        return texts;
    }

    QWidget window_;
    WriteJournal journal_;
};

// --- the grid --------------------------------------------------------------------------------

TEST_F(RegWidgets, GridLayoutColoursAndSettings) {
    // A bare grid with no page behind it: 17 list columns are the label and 16 bytes, and the rows
    // start at address 0x80.
    auto* grid = new RegGrid(&window_);
    grid->setupGrid(8, 16, 0x80);
    ASSERT_EQ(grid->GetColumnCount(), 17);
    QHeaderView* header = grid->horizontalHeader();
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "");
    EXPECT_EQ(header->sectionSize(0), 48);
    for (int i = 1; i <= 16; ++i) {
        // Headers are the low hex digit of the address: list column 1 reads "0", column 11 reads
        // "A" and column 16 reads "F".
        EXPECT_EQ(grid->model()->headerData(i, Qt::Horizontal).toString(),
                  QString::number(i - 1, 16).toUpper());
        EXPECT_EQ(header->sectionSize(i), 32);
    }
    ASSERT_EQ(grid->GetRowCount(), 8);
    // Each row covers 16 addresses, so the last of 8 rows starts at 0x80 + 7 * 16 = 0xF0.
    // setupGrid writes two digits here; setRowLabels further down rewrites the labels with four.
    EXPECT_EQ(grid->GetCellText(0, 0), "80");
    EXPECT_EQ(grid->GetCellText(7, 0), "F0");
    // The label shade is derived from the palette, each colour channel 15 below the button colour,
    // so the expected value is computed here and not fixed.
    const int label = ToColorRef(grid->palette().color(QPalette::Button)) - 0x0F0F0F;
    EXPECT_EQ(grid->labelColour(), label);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(grid->GetCellBkColor(r, 0), label);
        EXPECT_EQ(grid->GetCellTextColor(r, 0), 0xFF0000) << "blue in 0x00BBGGRR";
    }
    EXPECT_TRUE(grid->showGrid());
    EXPECT_FALSE(header->sectionsClickable());
    EXPECT_TRUE(grid->StartEdit(0, 3));

    grid->setRowLabels(8, 0x80);
    EXPECT_EQ(grid->GetCellText(0, 0), "0080");
    EXPECT_EQ(grid->GetCellText(7, 0), "00F0");
    // 0x100 does not fit a byte and is refused. 0xA is accepted at byte column 0, which is list
    // column 1, and is padded to two digits.
    EXPECT_FALSE(grid->setCellByte(0, 0, 0x100));
    EXPECT_TRUE(grid->setCellByte(0, 0, 0xA));
    EXPECT_EQ(grid->GetCellText(0, 1), "0A");
    // Row 8 and byte column 16 each lie one past the end (rows 0 to 7, bytes 0 to 15). The answer
    // for a cell that does not exist is -1, which no 0x00BBGGRR colour equals.
    EXPECT_EQ(grid->cellTextColour(8, 0), -1);
    EXPECT_EQ(grid->cellTextColour(0, 16), -1);
}

TEST_F(RegWidgets, PressesOnTheLabelColumnAreDropped) {
    RegPageWnd* page = Page(kScanCtrl);
    Show();
    RegGrid* grid = page->grid();
    // Two clicks would select the row and then open an editor on a byte cell. On the label neither
    // may happen, nor may the double click that follows do it.
    for (int i = 0; i < 2; ++i) {
        Click(grid, 2, 0);
    }
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, CellRect(grid, 2, 0).center());
    EXPECT_EQ(grid->CountRows(ROW_SELECTED), 0);
    EXPECT_FALSE(grid->isEditing());
    EXPECT_EQ(grid->GetCellText(2, 0), "00A0");
    // the same presses on a byte cell select and edit
    OpenEditor(grid, 2, 1);
}

// A committed text and what the grid makes of it. The cell showed 3C when it was pressed.
struct CommitCase {
    // The text put in the editor, whether it is accepted, what the cell reads afterwards, and the
    // parsed byte. The value is compared only for accepted texts, so the 0 in the refused cases is
    // not checked.
    const char* typed;
    bool ok;
    const char* shown;
    unsigned value;
};

class GridCommit : public RegWidgets, public testing::WithParamInterface<CommitCase> {};

TEST_P(GridCommit, ParsesAndRewritesTheCell) {
    auto* grid = new RegGrid(&window_);
    grid->setGeometry(0, 0, 700, 400);
    grid->setupGrid(2, 16, 0);
    // Byte column 4 is list column 5, the cell that is edited below. The press that opens the
    // editor makes 3C the value a refused text falls back to.
    grid->setCellByte(1, 4, 0x3C);
    Show();
    OpenEditor(grid, 1, 5);
    grid->GetEditor()->setText(GetParam().typed);
    QTest::keyClick(grid->GetEditor(), Qt::Key_Return);
    // No page handles the edit here, so the test calls takeCommittedEdit itself, in the role the
    // page has elsewhere. It takes the list column and reports the byte column: 5 goes in, 4 comes
    // out.
    RegGrid::CommittedEdit edit;
    EXPECT_EQ(grid->takeCommittedEdit(1, 5, &edit), GetParam().ok) << GetParam().typed;
    EXPECT_EQ(grid->GetCellText(1, 5), GetParam().shown) << GetParam().typed;
    if (GetParam().ok) {
        EXPECT_EQ(edit.row, 1);
        EXPECT_EQ(edit.byteColumn, 4);
        EXPECT_EQ(edit.newValue, GetParam().value);
        EXPECT_EQ(edit.oldValue, 0x3Cu);
    }
    // The origin is used once: an edit opened without a press has none, and a bad text
    // then restores 00.
    ASSERT_TRUE(grid->StartEdit(1, 5));
    grid->GetEditor()->setText("zz");
    QTest::keyClick(grid->GetEditor(), Qt::Key_Return);
    EXPECT_FALSE(grid->takeCommittedEdit(1, 5, &edit));
    EXPECT_EQ(grid->GetCellText(1, 5), "00");
    // Lets the edit messages that were posted by the two commits be handled while the grid still
    // exists.
    Deliver();
}

INSTANTIATE_TEST_SUITE_P(Texts, GridCommit,
                         testing::Values(CommitCase{"", true, "00", 0},  // empty is 0
                                         CommitCase{"a", true, "0A", 0xA},
                                         CommitCase{"0x1f", true, "1F", 0x1F},
                                         CommitCase{"3C", true, "3C", 0x3C},
                                         // not a byte: the value at the click comes back
                                         CommitCase{"100", false, "3C", 0},
                                         CommitCase{"1G", false, "3C", 0},
                                         CommitCase{"-1", false, "3C", 0}));

// --- a register page -------------------------------------------------------------------------

TEST_F(RegWidgets, PagesShowTheirRowsAndLabels) {
    RegPageWnd* gpio = Page(kGpio);
    // 12 rows of 16 are the 192 registers from 0x100 to 0x1BF; the last row starts at 0x100 + 11 *
    // 16 = 0x1B0.
    ASSERT_EQ(gpio->grid()->GetRowCount(), 12);
    EXPECT_EQ(gpio->grid()->GetCellText(0, 0), "0100");
    EXPECT_EQ(gpio->grid()->GetCellText(11, 0), "01B0");
    EXPECT_EQ(gpio->count(), 192);
    // The grid can also be found by its control id, the way the tests reach the buttons of the
    // Reg/Mem page.
    EXPECT_EQ(DialogUnits::FindControl(gpio, RegPageWnd::kGridId), gpio->grid());

    // 126 bytes: the last row shows 14, its last two cells stay empty
    RegPageWnd* result = Page(kScanResult);
    // 126 registers need 8 rows: seven full ones hold 112, and the eighth holds the remaining 14
    // in list columns 1 to 14.
    ASSERT_EQ(result->grid()->GetRowCount(), 8);
    const std::vector<QString> last = RowTexts(result->grid(), 7);
    EXPECT_EQ(last[0], "0070");
    EXPECT_EQ(last[14], "00");
    EXPECT_EQ(last[15], "");
    EXPECT_EQ(last[16], "");
    Show();
    EXPECT_EQ(result->grid()->geometry(), result->rect()) << "the grid fills its page";
}

TEST_F(RegWidgets, RefreshMarksChangedBytesRedUntilTheyHoldStill) {
    RegPageWnd* page = Page(kScanCtrl);
    RegGrid* grid = page->grid();
    std::vector<uint8_t> chip(128);
    // Reads the simulator's registers directly, without the page, to have an independent copy to
    // compare the grid with.
    ASSERT_EQ(pvsim_chip_read(kChipA, 0x80, chip.data(), 128), 1);
    page->refreshPage();
    // first refresh: what is not 0 changed from the zeros of the setup
    int red = 0;
    for (int p = 0; p < 128; ++p) {
        // Position p on the page becomes row p / 16 and byte column p % 16. For p = 37 that is row
        // 2, byte column 5, register 0xA5; its text is asked for at list column 6, its colour at
        // byte column 5.
        EXPECT_EQ(grid->GetCellText(p / 16, p % 16 + 1), QString::asprintf("%02X", chip[p]));
        EXPECT_EQ(grid->cellTextColour(p / 16, p % 16),
                  chip[p] != 0 ? RegGrid::kChangedColour : RegGrid::kUnchangedColour)
            << p;
        red += chip[p] != 0 ? 1 : 0;
    }
    // Without at least one red cell the loop above would pass on a grid that never colours
    // anything.
    ASSERT_GT(red, 0) << "the chip holds some non-zero control registers";
    // Nothing changed in the chip since the last refresh, so the red marks have to go: a colour
    // compares a byte with the previous refresh, not with the start.
    page->refreshPage();
    for (int p = 0; p < 128; ++p) {
        EXPECT_EQ(grid->cellTextColour(p / 16, p % 16), RegGrid::kUnchangedColour) << p;
    }
    // XOR with a non-zero pattern gives a value that differs whatever the chip held. 0x85 is
    // position 5: list column 6 for the text, byte column 5 for the colour.
    SetChipRegister(0x85, static_cast<uint8_t>(chip[5] ^ 0x5A));
    page->refreshPage();
    EXPECT_EQ(grid->GetCellText(0, 6), QString::asprintf("%02X", chip[5] ^ 0x5A));
    EXPECT_EQ(grid->cellTextColour(0, 5), 0x0000FF) << "red";
    // The neighbour at 0x84 shows that a change colours its own cell and not the row.
    EXPECT_EQ(grid->cellTextColour(0, 4), RegGrid::kUnchangedColour);
    page->refreshPage();
    EXPECT_EQ(grid->cellTextColour(0, 5), RegGrid::kUnchangedColour);
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(RegWidgets, RefreshLeavesEverythingAloneWhileTheEditorIsOpen) {
    RegPageWnd* page = Page(kScanCtrl);
    Show();
    page->refreshPage();
    RegGrid* grid = page->grid();
    OpenEditor(grid, 0, 6);
    const std::vector<QString> before = RowTexts(grid, 0);
    // The chip now differs from the grid, so a refresh that did run would change the row.
    // Exchanges() at 0 shows that it is given up before the bus is touched, not merely before the
    // cells are drawn.
    SetChipRegister(0x85, static_cast<uint8_t>(ChipRegister(0x85) ^ 0xFF));
    pvsim_clear_records();
    page->refreshPage();
    EXPECT_EQ(Exchanges(), 0);
    EXPECT_EQ(RowTexts(grid, 0), before);
    EXPECT_TRUE(grid->isEditing());
}

TEST_F(RegWidgets, AFailedRefreshLogsTheErrorAndKeepsTheGrid) {
    RegPageWnd* page = Page(kScanCtrl);
    page->refreshPage();
    const std::vector<QString> before = RowTexts(page->grid(), 1);
    // 0x95 lies in row 1 of this page, the row compared below, so new data getting through despite
    // the error would be seen.
    SetChipRegister(0x95, static_cast<uint8_t>(ChipRegister(0x95) ^ 0xFF));
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_address", 1), 1);
    page->refreshPage();
    ASSERT_EQ(log_.lines.size(), 1u);
    // rfind with position 0 matches only at the start of the string, so this tests the prefix that
    // marks an error line.
    EXPECT_EQ(log_.lines[0].rfind("*** ", 0), 0u) << log_.lines[0];
    EXPECT_NE(log_.lines[0].find("Failed to ReadRegs(0x0080) for 128 byte(s) length"),
              std::string::npos)
        << log_.lines[0];
    EXPECT_EQ(RowTexts(page->grid(), 1), before);
}

TEST_F(RegWidgets, TypedByteIsWrittenLoggedAndReadBack) {
    RegPageWnd* page = Page(kScanCtrl);
    Show();
    // A known value other than 05 makes the typed byte a real change, which the red colour further
    // down relies on.
    SetChipRegister(0x85, 0x33);
    page->refreshPage();
    RegGrid* grid = page->grid();
    pvsim_clear_records();
    OpenEditor(grid, 0, 6);
    // One hex digit is enough: "5" is written as 0x05 and shown as "05".
    Type(grid, "5");
    EXPECT_EQ(ChipRegister(0x85), 0x05);
    EXPECT_EQ(log_.lines, std::vector<std::string>{"0x85 <-- 0x05 by user"});
    EXPECT_EQ(grid->GetCellText(0, 6), "05");
    EXPECT_EQ(page->values()[5], 0x05);
    // The write's read-back is compared with the 0x33 shown before, so the cell turns red without
    // waiting for a refresh.
    EXPECT_EQ(grid->cellTextColour(0, 5), RegGrid::kChangedColour);
    // one write, then the read-back
    const std::vector<BusAccess> accesses = BusAccesses();
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_EQ(accesses[0].kind, 'w');
    EXPECT_EQ(accesses[0].reg, 0x85);
    EXPECT_EQ(accesses[0].bytes, std::vector<uint8_t>{0x05});
    EXPECT_EQ(accesses[1].kind, 'r');
    EXPECT_EQ(accesses[1].reg, 0x85);
    EXPECT_TRUE(messages_.empty());
    // The journal keeps address, value and origin of the write; it gets its entry for a write the
    // chip accepted, as the failing case further down shows.
    ASSERT_EQ(journal_.entries().size(), 1u);
    EXPECT_EQ(journal_.entries()[0].address, 0x85);
    EXPECT_EQ(journal_.entries()[0].value, 0x05);
    EXPECT_EQ(journal_.entries()[0].origin, WriteOrigin::User);

    // The same text committed again writes again: the chip changed behind the grid's back
    // and gets 05 back.
    SetChipRegister(0x85, 0x77);
    OpenEditor(grid, 0, 6);
    QTest::keyClick(grid->GetEditor(), Qt::Key_Return);
    Deliver();
    EXPECT_EQ(ChipRegister(0x85), 0x05);
    EXPECT_EQ(log_.lines, std::vector<std::string>(2, "0x85 <-- 0x05 by user"));
}

TEST_F(RegWidgets, TheReadBackIsShownNotTheTypedValue) {
    // 0x2A is the low byte of port 0's High Threshold: the pair rule reads 0x2B first and
    // writes it back after 0x2A; the chip keeps its own threshold, which the cell then shows.
    RegPageWnd* page = Page(kScanResult);
    Show();
    page->refreshPage();
    const uint8_t threshold = ChipRegister(0x2A);
    // If the chip already held 0x05, the typed value and the read-back would look alike and the
    // test would prove nothing.
    ASSERT_NE(threshold, 0x05);
    pvsim_clear_records();
    // 0x2A is position 42: row 42 / 16 = 2, byte column 10, list column 11.
    OpenEditor(page->grid(), 2, 11);
    Type(page->grid(), "5");
    EXPECT_EQ(log_.lines, std::vector<std::string>{"0x2A <-- 0x05 by user"});
    std::vector<std::string> accesses;
    for (const BusAccess& a : BusAccesses()) {
        // Each access becomes its kind and its register in hex, so a read of 0x2B reads "r2b".
        // Comparing the whole list fixes the order of the accesses as well as their number.
        accesses.push_back(QString("%1%2").arg(QChar(a.kind)).arg(a.reg, 0, 16).toStdString());
    }
    EXPECT_EQ(accesses, (std::vector<std::string>{"r2b", "w2a", "w2b", "r2a"}));
    EXPECT_EQ(page->grid()->GetCellText(2, 11), QString::asprintf("%02X", threshold));
}

TEST_F(RegWidgets, TextThatIsNoByteIsRefused) {
    RegPageWnd* page = Page(kScanCtrl);
    Show();
    SetChipRegister(0x85, 0x33);
    page->refreshPage();
    // "100" is valid hex but larger than a byte; "1G" is not hex at all. Both take the same way
    // out: a message, the old value back in the cell and no bus traffic.
    for (const char* typed : {"100", "1G"}) {
        messages_.clear();
        pvsim_clear_records();
        OpenEditor(page->grid(), 0, 6);
        Type(page->grid(), typed);
        EXPECT_EQ(messages_, std::vector<std::string>{"Invalid input"}) << typed;
        EXPECT_EQ(page->grid()->GetCellText(0, 6), "33") << "the value at the click";
        EXPECT_EQ(Exchanges(), 0) << typed;
    }
    EXPECT_TRUE(log_.lines.empty());
    EXPECT_EQ(ChipRegister(0x85), 0x33);
}

// An edit the keyboard carries onto a cell has no press to say what the cell showed: the
// register's last known value stands for it, both when the text is refused and for the colour.
TEST_F(RegWidgets, EditCarriedByTheKeyboardKnowsTheRegistersValue) {
    struct Case {
        Qt::Key key;
        int fromRow, fromColumn;  // where the mouse opened the editor
        int row, column;          // where the key carried it
        uint16_t address;
        uint8_t value;
    };
    // The address follows from the target cell: base 0x80, plus 16 for each row, plus the list
    // column less one. Down lands on row 1, column 6, so 0x80 + 16 + 5 = 0x95.
    const Case cases[] = {
        {Qt::Key_Tab, 0, 6, 0, 7, 0x86, 0x44},
        {Qt::Key_Down, 0, 6, 1, 6, 0x95, 0x5A},
        {Qt::Key_Up, 1, 8, 0, 8, 0x87, 0x21},
    };
    RegPageWnd* page = Page(kScanCtrl);
    Show();
    // All three values are set before the refreshes, so the page knows them and none of the target
    // cells is still at 00.
    for (const Case& c : cases) {
        SetChipRegister(c.address, c.value);
    }
    page->refreshPage();
    // The first refresh turned the changed cells red and the second turns them black. Only from
    // black does the colour check at the end of the loop say anything.
    page->refreshPage();  // all black again
    RegGrid* grid = page->grid();
    for (const Case& c : cases) {
        const QString value = QString::asprintf("%02X", c.value);
        messages_.clear();
        OpenEditor(grid, c.fromRow, c.fromColumn);
        // The key leaves the first cell unchanged and opens the editor on the next one. No mouse
        // press touched that cell, so the grid has no value at the click for it.
        QTest::keyClick(grid->GetEditor(), c.key);
        Deliver();
        ASSERT_TRUE(grid->isEditing()) << c.key;
        ASSERT_EQ(grid->GetEditRow(), c.row);
        ASSERT_EQ(grid->GetEditColumn(), c.column);
        Type(grid, "1G");
        EXPECT_EQ(messages_, std::vector<std::string>{"Invalid input"}) << c.key;
        EXPECT_EQ(grid->GetCellText(c.row, c.column), value) << "not 00";
        // The refresh confirms that the restored text was the register's value: the cell reads the
        // same after the chip has been asked again.
        page->refreshPage();
        EXPECT_EQ(grid->GetCellText(c.row, c.column), value);

        // The same value typed again: the register did not change, so the cell stays black.
        OpenEditor(grid, c.fromRow, c.fromColumn);
        QTest::keyClick(grid->GetEditor(), c.key);
        Deliver();
        ASSERT_TRUE(grid->isEditing());
        Type(grid, value);
        EXPECT_EQ(ChipRegister(c.address), c.value);
        EXPECT_EQ(grid->GetCellText(c.row, c.column), value);
        // The colour is looked up by byte column, one less than the list column of the case.
        EXPECT_EQ(grid->cellTextColour(c.row, c.column - 1), RegGrid::kUnchangedColour) << c.key;
    }
}

TEST_F(RegWidgets, CellsPastThePagesLastRegisterStayEmpty) {
    // Scan_result ends at 0x7D: its last row has two cells that hold no register.
    RegPageWnd* page = Page(kScanResult);
    Show();
    page->refreshPage();
    for (const char* typed : {"5", "1G"}) {
        messages_.clear();
        pvsim_clear_records();
        // Row 7, list column 15 is position 7 * 16 + 14 = 126, or 0x7E, the first address after
        // the page's last register. An editor does open there, but its text is dropped.
        OpenEditor(page->grid(), 7, 15);
        Type(page->grid(), typed);
        EXPECT_EQ(page->grid()->GetCellText(7, 15), "") << typed;
        EXPECT_EQ(Exchanges(), 0) << typed;
        // Not even "1G" brings up the "Invalid input" message: whether the cell has a register is
        // settled before its text can be complained about.
        EXPECT_TRUE(messages_.empty()) << typed;
    }
    EXPECT_TRUE(log_.lines.empty());
    EXPECT_TRUE(journal_.empty());
}

TEST_F(RegWidgets, AChipThatStopsAnsweringLeavesTheLastKnownValue) {
    RegPageWnd* page = Page(kScanCtrl);
    Show();
    SetChipRegister(0x85, 0x33);
    page->refreshPage();
    page->refreshPage();  // all black
    OpenEditor(page->grid(), 0, 6);
    // The fault is set once the editor is open, so the first exchange to meet it is the one that
    // the commit makes.
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_address", 1), 1);
    Type(page->grid(), "5");
    // The line naming the write is logged even though the write fails, and the error follows it.
    // The log thus shows what was tried, while the journal shows what the chip took.
    ASSERT_EQ(log_.lines.size(), 2u);
    EXPECT_EQ(log_.lines[0], "0x85 <-- 0x05 by user");
    EXPECT_EQ(log_.lines[1].rfind("*** ", 0), 0u) << log_.lines[1];
    EXPECT_NE(log_.lines[1].find("Failed to"), std::string::npos) << log_.lines[1];
    // the chip was not seen to take 05
    EXPECT_EQ(page->grid()->GetCellText(0, 6), "33");
    // Black, because the last known value did not change: neither the cell nor the page's stored
    // values take over the typed byte.
    EXPECT_EQ(page->grid()->cellTextColour(0, 5), RegGrid::kUnchangedColour);
    EXPECT_EQ(page->values()[5], 0x33);
    EXPECT_TRUE(journal_.empty()) << "a write the chip did not take";
}

TEST_F(RegWidgets, TabCarriesTheEditorOnAndTheLabelColumnKeepsItsAddress) {
    RegPageWnd* page = Page(kScanCtrl);
    Show();
    page->refreshPage();
    RegGrid* grid = page->grid();
    pvsim_clear_records();
    // Row 1, list column 16 is the last byte of the row: 0x90 + 15 = 0x9F. Tab has no further byte
    // cell there, so it carries the editor to column 0 of the same row.
    OpenEditor(grid, 1, 16);
    grid->GetEditor()->setText("12");
    QTest::keyClick(grid->GetEditor(), Qt::Key_Tab);
    Deliver();
    // 0x9F written; the editor went on to the label column and stays open there
    EXPECT_EQ(log_.lines, std::vector<std::string>{"0x9F <-- 0x12 by user"});
    ASSERT_TRUE(grid->isEditing());
    EXPECT_EQ(grid->GetEditColumn(), 0);
    EXPECT_EQ(grid->GetEditRow(), 1);
    // Taken after the write of 0x9F and its read-back, so that the comparison below counts only
    // what the commit in the label column causes.
    const long exchanges = Exchanges();
    grid->GetEditor()->setText("12");
    QTest::keyClick(grid->GetEditor(), Qt::Key_Return);
    Deliver();
    EXPECT_EQ(grid->GetCellText(1, 0), "0090") << "the row's address, not the typed text";
    EXPECT_EQ(Exchanges(), exchanges) << "nothing written";
    EXPECT_EQ(log_.lines.size(), 1u);
    EXPECT_TRUE(messages_.empty());
}

// Clicking through the grid to read registers opens and closes editors: a cell left without a
// change, however it is left, is neither written nor logged; Enter on it writes it again.
TEST_F(RegWidgets, BrowsingTheGridWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(RegGrid*)> leave;
    };
    // The ways of leaving a cell: a mouse press elsewhere, keys that carry the editor to another
    // cell, and Escape, which cancels. Each lambda gets the grid with the editor open on 0xFE.
    const Case cases[] = {
        {"a click on another row", [](RegGrid* g) { Click(g, 2, 1); }},
        {"a click on the same row", [](RegGrid* g) { Click(g, 7, 2); }},
        {"Tab", [](RegGrid* g) { QTest::keyClick(g->GetEditor(), Qt::Key_Tab); }},
        {"Shift+Tab",
         [](RegGrid* g) { QTest::keyClick(g->GetEditor(), Qt::Key_Backtab, Qt::ShiftModifier); }},
        {"Up", [](RegGrid* g) { QTest::keyClick(g->GetEditor(), Qt::Key_Up); }},
        {"Down", [](RegGrid* g) { QTest::keyClick(g->GetEditor(), Qt::Key_Down); }},
        {"Escape", [](RegGrid* g) { QTest::keyClick(g->GetEditor(), Qt::Key_Escape); }},
    };
    RegPageWnd* page = Page(kScanCtrl);
    Show();
    SetChipRegister(0xFE, 0x42);
    page->refreshPage();
    RegGrid* grid = page->grid();
    for (const Case& c : cases) {
        grid->EndEdit(false);
        // Moves the selection off row 7, so that in every round the first click there selects and
        // the second one opens the editor, whatever the previous case left behind.
        grid->selectRow(0);
        pvsim_clear_records();
        // 0x0FD, then 0x0FE of the selected row: the editor opens on 0x0FE.
        Click(grid, 7, 14);
        Click(grid, 7, 15);
        ASSERT_TRUE(grid->isEditing()) << c.what;
        c.leave(grid);
        Deliver();
        grid->EndEdit(false);  // a key that carried the editor on leaves it open elsewhere
        Deliver();
        // Reads are not ruled out here; the test is about writes, the log and the journal, which
        // is why it asks for written registers and not for the number of exchanges.
        EXPECT_TRUE(WrittenRegisters().empty()) << c.what;
        EXPECT_TRUE(log_.lines.empty()) << c.what;
        EXPECT_TRUE(journal_.empty()) << c.what;
        EXPECT_EQ(grid->GetCellText(7, 15), "42") << c.what;
    }
    // Enter confirms the value shown: written again, once.
    pvsim_clear_records();
    // The counterpart to the cases above: Enter is a deliberate commit even when the text is
    // unchanged, so exactly one write, one log line and one journal entry result.
    OpenEditor(grid, 7, 15);
    QTest::keyClick(grid->GetEditor(), Qt::Key_Return);
    Deliver();
    EXPECT_EQ(WrittenRegisters(), std::vector<int>{0xFE});
    EXPECT_EQ(log_.lines, std::vector<std::string>{"0xFE <-- 0x42 by user"});
    EXPECT_EQ(journal_.entries().size(), 1u);
}

TEST_F(RegWidgets, EnterAndEscapeDoNotLeaveThePages) {
    // QDialog closes itself on Escape and presses its default button on Enter when a child widget
    // lets the key pass. The pages therefore have to keep these keys from reaching the dialog.
    QDialog dialog;
    auto* regMem = new RegMemPage(chip_, &log_, Collect(), &dialog);
    dialog.resize(regMem->size());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The keys are sent to the Reg/Mem page, a register page and its grid in turn, as an unhandled
    // key travels from the focused widget up through its parents.
    for (QWidget* target :
         {static_cast<QWidget*>(regMem), static_cast<QWidget*>(regMem->regPage(0)),
          static_cast<QWidget*>(regMem->regPage(0)->grid())}) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
            EXPECT_TRUE(dialog.isVisible()) << target->metaObject()->className() << " " << key;
        }
    }
}

// --- the Reg/Mem page ------------------------------------------------------------------------

// The page in an outer tab host after a "Msg" page, as a chip window holds it.
class RegMemTest : public RegWidgets {
protected:
    // "Msg" is added first so that Reg/Mem sits at tab 1, as the tests that switch tabs expect.
    // Choosing tab 1 comes after Show, and the bus records are cleared last, so the reads made
    // while the page was built are not counted.
    void SetUp() override {
        RegWidgets::SetUp();
        outer_ = new TabPageHost(&window_);
        outer_->setGeometry(0, 0, 740, 540);
        outer_->AddPage(new QWidget, "Msg");
        // Stands in for the file dialog: each request is kept for inspection and the text in
        // answer_ is returned as the chosen path. An empty answer_ means that the user cancelled.
        page_ = new RegMemPage(chip_, &log_, Collect(), outer_,
                               [this](QWidget*, const FileRequest& request) {
                                   requests_.push_back(request);
                                   return answer_;
                               });
        outer_->AddPage(page_, "Reg/Mem");
        outer_->LayoutPages(nullptr, true);
        Show();
        outer_->tabBar()->setCurrentIndex(1);
        pvsim_clear_records();
    }

    // Looks the button up by control id. The cast gives null for an id that is missing or belongs
    // to another kind of control.
    QPushButton* Button(int id) const {
        return qobject_cast<QPushButton*>(DialogUnits::FindControl(page_, id));
    }
    // The first register of every read on the bus.
    static std::vector<int> ReadStarts() {
        std::vector<int> starts;
        for (const BusAccess& a : BusAccesses()) {
            if (a.kind == 'r') {
                starts.push_back(a.reg);
            }
        }
        return starts;
    }
    // The end is inclusive and need not be hit exactly: Range(0x000, 0x07D, 32) gives 0, 32, 64
    // and 96, the starts of the four reads that cover 126 registers.
    static std::vector<int> Range(int first, int last, int step) {
        std::vector<int> values;
        for (int v = first; v <= last; v += step) {
            values.push_back(v);
        }
        return values;
    }

    TabPageHost* outer_ = nullptr;
    RegMemPage* page_ = nullptr;
    std::vector<FileRequest> requests_;
    QString answer_;
};

TEST_F(RegMemTest, ThreeRegisterPagesAndTheButtons) {
    QTabBar* tabs = page_->pageTabs()->tabBar();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Scan_result");
    EXPECT_EQ(tabs->tabText(1), "Scan_CTRL");
    EXPECT_EQ(tabs->tabText(2), "GPIO");
    EXPECT_EQ(page_->currentRegPage(), page_->regPage(0));
    EXPECT_TRUE(page_->regPage(0)->isVisible());
    EXPECT_FALSE(page_->regPage(1)->isVisible());
    EXPECT_EQ(page_->regPage(2)->grid()->GetRowCount(), 12);
    // Asked of a page that is not on display: hidden pages are laid out too, so they have their
    // final size before they are first shown.
    EXPECT_EQ(page_->regPage(1)->geometry(), page_->pageTabs()->DisplayArea());

    // Places are given in dialog units and converted with the page's own font, so the expected
    // pixels follow whatever font the test runs with.
    const DialogUnits units(page_->font());
    EXPECT_EQ(DialogUnits::FindControl(page_, RegMemPage::kPageTabsId), page_->pageTabs());
    EXPECT_EQ(page_->pageTabs()->geometry(), units.ToPixels(6, 7, 386, 221));
    const struct {
        int id;
        const char* text;
        QRect place;
    } buttons[] = {
        {RegMemPage::kSaveAllId, "Save all reg...", units.ToPixels(6, 240, 50, 14)},
        {RegMemPage::kLoadAllId, "Load all reg...", units.ToPixels(62, 240, 50, 14)},
        {RegMemPage::kLoadIniId, "Load reg from ini ...", units.ToPixels(118, 240, 70, 14)},
        // the two of the journal and the comparison after them, in the same row
        {RegMemPage::kExportWritesId, "Export writes...", units.ToPixels(194, 240, 60, 14)},
        {RegMemPage::kCompareId, "Compare with dump...", units.ToPixels(260, 240, 80, 14)}};
    for (const auto& b : buttons) {
        QPushButton* button = Button(b.id);
        ASSERT_NE(button, nullptr) << b.text;
        EXPECT_EQ(button->text(), b.text);
        EXPECT_EQ(button->geometry(), b.place) << b.text;
    }
    EXPECT_TRUE(page_->refreshTimer().isActive());
    EXPECT_EQ(page_->refreshTimer().interval(), 1000);
}

TEST_F(RegMemTest, BuildingReadsTheFirstPage) {
    // 0x54 is position 84, so row 5, byte column 4, list column 5. It has to be non-zero, because
    // a page that was never read shows 00 as well.
    const uint8_t delta = ChipRegister(0x54);
    ASSERT_NE(delta, 0);
    EXPECT_EQ(page_->regPage(0)->grid()->GetCellText(5, 5), QString::asprintf("%02X", delta));
    EXPECT_EQ(page_->regPage(1)->grid()->GetCellText(2, 1), "00") << "not read yet";
}

TEST_F(RegMemTest, TheTimerReadsOnlyTheSelectedPageAndOnlyWhileShown) {
    // The tests call the timer's handler themselves and do not wait out the interval, which keeps
    // them quick and the number of refreshes exact.
    page_->OnRefreshTimer();
    EXPECT_EQ(ReadStarts(), Range(0x000, 0x07D, 32));

    // "Msg" selected: the page is hidden, the timer reads nothing
    outer_->tabBar()->setCurrentIndex(0);
    ASSERT_FALSE(page_->isVisible());
    pvsim_clear_records();
    for (int i = 0; i < 3; ++i) {
        page_->OnRefreshTimer();
    }
    EXPECT_EQ(Exchanges(), 0);

    // the window hidden, likewise
    outer_->tabBar()->setCurrentIndex(1);
    window_.hide();
    page_->OnRefreshTimer();
    EXPECT_EQ(Exchanges(), 0);
    window_.show();
    page_->OnRefreshTimer();
    EXPECT_GT(Exchanges(), 0);
}

TEST_F(RegMemTest, SelectingAPageReadsItAtOnce) {
    // Goes to the middle tab first and clears the records, so that the reads counted afterwards
    // come from selecting GPIO alone.
    page_->pageTabs()->tabBar()->setCurrentIndex(kScanCtrl);
    pvsim_clear_records();
    SetChipRegister(0x100, 0x5A);
    page_->pageTabs()->tabBar()->setCurrentIndex(kGpio);
    // 192 registers in reads of 32 are six reads, 0x100 to 0x1A0. The exact list also shows that
    // neither of the other pages was read along with it.
    EXPECT_EQ(ReadStarts(), Range(0x100, 0x1BF, 32));
    EXPECT_EQ(page_->currentRegPage(), page_->regPage(kGpio));
    EXPECT_EQ(page_->regPage(kGpio)->grid()->GetCellText(0, 1), "5A");
    pvsim_clear_records();
    page_->OnRefreshTimer();
    EXPECT_EQ(ReadStarts(), Range(0x100, 0x1BF, 32));
}

TEST_F(RegMemTest, SaveReadsEveryRegisterIntoTheChosenFile) {
    answer_ = QString::fromStdString(Path("PV9142.pvreg"));
    Button(RegMemPage::kSaveAllId)->click();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].mode, FileRequest::Save);
    // The filter, suffix and proposed name come without a path; the suffix is passed on its own so
    // that the dialog can add it to a name typed without one.
    EXPECT_EQ(requests_[0].filter, "pvreg Files (*.pvreg);;All Files (*)");
    EXPECT_EQ(requests_[0].defaultSuffix, "pvreg");
    EXPECT_EQ(requests_[0].proposedName, "PV9142");
    EXPECT_EQ(messages_, std::vector<std::string>{"Save all reg OK."});
    EXPECT_EQ(log_.lines, std::vector<std::string>{"Save all reg OK to " + Path("PV9142.pvreg")});
    std::string chip(512, '\0');
    ASSERT_EQ(pvsim_chip_read(kChipA, 0, reinterpret_cast<unsigned char*>(chip.data()), 512), 1);
    // The dump is the plain register image with no header: the byte at offset n is register n, 512
    // bytes in all.
    EXPECT_EQ(ReadFile(Path("PV9142.pvreg")), chip);
    EXPECT_EQ(ReadStarts().front(), 0);
    EXPECT_EQ(ReadStarts().size(), 16u) << "512 registers in reads of 32";
}

TEST_F(RegMemTest, SavedDumpLoadsBackIntoTheChip) {
    answer_ = QString::fromStdString(Path("round.pvreg"));
    Button(RegMemPage::kSaveAllId)->click();
    const std::string saved = ReadFile(Path("round.pvreg"));
    ASSERT_EQ(saved.size(), 512u);
    // scribble over writable registers of each page, and one outside them
    for (int reg : {0x54, 0x55, 0x85, 0xBA, 0x100, 0x1BF, 0x1C0}) {
        // Flipping every bit makes sure that each of these registers differs from the dump, so a
        // value that matches afterwards was brought back by the load.
        SetChipRegister(reg, static_cast<uint8_t>(saved[static_cast<size_t>(reg)] ^ 0xFF));
    }
    messages_.clear();
    log_.lines.clear();
    Button(RegMemPage::kLoadAllId)->click();
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[1].mode, FileRequest::Open);
    EXPECT_EQ(requests_[1].filter, "pvreg Files (*.pvreg);;All Files (*)");
    EXPECT_EQ(requests_[1].defaultSuffix, "pvreg");
    EXPECT_EQ(messages_, std::vector<std::string>{"Load all reg OK."});
    EXPECT_EQ(log_.lines, std::vector<std::string>{"Load all reg OK from " + Path("round.pvreg")});
    for (int reg : {0x54, 0x55, 0x85, 0x100, 0x1BF}) {
        EXPECT_EQ(ChipRegister(reg), static_cast<uint8_t>(saved[static_cast<size_t>(reg)])) << reg;
    }
    // 0xBA is checked on its own against 00, not against the dump's byte, and is therefore missing
    // from the loop above.
    EXPECT_EQ(ChipRegister(0xBA), 0x00);
    // 0x1C0 is the first register after the GPIO page, which ends at 0x1BF. It keeps its flipped
    // value: a load writes only the registers that belong to a page, though the file has a byte
    // for all 512.
    EXPECT_EQ(ChipRegister(0x1C0), static_cast<uint8_t>(saved[0x1C0] ^ 0xFF)) << "not written";
}

TEST_F(RegMemTest, CancelledDialogsDoNothing) {
    answer_.clear();
    // With an empty journal the export button shows a message and never asks for a file, so the
    // count of five requests would come out one short.
    page_->journal().Record(0x9A, 1, WriteOrigin::User);  // something to export
    for (int id : {RegMemPage::kSaveAllId, RegMemPage::kLoadAllId, RegMemPage::kLoadIniId,
                   RegMemPage::kExportWritesId, RegMemPage::kCompareId}) {
        Button(id)->click();
    }
    EXPECT_EQ(requests_.size(), 5u);
    EXPECT_EQ(Exchanges(), 0);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(log_.lines.empty());
}

TEST_F(RegMemTest, AChipFailingMidSaveLeavesTheOldDumpIntact) {
    const std::string old = PatternImage();
    answer_ = QString::fromStdString(WriteFile("keep.pvreg", old));
    // The first 256-byte read goes through (28 bytes the chip acknowledges), the second does
    // not.
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_after", 40), 1);
    Button(RegMemPage::kSaveAllId)->click();
    ASSERT_EQ(messages_.size(), 1u);
    // The message names the second half of the image, at 0x0100: the save asks for 512 registers
    // as two blocks of 256, which go over the bus in smaller reads.
    EXPECT_NE(messages_[0].find("Failed to ReadRegs(0x0100) for 256 byte(s) length"),
              std::string::npos)
        << messages_[0];
    EXPECT_EQ(ReadFile(Path("keep.pvreg")), old);
    EXPECT_TRUE(log_.lines.empty());
    // and no file of its own left beside it
    int files = 0;
    // The directory holds only keep.pvreg at the start. A second entry would be a partly written
    // file that the failed save did not remove.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(RegMemTest, AFileThatCannotBeCreatedIsReported) {
    // The missing folder makes the creation fail after the registers have been read, so the user
    // gets the short message and the log gets the path with the system's reason.
    answer_ = QString::fromStdString(Path("no/such/folder/x.pvreg"));
    Button(RegMemPage::kSaveAllId)->click();
    EXPECT_EQ(messages_, std::vector<std::string>{"Create file failed"});
    // Why goes to the log.
    EXPECT_EQ(log_.lines, std::vector<std::string>{"*** " + Path("no/such/folder/x.pvreg") +
                                                   ": No such file or directory"});
}

// The save and the export go where the chosen name leads, or nowhere: a dump made read-only
// and a FIFO are refused as they are, a link is written through and stays a link.
TEST_F(RegMemTest, SavesRefuseAReadOnlyFileAndWriteThroughALink) {
    namespace fs = std::filesystem;
    const std::string locked = WriteFile("locked.pvreg", "old");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Mode 0600 gives the owner write permission, so it is the kind of file that gets the export
    // refused here, not its permissions.
    ASSERT_EQ(::mkfifo(Path("fifo.ini").c_str(), 0600), 0);
    fs::create_directory(Path("real"));
    WriteFile("real/kept.pvreg", "old");
    // The link's target is relative and is resolved from the folder of the link, not from the
    // working directory of the test.
    fs::create_symlink("real/kept.pvreg", Path("link.pvreg"));
    page_->journal().Record(0x9A, 1, WriteOrigin::User);  // something to export

    answer_ = QString::fromStdString(locked);
    Button(RegMemPage::kSaveAllId)->click();
    // Opened for writing, a FIFO would wait for a reader.
    answer_ = QString::fromStdString(Path("fifo.ini"));
    Button(RegMemPage::kExportWritesId)->click();
    EXPECT_EQ(messages_, (std::vector<std::string>{"Create file failed", "Create file failed"}));
    EXPECT_EQ(ReadFile(locked), "old");
    EXPECT_EQ(fs::status(Path("fifo.ini")).type(), fs::file_type::fifo);

    messages_.clear();
    answer_ = QString::fromStdString(Path("link.pvreg"));
    Button(RegMemPage::kSaveAllId)->click();
    EXPECT_EQ(messages_, std::vector<std::string>{"Save all reg OK."});
    EXPECT_TRUE(fs::is_symlink(Path("link.pvreg")));
    // The 512 bytes have arrived in the file behind the link, in place of its three old ones. A
    // save that simply renamed a new file over the chosen name would have replaced the link
    // instead.
    EXPECT_EQ(ReadFile(Path("real/kept.pvreg")).size(), 512u);
}

TEST_F(RegMemTest, LoadRefusesAFileOfAnotherLength) {
    // One file is exactly half an image and one is a single byte too long: a short file is not
    // loaded in part, and a long one is not cut to fit.
    for (size_t size : {256, 513}) {
        messages_.clear();
        answer_ = QString::fromStdString(WriteFile("odd.pvreg", std::string(size, '\x22')));
        Button(RegMemPage::kLoadAllId)->click();
        EXPECT_EQ(messages_, std::vector<std::string>{"Invalid file length."}) << size;
    }
    EXPECT_EQ(Exchanges(), 0);
}

TEST_F(RegMemTest, LoadRegFromIniWritesTheChosenFilesSection) {
    // Keys and values are hex without a prefix: 9A=5 writes 0x05 to register 0x9A.
    answer_ = QString::fromStdString(WriteFile("regs.ini", "[LoadReg]\n9A=5\n"));
    Button(RegMemPage::kLoadIniId)->click();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].mode, FileRequest::Open);
    EXPECT_EQ(requests_[0].filter, "ini Files (*.ini);;All Files (*)");
    EXPECT_EQ(requests_[0].defaultSuffix, "ini");
    EXPECT_EQ(messages_, std::vector<std::string>{"Load reg OK."});
    // The log gets a heading with the path and then an indented line for each write; the line
    // break at the end of the last one is part of the text.
    EXPECT_EQ(log_.lines,
              (std::vector<std::string>{"Start loading reg from " + Path("regs.ini") + ":",
                                        "    0x9A <-- 0x05\n"}));
    EXPECT_EQ(ChipRegister(0x9A), 0x05);
}

// The chip window learns of the writes that took effect, each reported before the message
// that ends its action, so the report does not wait for the user to close the message.
TEST_F(RegMemTest, RegisterWritesAreReportedWithTheirOrigin) {
    // Reports go into the same list as the messages shown to the user, so a single comparison
    // checks the order of the two as well as their wording.
    page_->SetOnRegisterWrite(
        [this](const char* origin) { messages_.push_back(std::string("written: ") + origin); });
    const struct {
        const char* what;
        int button;  // 0: an edit of a cell
        std::string file;
        std::vector<std::string> expected;
    } cases[] = {
        {"edit", 0, "", {"written: edit"}},
        {"dump load",
         RegMemPage::kLoadAllId,
         WriteFile("all.pvreg", PatternImage()),
         {"written: dump load", "Load all reg OK."}},
        {"INI load",
         RegMemPage::kLoadIniId,
         WriteFile("regs.ini", "[LoadReg]\n1B0=5\n1B1=6\n"),
         {"written: INI load", "Load reg OK."}},
        {"INI load stopped after a write",
         RegMemPage::kLoadIniId,
         WriteFile("half.ini", "[LoadReg]\n1B0=5\nzz=6\n"),
         {"written: INI load", "Bad register \"zz\" in [LoadReg] of INI file."}},
        {"INI load that writes nothing",
         RegMemPage::kLoadIniId,
         WriteFile("none.ini", "[LoadReg]\nzz=6\n"),
         {"Bad register \"zz\" in [LoadReg] of INI file."}},
        {"dump of the wrong length",
         RegMemPage::kLoadAllId,
         WriteFile("short.pvreg", std::string(100, '\0')),
         {"Invalid file length."}},
    };
    for (const auto& c : cases) {
        messages_.clear();
        if (c.button == 0) {
            // The edit goes to list column 6 of row 0, register 0x005 on the first page. It has no
            // closing message, so the report is the only entry expected.
            RegGrid* grid = page_->regPage(0)->grid();
            OpenEditor(grid, 0, 6);
            Type(grid, "5");
        } else {
            answer_ = QString::fromStdString(c.file);
            Button(c.button)->click();
        }
        EXPECT_EQ(messages_, c.expected) << c.what;
    }
    // An edit the chip does not take reports nothing.
    messages_.clear();
    ASSERT_EQ(pvsim_chip_fault(kChipA, "nack_address", 1), 1);
    RegGrid* grid = page_->regPage(0)->grid();
    OpenEditor(grid, 1, 6);
    Type(grid, "7");
    // The failed write leaves the list empty altogether: no report, and no message box either, as
    // errors of an edit go to the log.
    EXPECT_TRUE(messages_.empty());
}

// Needs neither the bench nor a window: the dialogs are set up and queried but never shown.
TEST(FileRequestDialog, SetsUpTheDialogAsAsked) {
    QFileDialog save;
    ApplyFileRequest(
        save, {FileRequest::Save, "pvreg Files (*.pvreg);;All Files (*)", "pvreg", "PV9142"});
    EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
    // Qt splits the filter string at each ";;" into separate entries.
    EXPECT_EQ(save.nameFilters(), (QStringList{"pvreg Files (*.pvreg)", "All Files (*)"}));
    EXPECT_EQ(save.defaultSuffix(), "pvreg");
    EXPECT_FALSE(save.testOption(QFileDialog::DontConfirmOverwrite)) << "asks before overwriting";

    QFileDialog open;
    ApplyFileRequest(open, {FileRequest::Open, "ini Files (*.ini);;All Files (*)", "ini", ""});
    EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
    // ExistingFile limits the open dialog to one file that is already there.
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open.defaultSuffix(), "ini");
}

// --- the write journal -----------------------------------------------------------------------

TEST_F(RegMemTest, NothingToExportBeforeTheFirstWrite) {
    Button(RegMemPage::kExportWritesId)->click();
    EXPECT_EQ(messages_, std::vector<std::string>{"No register writes to export."});
    // The journal is checked before the dialog is opened, so the user is not asked for a name that
    // would then go unused.
    EXPECT_TRUE(requests_.empty());
}

// Writes the chip did not confirm: the user is asked whether the export writes them as keys
// or as comments, and only then.
TEST_F(RegMemTest, AnExportAsksHowToWriteWritesNotConfirmed) {
    int asked = 0;
    bool asKeys = false;
    // The lambda holds references to both locals, so changing asKeys between two exports changes
    // the answer, and asked counts how often the question came up.
    page_->SetUnconfirmedChoice([&](QWidget*) {
        ++asked;
        return asKeys;
    });
    page_->journal().Record(0x60, 0x3C, WriteOrigin::User);
    answer_ = QString::fromStdString(Path("confirmed.ini"));
    Button(RegMemPage::kExportWritesId)->click();
    EXPECT_EQ(asked, 0) << "every write confirmed";
    // The last argument marks the write as not confirmed by the chip. From here on the journal
    // holds one write of each kind.
    page_->journal().Record(0x9A, 0x01, WriteOrigin::IniFile, false);
    for (const bool keys : {false, true}) {
        asKeys = keys;
        const std::string path = Path(keys ? "keys.ini" : "comments.ini");
        answer_ = QString::fromStdString(path);
        Button(RegMemPage::kExportWritesId)->click();
        const std::string text = ReadFile(path);
        // Both forms carry the same note; the choice only decides whether the line after it is a
        // key that a later load would write, or a comment that it skips.
        EXPECT_NE(text.find(std::string("; not confirmed: the adapter failed before its reply\n") +
                            (keys ? "9A=01\n" : "; 9A=01\n")),
                  std::string::npos)
            << text;
        // The line breaks around the text make this match a whole line, so "; 60=3C" would not be
        // taken for a key.
        EXPECT_NE(text.find("\n60=3C\n"), std::string::npos) << "a confirmed write stays a key";
    }
    EXPECT_EQ(asked, 2);
}

// Another window's export saved under the chosen name while this one was written: this one
// gets a number of its own, and the log names it.
void OtherWindowExports(SaveStep step, const std::string& path) {
    // The name is free when the user chooses it and when the save begins; the other file appears
    // only at the Written step. A check made just once at the beginning would miss it.
    if (step == SaveStep::Written) {
        std::ofstream(path) << "; the other window's";
    }
}

TEST_F(RegMemTest, AnExportNeverReplacesAFileSavedMeanwhile) {
    RegGrid* grid = page_->regPage(kScanResult)->grid();
    OpenEditor(grid, 6, 1);
    Type(grid, "3C");
    // Drops the line that the edit logged, so that the comparison below sees the export's line
    // alone.
    log_.lines.clear();
    answer_ = QString::fromStdString(Path("PV9142_writes.ini"));
    SetSaveStepHook(OtherWindowExports);
    Button(RegMemPage::kExportWritesId)->click();
    // The hook is not part of the fixture, so it has to be taken out again; left in place it would
    // act on the saves of later tests too.
    SetSaveStepHook(nullptr);
    EXPECT_EQ(ReadFile(Path("PV9142_writes.ini")), "; the other window's");
    EXPECT_NE(ReadFile(Path("PV9142_writes_2.ini")).find("\n60=3C\n"), std::string::npos);
    EXPECT_EQ(log_.lines,
              std::vector<std::string>{"Export writes OK to " + Path("PV9142_writes_2.ini")});
}

// Every write the window makes (an edit, "Load all reg...", "Load reg from ini ...") goes into
// the journal; its export, loaded by "Load reg from ini ..." into the chip as it was, gives
// the same registers.
TEST_F(RegMemTest, ExportedWritesReplayToTheSameRegisters) {
    // The starting state of the chip, put back before the replay so that the exported file alone
    // has to produce the final registers.
    std::vector<uint8_t> powerUp(512);
    ASSERT_EQ(pvsim_chip_read(kChipA, 0, powerUp.data(), 512), 1);
    RegGrid* grid = page_->regPage(kScanResult)->grid();
    OpenEditor(grid, 6, 1);  // 0x060, port 6's Delta, low byte
    Type(grid, "3C");
    answer_ = QString::fromStdString(WriteFile("a.pvreg", PatternImage()));
    Button(RegMemPage::kLoadAllId)->click();
    answer_ = QString::fromStdString(WriteFile("regs.ini", "[LoadReg]\n9A=12\n0x93=D5\n"));
    Button(RegMemPage::kLoadIniId)->click();
    // Brings the dump's value into the cell for 0x060, so the second edit starts from what the
    // chip holds now and not from 3C.
    page_->OnRefreshTimer();
    OpenEditor(grid, 6, 1);  // over what the dump wrote there
    Type(grid, "3D");
    ASSERT_EQ(ChipRegister(0x60), 0x3D);
    std::vector<uint8_t> written(512);
    ASSERT_EQ(pvsim_chip_read(kChipA, 0, written.data(), 512), 1);
    const std::vector<JournalEntry>& entries = page_->journal().entries();
    // One edit, then the dump load with one entry for each register of the three pages (126 + 128
    // + 192 = 446), two INI keys and the last edit. Index 447 is therefore the first INI write.
    ASSERT_EQ(entries.size(), 1u + 446u + 2u + 1u);
    EXPECT_EQ(entries.front().origin, WriteOrigin::User);
    EXPECT_EQ(entries[1].origin, WriteOrigin::DumpFile);
    EXPECT_EQ(entries[447].origin, WriteOrigin::IniFile);

    messages_.clear();
    log_.lines.clear();
    const std::string exported = Path("PV9142_writes.ini");
    answer_ = QString::fromStdString(exported);
    Button(RegMemPage::kExportWritesId)->click();
    ASSERT_EQ(requests_.size(), 3u);
    EXPECT_EQ(requests_[2].mode, FileRequest::Save);
    EXPECT_EQ(requests_[2].filter, "ini Files (*.ini);;All Files (*)");
    EXPECT_EQ(requests_[2].defaultSuffix, "ini");
    EXPECT_EQ(requests_[2].proposedName, "PV9142_writes");
    EXPECT_EQ(messages_, std::vector<std::string>{"Export writes OK."});
    EXPECT_EQ(log_.lines, std::vector<std::string>{"Export writes OK to " + exported});
    const std::string text = ReadFile(exported);
    EXPECT_EQ(text.rfind("; Register writes of PV9142 at I2C 0x2C, exported ", 0), 0u) << text;
    // 0x060 was written three times: 3C, the dump's byte and 3D. The replay has to end on the last
    // of them.
    EXPECT_NE(text.find("\n60=3D\n"), std::string::npos);

    ASSERT_EQ(pvsim_chip_write(kChipA, 0, powerUp.data(), 512), 1);
    messages_.clear();
    // answer_ still holds the path of the export, so this button now loads the file that was just
    // written.
    Button(RegMemPage::kLoadIniId)->click();
    EXPECT_EQ(messages_, std::vector<std::string>{"Load reg OK."});
    std::vector<uint8_t> replayed(512);
    ASSERT_EQ(pvsim_chip_read(kChipA, 0, replayed.data(), 512), 1);
    // All 512 registers are compared, those outside the pages included, so a replay that touched
    // something extra would show up as well.
    for (int reg = 0; reg < 512; ++reg) {
        EXPECT_EQ(replayed[reg], written[reg]) << std::hex << reg;
    }
}

// --- comparison with a dump file -------------------------------------------------------------

class RegCompareTest : public RegMemTest {
protected:
    // A dump of the chip as it is now, and registers changed behind the bus since: one on each
    // page and one in no page.
    void SaveAndChange() {
        saved_ = std::string(512, '\0');
        ASSERT_EQ(pvsim_chip_read(kChipA, 0, reinterpret_cast<unsigned char*>(saved_.data()), 512),
                  1);
        answer_ = QString::fromStdString(WriteFile("saved.pvreg", saved_));
        for (const auto& [reg, value] : kChanges) {
            // Each new value has to differ from the saved one, or the comparison would list fewer
            // than the four registers the tests count on.
            ASSERT_NE(static_cast<uint8_t>(saved_[reg]), value);
            SetChipRegister(reg, value);
        }
    }
    // Takes a position within the page, not a register address: 0x60 is row 6, list column 1. The
    // added 1 skips the label column.
    static int MarkOf(RegPageWnd* page, int position) {
        return page->grid()->GetCellBkColor(position / 16, position % 16 + 1);
    }
    static void Close(QWidget* view) {
        view->close();
        // The event type has to be named: sendPostedEvents does not carry out a deferred deletion
        // otherwise when no event loop is running. Afterwards the view is gone, not just hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // In ascending order, which is also the order of the rows in the list. 0x1F0 lies above the
    // last page's end at 0x1BF, so it belongs to no page.
    static constexpr std::pair<int, uint8_t> kChanges[] = {
        {0x060, 0x5A}, {0x085, 0x01}, {0x101, 0x7F}, {0x1F0, 0xC3}};
    std::string saved_;
};

TEST_F(RegCompareTest, ListsTheRegistersChangedBehindTheBusAndMarksThem) {
    SaveAndChange();
    Button(RegMemPage::kCompareId)->click();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].mode, FileRequest::Open);
    EXPECT_EQ(requests_[0].filter, "pvreg Files (*.pvreg);;All Files (*)");
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(log_.lines, std::vector<std::string>{"Compare with " + Path("saved.pvreg") +
                                                   ": 4 register(s) differ"});
    RegCompareDlg* view = page_->compareView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    // Not modal, so the register pages behind it can be used while the list is open.
    EXPECT_FALSE(view->isModal());
    EXPECT_EQ(view->summary()->text(),
              QString::fromStdString("4 registers differ from " + Path("saved.pvreg")));
    ConfigListCtrl* list = view->list();
    ASSERT_EQ(list->GetRowCount(), 4);
    const char* pages[] = {"Scan_result", "Scan_CTRL", "GPIO", "-"};
    for (int row = 0; row < 4; ++row) {
        const auto [reg, value] = kChanges[row];
        EXPECT_EQ(list->GetCellText(row, 0), QString::asprintf("%04X", reg));
        EXPECT_EQ(list->GetCellText(row, 1), pages[row]);
        // Column 2 is the chip's present value and column 3 the byte from the file.
        EXPECT_EQ(list->GetCellText(row, 2), QString::asprintf("%02X", value));
        EXPECT_EQ(list->GetCellText(row, 3),
                  QString::asprintf("%02X", static_cast<uint8_t>(saved_[reg])));
    }

    // each page marks its cell, and only that one
    const int marked[] = {0x60, 0x05, 0x01};
    for (int i = 0; i < 3; ++i) {
        RegPageWnd* page = page_->regPage(i);
        EXPECT_EQ(page->compareMarks(), std::vector<int>{marked[i]}) << i;
        for (int p = 0; p < page->count(); ++p) {
            // Looks at every cell of the page, so a mark that is missing and a mark in the wrong
            // place both fail.
            EXPECT_EQ(MarkOf(page, p) == RegGrid::kCompareMarkColour, p == marked[i]) << i << p;
        }
    }
    // the page on display shows the values compared
    EXPECT_EQ(page_->regPage(kScanResult)->grid()->GetCellText(6, 1), "5A");

    // the marks stay while the list is open, refreshes or not
    page_->OnRefreshTimer();
    EXPECT_EQ(MarkOf(page_->regPage(kScanResult), 0x60), RegGrid::kCompareMarkColour);
    // closed, the next refresh of a page takes its marks away
    Close(view);
    EXPECT_EQ(page_->compareView(), nullptr);
    // Closing the list does not repaint the grids. The marks are taken off by the refresh, and
    // that reads only the page on display, so the GPIO page keeps its mark until its tab is
    // selected.
    EXPECT_EQ(MarkOf(page_->regPage(kScanResult), 0x60), RegGrid::kCompareMarkColour);
    page_->OnRefreshTimer();
    EXPECT_NE(MarkOf(page_->regPage(kScanResult), 0x60), RegGrid::kCompareMarkColour);
    EXPECT_TRUE(page_->regPage(kScanResult)->compareMarks().empty());
    EXPECT_EQ(MarkOf(page_->regPage(kGpio), 0x01), RegGrid::kCompareMarkColour) << "not refreshed";
    page_->pageTabs()->tabBar()->setCurrentIndex(kGpio);
    EXPECT_NE(MarkOf(page_->regPage(kGpio), 0x01), RegGrid::kCompareMarkColour);
}

TEST_F(RegCompareTest, AnotherComparisonReplacesTheListAndItsMarks) {
    SaveAndChange();
    Button(RegMemPage::kCompareId)->click();
    // A QPointer turns null when its object is deleted, which lets the test tell a deleted list
    // from one that is merely closed, without touching a dangling pointer.
    QPointer<RegCompareDlg> first = page_->compareView();
    ASSERT_NE(first, nullptr);
    // now the chip is saved as it is, and only one register changes after that
    saved_.clear();
    std::string now(512, '\0');
    ASSERT_EQ(pvsim_chip_read(kChipA, 0, reinterpret_cast<unsigned char*>(now.data()), 512), 1);
    answer_ = QString::fromStdString(WriteFile("now.pvreg", now));
    // Flipping one bit makes sure the value differs. 0x86 is position 6 on the Scan_CTRL page, the
    // only mark expected at the end.
    SetChipRegister(0x86, static_cast<uint8_t>(now[0x86] ^ 0x01));
    Button(RegMemPage::kCompareId)->click();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(page_->compareView(), nullptr);
    EXPECT_EQ(page_->compareView()->list()->GetRowCount(), 1);
    // The first comparison had marked 0x060 on this page. Its mark goes with the new comparison
    // itself; no refresh is needed in between.
    EXPECT_TRUE(page_->regPage(kScanResult)->compareMarks().empty());
    EXPECT_EQ(page_->regPage(kScanCtrl)->compareMarks(), std::vector<int>{0x06});
}

TEST_F(RegCompareTest, AChipEqualToTheFileOpensNoList) {
    answer_ = QString::fromStdString(Path("same.pvreg"));
    Button(RegMemPage::kSaveAllId)->click();
    // Removes the message of the save, so that only the answer of the comparison is left to check.
    messages_.clear();
    Button(RegMemPage::kCompareId)->click();
    EXPECT_EQ(messages_,
              std::vector<std::string>{"No register differs from " + Path("same.pvreg")});
    EXPECT_EQ(page_->compareView(), nullptr);
}

TEST_F(RegCompareTest, ABadFileIsReportedAndNothingMarked) {
    answer_ = QString::fromStdString(WriteFile("odd.pvreg", std::string(513, '\x22')));
    Button(RegMemPage::kCompareId)->click();
    EXPECT_EQ(messages_, std::vector<std::string>{"Invalid file length."});
    EXPECT_EQ(page_->compareView(), nullptr);
    // The length is checked before the chip is read, so a file that cannot be compared costs no
    // bus traffic.
    EXPECT_EQ(Exchanges(), 0);
    // Only why the file was refused is logged.
    EXPECT_EQ(log_.lines,
              std::vector<std::string>{"*** " + Path("odd.pvreg") + ": is 513 bytes, not 512"});
}

// The list is a window of its own; the page it belongs to may go first.
TEST_F(RegCompareTest, ThePageMayGoWhileTheListIsOpen) {
    SaveAndChange();
    Button(RegMemPage::kCompareId)->click();
    QPointer<RegCompareDlg> view = page_->compareView();
    ASSERT_NE(view, nullptr);
    // Deleting the host deletes the Reg/Mem page inside it and takes it off the window's list of
    // children, so the window does not delete it a second time. Neither outer_ nor page_ may be
    // used after this line.
    delete outer_;
    EXPECT_TRUE(view.isNull());
}

}  // namespace
