/*
 * Drives ConfigListCtrl, a table with coloured cells, check boxes, in-place editing and header
 * sorting, through real mouse and key events, and tests directly the text parsing and row ordering
 * behind its sorting. The sort-order tests need no list; the control tests mostly build on
 * ListTest, which places a list in a window and offers helpers to fill it, show it and aim clicks
 * at its cells. Columns, rows and modes are usually set first and the window shown afterwards,
 * since keys need an active window with focus. Edit signals are posted, so tests call Deliver
 * before expecting them in a spy, whereas check and sort signals are counted straight after the
 * click.
 */
#include "ui/config_list_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <functional>

#include "ui/cell_sort_key.h"
#include "ui/row_cell_colors.h"

namespace {

// Each entry is heading, width and alignment, where 1 gives a centred heading. Blanks before the
// numbers are accepted, the lone blank of the first heading is kept, and the closing semicolon
// adds no eighth column.
const char kScanColumns[] =
    " ,18,1;#, 30, 1;cnt, 55, 1;snr, 43, 1;max, 43, 1;min, 43, 1;delta,43,1;";

// --- sort comparison -------------------------------------------------------------------------

struct HexCase {
    const char* text;
    bool ok;
    // Compared only when ok is true, so the 0 in the rejected cases is a filler and not an
    // expectation.
    uint32_t value;
};

class WholeHex : public testing::TestWithParam<HexCase> {};

TEST_P(WholeHex, Converts) {
    uint32_t value = 0;
    EXPECT_EQ(ParseWholeHex32(GetParam().text, &value), GetParam().ok) << GetParam().text;
    // For a rejected text only the return value counts; what the function leaves in the output is
    // not pinned down.
    if (GetParam().ok) {
        EXPECT_EQ(value, GetParam().value) << GetParam().text;
    }
}

// The whole text has to be consumed, but leading blanks may be skipped: "  0x1F" converts while
// "12 " fails on its trailing blank.
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeHex,
    testing::Values(HexCase{"1f", true, 0x1F}, HexCase{"  0x1F", true, 0x1F},
                    HexCase{"+a", true, 0xA},
                    // a sign negates modulo 2^32, as the unsigned conversion does
                    HexCase{"-1", true, 0xFFFFFFFF},
                    // too large for 32 bits: the conversion's maximum
                    HexCase{"100000000", true, 0xFFFFFFFF},
                    // "0x" without a digit reads only the 0, leaving "x" unconsumed
                    HexCase{"0x", false, 0}, HexCase{"1G", false, 0}, HexCase{"12 ", false, 0},
                    HexCase{"", false, 0}, HexCase{"-", false, 0}, HexCase{"12%", false, 0}));

struct SortCase {
    std::vector<const char*> texts;
    // The descending order is expected to be the exact reverse of this one, so a case should hold
    // no two texts that compare equal; a tie need not come out reversed.
    std::vector<const char*> ascending;
};

class SortOrder : public testing::TestWithParam<SortCase> {};

TEST_P(SortOrder, AscendingAndDescending) {
    std::vector<QString> texts;
    for (const char* t : GetParam().texts) {
        texts.push_back(t);
    }
    std::vector<QString> want;
    for (const char* t : GetParam().ascending) {
        want.push_back(t);
    }
    // SortRowOrder returns old row indexes in their new order, not the texts. For {"10", "A", "9"}
    // ascending that is {2, 1, 0}, as 0x9 < 0xA < 0x10, and mapping it back gives "9", "A", "10".
    auto apply = [&](const std::vector<int>& order) {
        std::vector<QString> out;
        for (int row : order) {
            out.push_back(texts[row]);
        }
        return out;
    };
    EXPECT_EQ(apply(SortRowOrder(texts, true)), want);
    // Reverses the expectation in place, so the ascending check has to come before this line.
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(apply(SortRowOrder(texts, false)), want);
}

// The cases step down from hexadecimal to decimal to plain text, with values that give a wrong
// choice away. As text BEEF would come before C, but 0xC is 12 and 0xBEEF is 48879; as numbers 5
// would come before 40, but "5%%" forces text order and "4" precedes "5".
INSTANTIATE_TEST_SUITE_P(Columns, SortOrder,
                         testing::Values(
                             // hexadecimal first: 10 is 0x10
                             SortCase{{"10", "A", "9"}, {"9", "A", "10"}},
                             // words of A to F are numbers too
                             SortCase{{"FACE", "BEEF", "C"}, {"C", "BEEF", "FACE"}},
                             // 1.5 is not hex, so both compare as decimal; the "%" is allowed
                             SortCase{{"12%", "1.5"}, {"1.5", "12%"}},
                             SortCase{{"-2.5", "3e1%", "0.25"}, {"-2.5", "0.25", "3e1%"}},
                             // "N/A" is no number: text order, "3" before "N"
                             SortCase{{"N/A", "3"}, {"3", "N/A"}},
                             // two percent signs are not a number
                             SortCase{{"5%%", "40"}, {"40", "5%%"}},
                             // text compares byte by byte, letter case significant
                             SortCase{{"beta", "Gamma", "alpha"}, {"Gamma", "alpha", "beta"}}));

struct DecimalCase {
    const char* text;
    bool isNumber;
    // Meaningful only when isNumber is true; it is not compared for the other texts.
    double number;
};

class DecimalKey : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalKey, ReadsTheCNotationWhole) {
    const CellSortKey key = CellSortKey::FromText(GetParam().text);
    // Fatal on a mismatch, so that the number below is not judged once the text has been
    // classified wrongly.
    ASSERT_EQ(key.isNumber, GetParam().isNumber) << GetParam().text;
    if (key.isNumber) {
        // Exact comparison of doubles is fine here because the expected values are all exactly
        // representable, and an infinity equals itself.
        EXPECT_EQ(key.number, GetParam().number) << GetParam().text;
    }
}

// A percent sign is dropped without scaling, so "+.5%" is 0.5 and not 0.005. Digits may be missing
// on one side of the point, as in ".5" and "1.e1", but not on both. A leading blank is accepted, a
// trailing one is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalKey,
    testing::Values(DecimalCase{" -2.5", true, -2.5}, DecimalCase{"+.5%", true, 0.5},
                    DecimalCase{"1.e1", true, 10},
                    // an exponent without digits is text after the number
                    DecimalCase{"1e", false, 0}, DecimalCase{"1e+", false, 0},
                    // out of range as the C conversion gives it
                    DecimalCase{"1e400", true, HUGE_VAL}, DecimalCase{"-1e400", true, -HUGE_VAL},
                    DecimalCase{"1e-400", true, 0},
                    // only the decimal notation: no words, no hexadecimal floating point
                    DecimalCase{"inf", false, 0}, DecimalCase{"-nan", false, 0},
                    DecimalCase{"0x1p3", false, 0},
                    // one sign only, and something after it
                    DecimalCase{"--5", false, 0}, DecimalCase{"+-5", false, 0},
                    DecimalCase{"-", false, 0}, DecimalCase{".", false, 0},
                    DecimalCase{"5 ", false, 0}));

TEST(SortOrderDates, LocaleDatesSortByMoment) {
    // Formatted in the user's locale, whose text order need not be the calendar's.
    const QLocale locale = QLocale::system();
    const QDateTime moments[] = {QDateTime(QDate(2023, 6, 15), QTime(9, 5)),
                                 QDateTime(QDate(2024, 12, 1), QTime(18, 30)),
                                 QDateTime(QDate(2025, 1, 2), QTime(7, 0))};
    std::vector<QString> texts;
    // Shuffles the moments so that the texts stand for 2025, 2023 and 2024. In ascending order
    // these are rows 1, 2 and 0, which is the result expected below.
    for (int i : {2, 0, 1}) {
        texts.push_back(locale.toString(moments[i], QLocale::ShortFormat));
    }
    // Checks that the text was recognised as a date at all. In a locale that writes the year
    // first, plain text order could give the right sequence by chance and hide a failed
    // recognition.
    ASSERT_TRUE(CellSortKey::FromText(texts[0]).isMoment) << texts[0].toStdString();
    EXPECT_EQ(SortRowOrder(texts, true), (std::vector<int>{1, 2, 0}));
}

// --- the control -----------------------------------------------------------------------------

// A shown, active window holding one list of the given columns and rows; cell (r, c) holds
// "r.c" unless a test writes something else.
class ListTest : public testing::Test {
protected:
    void SetUp() override {
        window_.resize(420, 420);
        // The window is the parent and deletes the list, so the fixture has no clean-up of its
        // own. Nothing is shown yet, which lets each test set columns, rows and modes before the
        // first paint.
        list_ = new ConfigListCtrl(&window_);
        list_->setGeometry(0, 0, 420, 420);
    }

    // A failed ASSERT in here leaves only this helper, as usual with GoogleTest; the calling test
    // is marked failed but runs on.
    void Fill(const char* columns, int rows) {
        ASSERT_TRUE(list_->SetColumns(columns));
        for (int r = 0; r < rows; ++r) {
            // InsertRow writes the text of column 0 and returns the index of the new row. Because
            // r equals the current row count, each row is appended.
            ASSERT_EQ(list_->InsertRow(r, QString("%1.0").arg(r)), r);
            // Starts at 1 because InsertRow has already filled column 0.
            for (int c = 1; c < list_->GetColumnCount(); ++c) {
                list_->SetCellText(r, c, QString("%1.%2").arg(r).arg(c));
            }
        }
    }

    // Call it after the list is filled. Key and focus checks rely on the window being active, so
    // the list gets the focus only once the activation has arrived; waiting for it also runs the
    // event loop.
    void Show() {
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        list_->setFocus();
    }

    // The rectangle is in viewport coordinates, which is why the click helpers send their events
    // to the viewport and not to the list itself.
    QRect CellRect(int row, int column) const {
        return list_->visualRect(list_->model()->index(row, column));
    }
    void Click(int row, int column, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(list_->viewport(), button, {}, CellRect(row, column).center());
    }
    // Where the style puts a cell's check box, as the painting does.
    QPoint CheckBoxCentre(int row) const {
        // initFrom sets the rectangle to that of the whole widget, so the cell's rectangle must be
        // assigned after it. The feature flag is needed too: without it the style's layout
        // reserves no room for a check box.
        QStyleOptionViewItem option;
        option.initFrom(list_);
        option.rect = CellRect(row, 0);
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        return list_->style()
            ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list_)
            .center();
    }
    // Works from the style's layout alone, so it also hits the place where a box would be when the
    // current mode shows none. The tests of inactive boxes depend on that.
    void ClickCheckBox(int row) {
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, CheckBoxCentre(row));
    }
    // The key goes to the editor and not to the list, so an edit should be open. Keys meant for
    // browsing are sent to the list directly.
    void Key(int key) { QTest::keyClick(list_->GetEditor(), static_cast<Qt::Key>(key)); }
    // Aims at the middle of the section, away from the borders where a press would resize the
    // column. With two columns of width 60, column 1 starts at 60 and the click lands at x = 90.
    void ClickHeader(int column) {
        QHeaderView* header = list_->horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    // Hands out events that are already posted, such as the edit notifications, without waiting
    // for new ones. Counting a spy before this call shows that a signal really was deferred.
    static void Deliver() { QCoreApplication::sendPostedEvents(); }
    // Copies the texts from top to bottom in their current order, so that a whole sort result can
    // be compared at once.
    std::vector<QString> Column(int c) const {
        std::vector<QString> out;
        for (int r = 0; r < list_->GetRowCount(); ++r) {
            out.push_back(list_->GetCellText(r, c));
        }
        return out;
    }

    QWidget window_;
    ConfigListCtrl* list_ = nullptr;
};

TEST_F(ListTest, ScanPageStringGivesSevenCentredColumns) {
    ASSERT_TRUE(list_->SetColumns(kScanColumns));
    ASSERT_EQ(list_->GetColumnCount(), 7);
    const char* headings[] = {" ", "#", "cnt", "snr", "max", "min", "delta"};
    const int widths[] = {18, 30, 55, 43, 43, 43, 43};
    QAbstractItemModel* model = list_->model();
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), headings[c]) << c;
        EXPECT_EQ(list_->horizontalHeader()->sectionSize(c), widths[c]) << c;
        // The alignment value may carry a vertical flag as well, so the horizontal bit is tested
        // on its own instead of comparing the whole value.
        const auto align =
            model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_TRUE(align & Qt::AlignHCenter) << c;
    }
}

TEST_F(ListTest, EmptyStringGivesNoColumnAndClearsTheList) {
    Fill("a;b", 3);
    // The list is filled beforehand so that there is something to clear. A false return does not
    // mean the list was left alone: its former columns and rows are gone.
    EXPECT_FALSE(list_->SetColumns(""));
    EXPECT_EQ(list_->GetColumnCount(), 0);
    EXPECT_EQ(list_->GetRowCount(), 0);
}

// --- colours ---

TEST_F(ListTest, ColourSettersCoverCellRowColumnAndAll) {
    Fill("a;b;c;d", 5);
    // Taken before any colour is set, so it is the default text colour to which the last step must
    // return.
    const int base = list_->GetCellTextColor(0, 0);
    auto count = [&](int colour) {
        int n = 0;
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 4; ++c) {
                n += list_->GetCellTextColor(r, c) == colour ? 1 : 0;
            }
        }
        return n;
    };
    // The final argument asks for a repaint. It is false here because only the stored colours
    // matter, and the getter answers from them at once.
    list_->SetCellTextColor(1, 1, 0x000011, false);
    EXPECT_EQ(list_->GetCellTextColor(1, 1), 0x000011);
    EXPECT_EQ(count(0x000011), 1);
    // row out of range: column 2 of every row
    list_->SetCellTextColor(-1, 2, 0x0000FF, false);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(list_->GetCellTextColor(r, 2), 0x0000FF) << r;
    }
    EXPECT_EQ(count(0x0000FF), 5);
    // column out of range: all of row 3
    list_->SetCellTextColor(3, -1, 0x00FF00, false);
    // Four cells, one for each column. The cell at column 2 was coloured by the previous step and
    // is overwritten, so the latest call wins.
    EXPECT_EQ(count(0x00FF00), 4);
    EXPECT_EQ(list_->GetCellTextColor(3, 2), 0x00FF00);
    // both out of range (past the end counts too): every cell
    list_->SetCellTextColor(5, 4, 0xFF0000, false);
    // Row 5 and column 4 are each one past the end, so both act as wildcards and 5 rows by 4
    // columns give 20 cells.
    EXPECT_EQ(count(0xFF0000), 20);
    // -1 is the palette's text colour again
    list_->SetCellTextColor(-1, -1, -1, false);
    EXPECT_EQ(count(base), 20);
    // The getter treats an index out of range differently from the setter: it does not stand for
    // every row or column but yields -1.
    EXPECT_EQ(list_->GetCellTextColor(5, 0), -1);
    EXPECT_EQ(list_->GetCellTextColor(0, 4), -1);
}

TEST_F(ListTest, BackgroundSetterAndDefaults) {
    Fill("a;b", 2);
    const int window = ToColorRef(list_->palette().color(QPalette::Base));
    // A cell without a colour of its own reports the palette's base colour, not the -1 that stands
    // for "default" in the setter.
    EXPECT_EQ(list_->GetCellBkColor(1, 1), window);
    list_->SetCellBkColor(-1, 1, 0x123456, false);
    EXPECT_EQ(list_->GetCellBkColor(0, 1), 0x123456);
    EXPECT_EQ(list_->GetCellBkColor(0, 0), window);
    // the model hands the colour to the painting in RGB: 0x123456 is red 0x56
    EXPECT_EQ(list_->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(),
              QColor(0x56, 0x34, 0x12));
}

TEST_F(ListTest, ColoursFollowInsertedAndDeletedColumns) {
    Fill("a;b;c", 2);
    for (int c = 0; c < 3; ++c) {
        // Each column gets its own pair of values, 0x10 to 0x12 for text and 0x20 to 0x22 for
        // background, so a colour that fails to move with its column shows up at once.
        list_->SetCellTextColor(-1, c, 0x10 + c, false);
        list_->SetCellBkColor(-1, c, 0x20 + c, false);
    }
    const int text = ToColorRef(list_->palette().color(QPalette::Text));
    const int window = ToColorRef(list_->palette().color(QPalette::Base));
    // The new column pushes the old columns 1 and 2 to places 2 and 3, so 0x11 and 0x12 are
    // expected there, while the new one starts with default colours and empty text.
    ASSERT_EQ(list_->InsertColumn(1, "new", ALIGN_RIGHT, 40), 1);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(list_->GetCellTextColor(r, 1), text);
        EXPECT_EQ(list_->GetCellBkColor(r, 1), window);
        EXPECT_EQ(list_->GetCellText(r, 1), "");
        EXPECT_EQ(list_->GetCellTextColor(r, 2), 0x11);
        EXPECT_EQ(list_->GetCellTextColor(r, 3), 0x12);
    }
    // deleting column 0 moves everything right of it one place left
    ASSERT_TRUE(list_->DeleteColumn(0));
    EXPECT_EQ(list_->GetColumnCount(), 3);
    EXPECT_EQ(list_->GetCellTextColor(1, 0), text);
    EXPECT_EQ(list_->GetCellTextColor(1, 1), 0x11);
    EXPECT_EQ(list_->GetCellBkColor(1, 2), 0x22);
    // The old column 2 moved right with the insertion and left again with the deletion, so its
    // text still matches its index.
    EXPECT_EQ(list_->GetCellText(1, 2), "1.2");
    // Three columns remain, so index 3 is out of range. Deletion refuses such an index, whereas
    // insertion below clamps it to the end and returns the place actually used.
    EXPECT_FALSE(list_->DeleteColumn(3));
    // past the end appends
    EXPECT_EQ(list_->InsertColumn(99, "end", ALIGN_LEFT, 10), 3);
}

// Counts paint events of a widget and collects what they painted.
class PaintCounter : public QObject {
public:
    int paints = 0;
    QRegion painted;
    // Returning false lets the widget go on and paint as usual. Returning true would swallow the
    // event, and the test would change what it measures.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(e)->region();
        }
        return false;
    }
};

TEST_F(ListTest, ColourWithoutRedrawPaintsNothingAndRedrawPaintsOnce) {
    Fill(kScanColumns, 21);
    Show();
    // Works off the paints caused by showing the window, so that the counter installed next starts
    // from a quiet widget.
    QCoreApplication::processEvents();
    PaintCounter counter;
    list_->viewport()->installEventFilter(&counter);
    for (int r = 0; r < 21; ++r) {
        list_->SetCellTextColor(r, 3, 0x0000FF, false);
        list_->SetCellBkColor(r, 2, 0xFFFFFF, false);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    // Twenty-one separate repaint requests are made before the event loop runs. Qt merges them
    // into one paint event, hence the expected count of 1.
    for (int r = 0; r < 21; ++r) {
        list_->SetCellTextColor(r, 4, 0x0000FF, true);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    list_->viewport()->removeEventFilter(&counter);
}

TEST_F(ListTest, TextChangesOfATickRepaintOnceCoveringEveryChangedCell) {
    Fill(kScanColumns, 21);
    Show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    list_->viewport()->installEventFilter(&counter);
    for (int r = 0; r < 21; ++r) {
        for (int c : {2, 3, 4}) {
            list_->SetCellText(r, c, "x");
        }
    }
    // Setting a text may only schedule the paint. A list that repainted at once would paint up to
    // 63 times for these 21 rows of three cells.
    EXPECT_EQ(counter.paints, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    for (int r = 0; r < 21; ++r) {
        for (int c : {2, 3, 4}) {
            // Rows below the visible area cannot be painted, so only the visible part of a cell is
            // required, and a cell wholly outside passes.
            const QRect cell = CellRect(r, c).intersected(list_->viewport()->rect());
            EXPECT_TRUE(cell.isEmpty() || counter.painted.contains(cell)) << r << "," << c;
        }
    }
    list_->viewport()->removeEventFilter(&counter);
}

// Held, text changes reach the cells and not the screen; released, one paint shows them all.
TEST_F(ListTest, HeldTextChangesArePaintedOnceWhenReleased) {
    Fill(kScanColumns, 21);
    Show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    list_->viewport()->installEventFilter(&counter);
    list_->HoldScreenUpdates(true);
    for (int r : {0, 5, 20}) {
        list_->SetCellText(r, 3, "2");
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(list_->GetCellText(20, 3), "2");
    // A paint for another reason leaves the held cells marked.
    list_->viewport()->repaint(CellRect(10, 1));
    EXPECT_EQ(counter.paints, 1);
    // Forgets the area of that unrelated paint, so that the coverage check below is met only by
    // what the release paints.
    counter.painted = QRegion();
    list_->HoldScreenUpdates(false);
    QCoreApplication::processEvents();
    // The total is the forced repaint plus a single paint for the release, even though three
    // separate rows had changed.
    EXPECT_EQ(counter.paints, 2);
    for (int r : {0, 5, 20}) {
        const QRect cell = CellRect(r, 3).intersected(list_->viewport()->rect());
        EXPECT_TRUE(cell.isEmpty() || counter.painted.contains(cell)) << r;
    }
    // Nothing held: holding and releasing again paints nothing.
    list_->HoldScreenUpdates(true);
    list_->HoldScreenUpdates(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 2);
    list_->viewport()->removeEventFilter(&counter);
}

// --- check boxes ---

TEST_F(ListTest, ModeFourBoxesToggleOnTheirOwnAndNotify) {
    Fill(kScanColumns, 4);
    list_->SetCheckMode(4);
    Show();
    QSignalSpy spy(list_, &ConfigListCtrl::listCheckChanged);
    ClickCheckBox(1);
    ClickCheckBox(3);
    EXPECT_TRUE(list_->GetRowCheck(1));
    EXPECT_TRUE(list_->GetRowCheck(3));
    ClickCheckBox(1);
    EXPECT_FALSE(list_->GetRowCheck(1));
    EXPECT_TRUE(list_->GetRowCheck(3));
    // One notification for each click, whether it ticked or cleared the box. The first argument is
    // the row, the second tells which mouse message caused it.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_EQ(spy[1][0].toInt(), 3);
    EXPECT_EQ(spy[2][0].toInt(), 1);
    EXPECT_EQ(spy[2][1].value<ConfigListCtrl::MouseMessage>(), ConfigListCtrl::LeftButtonDown);
    // the clicked row alone is selected and focused
    EXPECT_EQ(list_->GetRowState(1), ROW_SELECTED | ROW_UNCHECKED | ROW_FOCUSED);
    EXPECT_EQ(list_->CountRows(ROW_SELECTED), 1);
}

TEST_F(ListTest, ClicksToggleNothingBeforeCheckModeOrInModeZero) {
    Fill(kScanColumns, 3);
    Show();
    QSignalSpy spy(list_, &ConfigListCtrl::listCheckChanged);
    // initial mode 1 shows no boxes until SetCheckMode is called
    ClickCheckBox(0);
    EXPECT_FALSE(list_->GetRowCheck(0));
    // Without a check state in the model the view draws no box, so the drawing agrees with the
    // click that had no effect.
    EXPECT_FALSE(list_->model()->index(0, 0).data(Qt::CheckStateRole).isValid());
    list_->SetCheckMode(1);
    ClickCheckBox(0);
    EXPECT_TRUE(list_->GetRowCheck(0));
    list_->SetCheckMode(CHECK_NONE);
    // Row 0 was ticked a moment ago, but with check boxes switched off it is reported as
    // unchecked.
    EXPECT_FALSE(list_->GetRowCheck(0));
    ClickCheckBox(0);
    EXPECT_FALSE(list_->GetRowCheck(0));
    // Three clicks were made and only the one in mode 1 counted.
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ListTest, RightClickOnBoxDoesNotToggle) {
    Fill(kScanColumns, 2);
    list_->SetCheckMode(4);
    Show();
    QTest::mouseClick(list_->viewport(), Qt::RightButton, {}, CheckBoxCentre(1));
    EXPECT_FALSE(list_->GetRowCheck(1));
    // The right press still selects the row like a press anywhere else in it; only the toggling is
    // reserved for the left button.
    EXPECT_EQ(list_->FindRow(ROW_SELECTED, -1), 1);
}

TEST_F(ListTest, SpaceWhileBrowsingIsSwallowed) {
    Fill(kScanColumns, 2);
    list_->SetCheckMode(4);
    Show();
    list_->ApplyRowState(0, ROW_SELECTED | ROW_FOCUSED);
    // the view would toggle the selection on Ctrl+Space; the list leaves rows alone
    QTest::keyClick(list_, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(list_->GetRowState(0), ROW_SELECTED | ROW_UNCHECKED | ROW_FOCUSED);
    QTest::keyClick(list_, Qt::Key_Space);
    EXPECT_FALSE(list_->GetRowCheck(0));
}

// --- editing by mouse ---

class EditTest : public ListTest {
protected:
    // GoogleTest does not chain SetUp by itself, so the base version must be called first to
    // create the list. The result is 4 rows by 7 columns, which makes row 3 and column 6 the edges
    // used in the tests below.
    void SetUp() override {
        ListTest::SetUp();
        Fill(kScanColumns, 4);
        list_->SetCheckMode(4);
        list_->EnableEditing(true);
        Show();
    }
};

TEST_F(EditTest, FirstClickSelectsSecondClickEdits) {
    Click(2, 3);
    EXPECT_FALSE(list_->IsEditing());
    EXPECT_EQ(list_->GetRowState(2) & (ROW_SELECTED | ROW_FOCUSED), ROW_SELECTED | ROW_FOCUSED);
    // The second click is on another column than the first and still edits. What counts is that
    // the row was already selected, and the editor opens in the cell clicked last.
    Click(2, 5);
    ASSERT_TRUE(list_->IsEditing());
    EXPECT_EQ(list_->GetEditRow(), 2);
    EXPECT_EQ(list_->GetEditColumn(), 5);
    QLineEdit* editor = list_->GetEditor();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), "2.5");
    // The whole text is selected, so typing replaces the old value at once.
    EXPECT_EQ(editor->selectedText(), "2.5");
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(CellRect(2, 5).contains(editor->geometry().center()));
}

TEST_F(EditTest, ClickWhileEditingOnlyCommits) {
    QSignalSpy unchanged(list_, &ConfigListCtrl::listEditUnchanged);
    Click(1, 2);
    Click(1, 2);
    ASSERT_TRUE(list_->IsEditing());
    // on another cell of the same, still selected row: the edit closes, none opens
    Click(1, 4);
    // The click that closes an edit is used up by the commit, although the same click on a
    // selected row would otherwise open an editor.
    EXPECT_FALSE(list_->IsEditing());
    EXPECT_FALSE(list_->GetEditor()->isVisible());
    Deliver();
    ASSERT_EQ(unchanged.count(), 1);
    EXPECT_EQ(unchanged[0][0].toInt(), 1);
    EXPECT_EQ(unchanged[0][1].toInt(), 2);
    // the next click edits again
    Click(1, 4);
    EXPECT_TRUE(list_->IsEditing());
}

TEST_F(EditTest, ClickOnCheckBoxOfSelectedRowNeverEdits) {
    Click(3, 2);
    ASSERT_EQ(list_->FindRow(ROW_SELECTED | ROW_FOCUSED, -1), 3);
    // Row 3 is now selected and focused, the state in which a click on a cell would start an edit.
    // The check box takes precedence over that.
    ClickCheckBox(3);
    EXPECT_TRUE(list_->GetRowCheck(3));
    EXPECT_FALSE(list_->IsEditing());
}

TEST_F(EditTest, DoubleClickOnUnselectedRowEdits) {
    // The press of the double click selects, the double click is the second click.
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, CellRect(0, 3).center());
    QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, CellRect(0, 3).center());
    EXPECT_TRUE(list_->IsEditing());
    EXPECT_EQ(list_->GetEditColumn(), 3);
}

TEST_F(EditTest, RightClickOnSelectedRowDoesNotEdit) {
    Click(2, 2);
    Click(2, 2, Qt::RightButton);
    EXPECT_FALSE(list_->IsEditing());
}

TEST_F(EditTest, NoEditingWhenDisabled) {
    list_->EnableEditing(false);
    Click(2, 2);
    Click(2, 2);
    EXPECT_FALSE(list_->IsEditing());
    // Starting an edit from code is refused in the same way as one by mouse.
    EXPECT_FALSE(list_->StartEdit(2, 2));
}

// --- editing by key ---

TEST_F(EditTest, EnterWithChangedTextStoresAndPostsChanged) {
    QSignalSpy changed(list_, &ConfigListCtrl::listEditChanged);
    ASSERT_TRUE(list_->StartEdit(1, 3));
    list_->GetEditor()->setText("77");
    Key(Qt::Key_Return);
    EXPECT_FALSE(list_->IsEditing());
    // The new text is in the cell as soon as the key returns, before the notification is
    // delivered, so a receiver of the signal can read it from the list.
    EXPECT_EQ(list_->GetCellText(1, 3), "77");
    // posted: the parent hears of it only after the key has been handled
    EXPECT_EQ(changed.count(), 0);
    Deliver();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 1);
    EXPECT_EQ(changed[0][1].toInt(), 3);
    // Closing the editor gives the focus back to the list, so keyboard use can go on there.
    EXPECT_TRUE(list_->hasFocus());
}

TEST_F(EditTest, EnterUnchangedPostsUnchanged) {
    QSignalSpy changed(list_, &ConfigListCtrl::listEditChanged);
    QSignalSpy unchanged(list_, &ConfigListCtrl::listEditUnchanged);
    ASSERT_TRUE(list_->StartEdit(2, 4));
    Key(Qt::Key_Enter);
    EXPECT_FALSE(list_->IsEditing());
    EXPECT_EQ(unchanged.count(), 0);
    Deliver();
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(unchanged.count(), 1);
    EXPECT_EQ(unchanged[0][0].toInt(), 2);
    EXPECT_EQ(unchanged[0][1].toInt(), 4);
}

TEST_F(EditTest, EscapeCancelsAndPostsNothing) {
    QSignalSpy changed(list_, &ConfigListCtrl::listEditChanged);
    QSignalSpy unchanged(list_, &ConfigListCtrl::listEditUnchanged);
    ASSERT_TRUE(list_->StartEdit(2, 4));
    list_->GetEditor()->setText("typed");
    Key(Qt::Key_Escape);
    Deliver();
    EXPECT_FALSE(list_->IsEditing());
    EXPECT_EQ(list_->GetCellText(2, 4), "2.4");
    // A cancelled edit is silent: neither signal is sent, so a receiver cannot tell from them that
    // an edit had been open.
    EXPECT_EQ(changed.count() + unchanged.count(), 0);
}

TEST_F(EditTest, TabFromLastColumnWrapsToColumnZero) {
    QSignalSpy changed(list_, &ConfigListCtrl::listEditChanged);
    // Starts one short of the last column, so the first Tab is an ordinary move from 5 to 6 and
    // the second one wraps from 6 to 0.
    ASSERT_TRUE(list_->StartEdit(1, 5));
    Key(Qt::Key_Tab);
    EXPECT_EQ(list_->GetEditColumn(), 6);
    list_->GetEditor()->setText("d");
    Key(Qt::Key_Tab);
    ASSERT_TRUE(list_->IsEditing());
    EXPECT_EQ(list_->GetEditRow(), 1);
    EXPECT_EQ(list_->GetEditColumn(), 0);
    EXPECT_EQ(list_->GetEditor()->text(), "1.0");
    Deliver();
    // the commit of the cell left behind is reported like any other
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][1].toInt(), 6);
    EXPECT_EQ(list_->GetCellText(1, 6), "d");
    // column 0 carries the check box: the editor sits right of it
    EXPECT_GT(list_->GetEditor()->geometry().left(), CheckBoxCentre(1).x());
}

// An unchanged commit says whether Enter made it: only then did the user confirm the value;
// a click elsewhere or a key that carries the editor on only passed through the cell.
TEST_F(EditTest, OnlyEnterConfirmsAnUnchangedCell) {
    struct Case {
        const char* what;
        // Performs the one action by which the case leaves the cell at row 1, column 3.
        std::function<void()> leave;
        bool confirmed;
    };
    const Case cases[] = {
        {"Enter", [this] { Key(Qt::Key_Return); }, true},
        {"keypad Enter", [this] { Key(Qt::Key_Enter); }, true},
        {"Tab", [this] { Key(Qt::Key_Tab); }, false},
        {"Shift+Tab",
         [this] { QTest::keyClick(list_->GetEditor(), Qt::Key_Backtab, Qt::ShiftModifier); },
         false},
        {"Up", [this] { Key(Qt::Key_Up); }, false},
        {"Down", [this] { Key(Qt::Key_Down); }, false},
        {"a click on another row", [this] { Click(3, 2); }, false},
        {"a click on the same row", [this] { Click(1, 4); }, false},
    };
    for (const Case& c : cases) {
        // Tab and the arrow keys leave an editor open in another cell. It is cancelled here, which
        // posts nothing, so each case starts fresh with a spy of its own.
        list_->EndEdit(false);
        QSignalSpy unchanged(list_, &ConfigListCtrl::listEditUnchanged);
        ASSERT_TRUE(list_->StartEdit(1, 3)) << c.what;
        c.leave();
        Deliver();
        ASSERT_EQ(unchanged.count(), 1) << c.what;
        EXPECT_EQ(unchanged[0][0].toInt(), 1) << c.what;
        EXPECT_EQ(unchanged[0][1].toInt(), 3) << c.what;
        EXPECT_EQ(unchanged[0][2].toBool(), c.confirmed) << c.what;
    }
}

TEST_F(EditTest, UpAndDownMoveTheEditorInsideTheList) {
    QSignalSpy unchanged(list_, &ConfigListCtrl::listEditUnchanged);
    // The keys lead from row 2 to 1, back to 2 and on to 3. Each step commits the cell it leaves,
    // which makes three unchanged notifications, and the selection follows the editor.
    ASSERT_TRUE(list_->StartEdit(2, 3));
    Key(Qt::Key_Up);
    EXPECT_EQ(list_->GetEditRow(), 1);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(list_->GetEditRow(), 3);
    EXPECT_EQ(list_->GetEditColumn(), 3);
    EXPECT_EQ(list_->FindRow(ROW_SELECTED, -1), 3);
    Deliver();
    EXPECT_EQ(unchanged.count(), 3);
}

// Up on the first row and Down on the last, and keys the editor does not use, leave the editor
// and the selection where they are and commit nothing.
struct EdgeKeyCase {
    int row;
    Qt::Key key;
};

// Inherits the four rows of EditTest, so the cases below can use 0 as the first and 3 as the last
// row.
class EdgeKey : public EditTest, public testing::WithParamInterface<EdgeKeyCase> {};

TEST_P(EdgeKey, GoNowhere) {
    QSignalSpy unchanged(list_, &ConfigListCtrl::listEditUnchanged);
    ASSERT_TRUE(list_->StartEdit(GetParam().row, 2));
    Key(GetParam().key);
    Deliver();
    EXPECT_TRUE(list_->IsEditing());
    EXPECT_EQ(list_->GetEditRow(), GetParam().row);
    EXPECT_EQ(list_->GetEditColumn(), 2);
    EXPECT_EQ(unchanged.count(), 0);
    EXPECT_EQ(list_->FindRow(ROW_SELECTED, -1), GetParam().row);
    // The search begins after the given row, so -1 here means that no further row below is
    // selected; together with the line above, exactly one row is.
    EXPECT_EQ(list_->FindRow(ROW_SELECTED, GetParam().row), -1);
    EXPECT_EQ(list_->FindRow(ROW_FOCUSED, -1), GetParam().row);
    EXPECT_TRUE(list_->GetEditor()->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(Rows, EdgeKey,
                         testing::Values(EdgeKeyCase{0, Qt::Key_Up}, EdgeKeyCase{3, Qt::Key_Down},
                                         // the list would move its selection a page
                                         EdgeKeyCase{1, Qt::Key_PageDown},
                                         EdgeKeyCase{2, Qt::Key_PageUp}));

// Tab and Shift+Tab commit the cell and edit the next or previous column of the row.
struct TabCase {
    const char* what;
    const char* columns;
    int from;
    // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, depending on the
    // platform, so the cases cover both forms.
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int to;
};

// Builds on ListTest and not on EditTest because each case brings its own columns, and the
// wrap-around depends on their number.
class TabMove : public ListTest, public testing::WithParamInterface<TabCase> {};

TEST_P(TabMove, CommitsAndEditsTheTargetColumn) {
    const TabCase& c = GetParam();
    Fill(c.columns, 2);
    list_->EnableEditing(true);
    Show();
    QSignalSpy changed(list_, &ConfigListCtrl::listEditChanged);
    ASSERT_TRUE(list_->StartEdit(1, c.from));
    // The text is always changed, so leaving the cell has to produce exactly one changed signal
    // that names the column left.
    list_->GetEditor()->setText("typed");
    QTest::keyClick(list_->GetEditor(), c.key, c.modifiers);
    Deliver();
    ASSERT_EQ(changed.count(), 1) << c.what;
    EXPECT_EQ(changed[0][0].toInt(), 1);
    EXPECT_EQ(changed[0][1].toInt(), c.from);
    EXPECT_EQ(list_->GetCellText(1, c.from), "typed");
    ASSERT_TRUE(list_->IsEditing()) << c.what;
    EXPECT_EQ(list_->GetEditRow(), 1);
    EXPECT_EQ(list_->GetEditColumn(), c.to);
    // The editor must show the text of the cell it moved to. With a single column that is the text
    // just committed, so the commit has to be stored before the editor is loaded again.
    EXPECT_EQ(list_->GetEditor()->text(), list_->GetCellText(1, c.to));
    EXPECT_TRUE(list_->GetEditor()->isVisible());
    EXPECT_TRUE(list_->GetEditor()->hasFocus()) << c.what;
}

// With three columns a forward step from 1 gives 2 and a backward step from 0 wraps to 2. With one
// column both directions lead back to 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, TabMove,
    testing::Values(TabCase{"Tab", "a;b;c", 1, Qt::Key_Tab, {}, 2},
                    TabCase{"Backtab", "a;b;c", 1, Qt::Key_Backtab, Qt::ShiftModifier, 0},
                    TabCase{"Shift+Tab", "a;b;c", 2, Qt::Key_Tab, Qt::ShiftModifier, 1},
                    // from column 0 Shift+Tab wraps to the last column
                    TabCase{"Backtab from 0", "a;b;c", 0, Qt::Key_Backtab, Qt::ShiftModifier, 2},
                    // one column: the commit is made and the same cell edited again
                    TabCase{"Tab, one column", "a", 0, Qt::Key_Tab, {}, 0},
                    TabCase{"Backtab, one column", "a", 0, Qt::Key_Backtab, Qt::ShiftModifier, 0}));

TEST_F(EditTest, SpaceIsTypedIntoTheEditor) {
    ASSERT_TRUE(list_->StartEdit(0, 0));
    list_->GetEditor()->setText("a");
    // Puts the cursor behind the "a" with nothing selected, so the blank is appended instead of
    // replacing the text.
    list_->GetEditor()->end(false);
    Key(Qt::Key_Space);
    EXPECT_EQ(list_->GetEditor()->text(), "a ");
    EXPECT_FALSE(list_->GetRowCheck(0));
}

TEST_F(EditTest, OperationsThatEndTheEdit) {
    QSignalSpy changed(list_, &ConfigListCtrl::listEditChanged);
    ASSERT_TRUE(list_->StartEdit(0, 2));
    list_->GetEditor()->setText("x");
    // Writing any cell from code first commits the open edit, even if it concerns another cell, so
    // the "x" typed at row 0 is kept.
    list_->SetCellText(3, 3, "y");  // commits
    EXPECT_FALSE(list_->IsEditing());
    EXPECT_EQ(list_->GetCellText(0, 2), "x");
    ASSERT_TRUE(list_->StartEdit(1, 2));
    list_->GetEditor()->setText("z");
    EXPECT_TRUE(list_->DeleteRow(1, false));  // the edited row: cancelled
    Deliver();
    // Only the edit committed by SetCellText is reported. The text "z" went away with its row and
    // is not announced.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(list_->GetRowCount(), 3);
    // Row 1 is now the former row 2, and editing works again after the deletion. Switching editing
    // off then closes the open editor.
    ASSERT_TRUE(list_->StartEdit(1, 2));
    list_->EnableEditing(false);
    EXPECT_FALSE(list_->GetEditor()->isVisible());
}

// The dialog around the list sees none of the keys the list handles.
TEST(ListInDialog, HandledKeysDoNotReachTheDialog) {
    QDialog dialog;
    dialog.resize(300, 200);
    auto* ok = new QPushButton("OK", &dialog);
    // A Return that got through to the dialog would press this default button, so the click count
    // shows whether the list kept the key to itself.
    ok->setDefault(true);
    ok->move(10, 170);
    auto* list = new ConfigListCtrl(&dialog);
    list->setGeometry(0, 0, 300, 160);
    ASSERT_TRUE(list->SetColumns("a;b"));
    list->InsertRow(0, "x");
    list->EnableEditing(true);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    ASSERT_TRUE(list->StartEdit(0, 1));
    QTest::keyClick(list->GetEditor(), Qt::Key_Return);
    // The Return before has closed the first edit, so a new one is needed to try Escape. Escape is
    // the other key a dialog acts on: it would close it.
    ASSERT_TRUE(list->StartEdit(0, 1));
    QTest::keyClick(list->GetEditor(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(clicked.count(), 0);
    // browsing, Escape is passed on and the dialog closes as usual
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

// --- sorting ---

class SortTest : public ListTest {
protected:
    // One column of the given texts; the row's colour and check mark it.
    void FillColumn(const std::vector<const char*>& texts) {
        ASSERT_TRUE(list_->SetColumns("v,60;mark,60"));
        list_->SetCheckMode(4);
        for (size_t i = 0; i < texts.size(); ++i) {
            const int r = static_cast<int>(i);
            list_->InsertRow(r, texts[i]);
            list_->SetCellText(r, 1, QString::number(r));
            list_->SetCellBkColor(r, 1, 0x100 + r, false);
        }
    }
};

TEST_F(SortTest, HeaderClicksToggleTheDirection) {
    FillColumn({"10", "9", "A"});
    Show();
    QSignalSpy sorted(list_, &ConfigListCtrl::listSorted);
    ClickHeader(0);
    EXPECT_EQ(Column(0), (std::vector<QString>{"9", "A", "10"}));
    ClickHeader(0);
    EXPECT_EQ(Column(0), (std::vector<QString>{"10", "A", "9"}));
    ClickHeader(0);
    EXPECT_EQ(Column(0), (std::vector<QString>{"9", "A", "10"}));
    ASSERT_EQ(sorted.count(), 3);
    // The signal carries the column and the direction, 1 for ascending and 0 for descending.
    EXPECT_EQ(sorted[0], (QList<QVariant>{0, 1}));
    EXPECT_EQ(sorted[1], (QList<QVariant>{0, 0}));
    // another header sorts ascending
    ClickHeader(1);
    EXPECT_EQ(sorted.last(), (QList<QVariant>{1, 1}));
    // Column 1 holds the original row numbers, so sorting by it brings the rows back to the order
    // in which they were inserted.
    EXPECT_EQ(Column(1), (std::vector<QString>{"0", "1", "2"}));
}

TEST_F(SortTest, ColoursChecksAndSelectionTravelWithTheRow) {
    FillColumn({"c", "a", "b"});
    list_->SetRowCheck(0, true);
    list_->ApplyRowState(0, ROW_SELECTED | ROW_FOCUSED);
    list_->ApplyRowState(2, ROW_SELECTED);
    // Rows 0, 1 and 2 hold c, a and b, so the new order is 1, 2, 0. The colours 0x101, 0x102 and
    // 0x100 below follow that sequence.
    list_->SortByColumn(0, true);
    ASSERT_EQ(Column(0), (std::vector<QString>{"a", "b", "c"}));
    EXPECT_EQ(Column(1), (std::vector<QString>{"1", "2", "0"}));
    EXPECT_EQ(list_->GetCellBkColor(0, 1), 0x101);
    EXPECT_EQ(list_->GetCellBkColor(1, 1), 0x102);
    EXPECT_EQ(list_->GetCellBkColor(2, 1), 0x100);
    // The old row 0 is now last and has kept its tick, selection and focus. States belong to the
    // row and not to the position.
    EXPECT_EQ(list_->GetRowState(2), ROW_SELECTED | ROW_CHECKED | ROW_FOCUSED);
    EXPECT_EQ(list_->GetRowState(1), ROW_SELECTED | ROW_UNCHECKED | ROW_UNFOCUSED);
    EXPECT_EQ(list_->GetRowState(0), ROW_UNSELECTED | ROW_UNCHECKED | ROW_UNFOCUSED);
}

// After a change of the data the next click on the same header sorts ascending again.
class SortForgotten : public SortTest,
                      public testing::WithParamInterface<void (*)(ConfigListCtrl*)> {};

TEST_P(SortForgotten, ByChange) {
    FillColumn({"1", "3", "2"});
    Show();
    ClickHeader(0);
    ASSERT_EQ(list_->GetSortColumn(), 0);
    GetParam()(list_);
    // -1 means that no sort is remembered. If the column were still remembered, the next click
    // would count as a second one and sort descending, leaving "0" at the bottom.
    EXPECT_EQ(list_->GetSortColumn(), -1);
    ClickHeader(0);
    EXPECT_TRUE(list_->GetSortAscending());
    EXPECT_EQ(Column(0).front(), "0");
}

// The changes run on the sorted rows 1, 2, 3. Each brings in a "0" that is out of place, by a new
// row at the end or by overwriting a cell, so only a fresh ascending sort puts it on top.
INSTANTIATE_TEST_SUITE_P(Changes, SortForgotten,
                         testing::Values([](ConfigListCtrl* l) { l->InsertRow(3, "0"); },
                                         [](ConfigListCtrl* l) { l->SetCellText(2, 0, "0"); },
                                         [](ConfigListCtrl* l) {
                                             // a committed edit with new text is a change too
                                             l->EnableEditing(true);
                                             l->StartEdit(1, 0);
                                             l->GetEditor()->setText("0");
                                             l->EndEdit(true);
                                         }));

TEST_F(SortTest, NoSortWhileHeadersAreNotClickable) {
    FillColumn({"b", "a"});
    Show();
    QSignalSpy sorted(list_, &ConfigListCtrl::listSorted);
    ClickHeader(0);
    ASSERT_EQ(list_->GetSortColumn(), 0);
    EXPECT_TRUE(list_->EnableSortHeader(false));
    // Switching the headers off also forgets the last sort, so no direction is carried over when
    // they are switched on again.
    EXPECT_EQ(list_->GetSortColumn(), -1);
    ClickHeader(0);
    // Sorting from code is blocked as well, not just the header click. The rows stay as the first
    // click left them, and that click's signal remains the only one.
    list_->SortByColumn(0, false);
    EXPECT_EQ(sorted.count(), 1);
    EXPECT_EQ(Column(0), (std::vector<QString>{"a", "b"}));
    // out of range columns are ignored
    list_->EnableSortHeader(true);
    list_->SortByColumn(2, true);
    EXPECT_EQ(sorted.count(), 1);
}

// --- row state selectors ---

TEST_F(ListTest, SelectorsCountFindApplyAndDelete) {
    Fill("a", 6);
    list_->SetCheckMode(4);
    for (int r : {1, 2, 4}) {
        list_->SetRowCheck(r, true);
    }
    list_->ApplyRowState(2, ROW_SELECTED | ROW_FOCUSED);
    EXPECT_EQ(list_->CountRows(ROW_ANY), 6);
    EXPECT_EQ(list_->CountRows(ROW_CHECKED), 3);
    // A row must have every bit of the selector. Rows 1, 2 and 4 are checked, but only row 2 is
    // selected too.
    EXPECT_EQ(list_->CountRows(ROW_CHECKED | ROW_SELECTED), 1);
    // a selector of opposite bits matches no row; 0 matches none either
    EXPECT_EQ(list_->CountRows(ROW_CHECKED | ROW_UNCHECKED), 0);
    EXPECT_EQ(list_->CountRows(0), 0);
    // The search starts after the given row, so 2 finds row 4 and not row 2 itself. A negative
    // start such as -5 simply begins at the top.
    EXPECT_EQ(list_->FindRow(ROW_CHECKED, -5), 1);
    EXPECT_EQ(list_->FindRow(ROW_CHECKED, 2), 4);
    EXPECT_EQ(list_->FindRow(ROW_CHECKED, 4), -1);
    // selecting every checked row touches three and leaves the focus on row 2
    EXPECT_EQ(list_->ApplyToRows(ROW_CHECKED, ROW_SELECTED | ROW_UNCHECKED), 3);
    EXPECT_EQ(list_->CountRows(ROW_SELECTED), 3);
    EXPECT_EQ(list_->CountRows(ROW_CHECKED), 0);
    EXPECT_EQ(list_->FindRow(ROW_FOCUSED, -1), 2);
    // The selector matches all six rows, but a state of 0 asks for no change, so no row is
    // counted.
    EXPECT_EQ(list_->ApplyToRows(ROW_ANY, 0), 0);
    EXPECT_TRUE(list_->ApplyRowState(2, ROW_UNFOCUSED));
    EXPECT_EQ(list_->CountRows(ROW_FOCUSED), 0);
    EXPECT_FALSE(list_->ApplyRowState(6, ROW_SELECTED));

    // Removes rows 1, 2 and 4 by their indexes before the call. The remaining texts show that the
    // shifting of later rows during the deletion skipped none and took none too many.
    EXPECT_EQ(list_->DeleteRows(ROW_SELECTED), 3);
    EXPECT_EQ(Column(0), (std::vector<QString>{"0.0", "3.0", "5.0"}));
    // However the deletion handles painting while it runs, the list must be left able to repaint.
    EXPECT_TRUE(list_->updatesEnabled());
    EXPECT_EQ(list_->DeleteRows(ROW_ANY), 3);
    EXPECT_EQ(list_->GetRowCount(), 0);
}

TEST_F(ListTest, DeleteRowCanSelectTheNext) {
    Fill("a", 3);
    EXPECT_TRUE(list_->DeleteRow(0, true));
    // The row that moved up into the gap is the one selected, so the index is still 0 while the
    // text is that of the former row 1.
    EXPECT_EQ(list_->FindRow(ROW_SELECTED, -1), 0);
    EXPECT_EQ(list_->GetCellText(0, 0), "1.0");
    EXPECT_FALSE(list_->DeleteRow(5, true));
}

TEST(FitToParentTest, CoversTheParentsClientArea) {
    QWidget parent;
    parent.resize(321, 123);
    QWidget child(&parent);
    // Starts with a different position and size, so the test sees that both are replaced. The
    // result begins at 0, 0 because a child's geometry is relative to its parent.
    child.setGeometry(5, 5, 10, 10);
    FitToParent(&child);
    EXPECT_EQ(child.geometry(), QRect(0, 0, 321, 123));
}

}  // namespace
