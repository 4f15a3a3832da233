// The Reg/Mem page's register names, offscreen, against the simulated bench: the fields panel
// and its editors, the tooltips over the cells, a page without a map or with a refused one.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolTip>
#include <filesystem>
#include <set>

#include "link/format_text.h"
#include "regedit/reg_fields_panel.h"
#include "regedit/reg_grid.h"
#include "regedit/reg_map_reader.h"
#include "regedit/reg_mem_page.h"
#include "regedit/reg_page_wnd.h"
#include "tests/regedit/reg_bench.h"
#include "ui/tab_page_host.h"

namespace {

using namespace regtest;
namespace fs = std::filesystem;

constexpr int kScanCtrl = 1;
constexpr int kGpio = 2;

// A Reg/Mem page under an outer tab host as a chip window has it, started in the test's folder
// (where a user's own map is looked for first).
class RegFieldsTest : public RegBench {
protected:
    void SetUp() override {
        RegBench::SetUp();
        oldDirectory_ = fs::current_path();
        fs::current_path(dir_);
        window_.resize(760, 560);
    }
    void TearDown() override {
        delete outer_;
        fs::current_path(oldDirectory_);
        RegBench::TearDown();
    }

    // Builds the page; with a map file name, that file of the shipped maps is put beside it
    // first as the chip's map.
    void Build(const char* shippedMap = "PV9142.svd") {
        if (shippedMap != nullptr) {
            fs::copy_file(fs::path(PVTOOL_MAPS_DIR) / shippedMap, dir_ / "PV9142.svd");
        }
        outer_ = new TabPageHost(&window_);
        outer_->setGeometry(0, 0, 743, 527);
        page_ = new RegMemPage(chip_, &log_, Collect(), outer_);
        outer_->AddPage(page_, "Reg/Mem");  // first: the page on display
        outer_->AddPage(new QWidget, "SNR");
        outer_->LayoutPages(nullptr, true);
        outer_->show();  // also when the window is shown already
        window_.show();
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        panel_ = page_->fieldsPanel();
    }

    RegPageWnd* Select(int pageIndex) {
        QTabBar* bar = page_->pageTabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(pageIndex).center());
        return page_->currentRegPage();
    }
    static void ClickCell(RegPageWnd* page, int p) {
        RegGrid* grid = page->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(p / 16, p % 16 + 1)).center());
    }
    // What the pointer resting on the cell shows.
    static QString HoverText(RegPageWnd* page, int p) {
        RegGrid* grid = page->grid();
        // A tooltip of its own first: hiding one takes a while on Qt's clock.
        QToolTip::showText(QPoint(0, 0), QStringLiteral("-"));
        const QPoint at = grid->visualRect(grid->model()->index(p / 16, p % 16 + 1)).center();
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid->viewport(), &help);
        return QToolTip::text() == QStringLiteral("-") ? QString() : QToolTip::text();
    }
    std::vector<BusAccess> Writes() const {
        std::vector<BusAccess> writes;
        for (const BusAccess& a : BusAccesses()) {
            if (a.kind == 'w') {
                writes.push_back(a);
            }
        }
        return writes;
    }
    // Where the page's own controls stand: its tab control, buttons, register pages and grids.
    std::vector<std::string> Geometries() const {
        std::vector<QWidget*> controls;
        for (QWidget* w : page_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w != panel_) {
                controls.push_back(w);
            }
        }
        for (int i = 0; RegPageWnd* p = page_->regPage(i); ++i) {
            controls.push_back(p);
            controls.push_back(p->grid());
        }
        std::vector<std::string> all;
        for (QWidget* w : controls) {
            const QRect r(w->mapTo(page_, QPoint(0, 0)), w->size());
            all.push_back(FormatText("%s %d,%d %dx%d", w->metaObject()->className(), r.x(), r.y(),
                                     r.width(), r.height()));
        }
        return all;
    }

    // A GPIO register of three fields and a read-only neighbour, for the editors of each kind.
    static std::shared_ptr<const RegMap> GpioMap() {
        auto map = std::make_shared<RegMap>();
        RegDef reg;
        reg.name = "GPIO_CFG";
        reg.address = 0x1B0;
        RegField en{"EN", "Output enable", 0, 1, RegAccess::ReadWrite, {}, 0};
        RegField mode{"MODE", "Drive", 1, 2, RegAccess::ReadWrite, {}, 0};
        mode.values = {{"OFF", "", 0, 0}, {"SLOW", "", 1, 0}, {"FAST", "", 2, 0}};
        RegField level{"LEVEL", "Level", 4, 4, RegAccess::ReadWrite, {}, 0};
        reg.fields = {en, mode, level};
        RegMapError error;
        EXPECT_TRUE(map->AddRegister(reg, &error)) << error.reason;
        RegDef status;
        status.name = "GPIO_IN";
        status.address = 0x1B1;
        status.access = RegAccess::ReadOnly;
        status.fields = {RegField{"PIN", "", 0, 1, RegAccess::ReadWrite, {}, 0}};
        EXPECT_TRUE(map->AddRegister(status, &error)) << error.reason;
        return map;
    }

    QWidget window_;
    TabPageHost* outer_ = nullptr;
    RegMemPage* page_ = nullptr;
    RegFieldsPanel* panel_ = nullptr;
    fs::path oldDirectory_;
};

TEST_F(RegFieldsTest, ThePanelStandsUnderTheButtonsAndMovesNoControl) {
    Build(nullptr);
    EXPECT_FALSE(panel_->isVisible()) << "no map: no panel";
    const auto without = Geometries();
    delete outer_;
    outer_ = nullptr;
    Build();
    ASSERT_TRUE(panel_->isVisible());
    EXPECT_EQ(Geometries(), without);
    int buttonsBottom = 0;
    for (QPushButton* b : page_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        buttonsBottom = std::max(buttonsBottom, b->geometry().bottom());
    }
    EXPECT_GT(panel_->y(), buttonsBottom);
    EXPECT_LE(panel_->geometry().bottom(), page_->height());
    // A register's editors stand whole inside it.
    ClickCell(Select(kScanCtrl), 0x20);
    for (const char* name : {"SCAN_EN", "LP_EN"}) {
        QWidget* editor = panel_->fieldEditor(name);
        ASSERT_NE(editor, nullptr);
        const QRect at(editor->mapTo(page_, QPoint(0, 0)), editor->size());
        EXPECT_TRUE(panel_->geometry().contains(at)) << name;
    }
}

// A page made larger, its buttons moved down with its bottom edge: the strip follows them.
TEST_F(RegFieldsTest, ThePanelFollowsTheButtonsWhenThePageGrows) {
    Build();
    const QRect before = panel_->geometry();
    page_->resize(page_->width() + 200, page_->height() + 150);
    EXPECT_EQ(panel_->width(), before.width() + 200);
    EXPECT_EQ(panel_->y(), before.y());
    for (QPushButton* b : page_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        b->move(b->x(), b->y() + 150);
    }
    EXPECT_EQ(panel_->y(), before.y() + 150);
    EXPECT_EQ(panel_->geometry().bottom(), page_->height() - 3);
    EXPECT_EQ(panel_->height(), before.height());
}

TEST_F(RegFieldsTest, TheSelectedRegisterIsListedAndUnnamedOnesStayHex) {
    Build();
    EXPECT_EQ(panel_->shownRegister(), nullptr) << "nothing selected yet";
    RegPageWnd* ctrl = Select(kScanCtrl);
    ClickCell(ctrl, 0x20);
    ASSERT_NE(panel_->shownRegister(), nullptr);
    EXPECT_EQ(panel_->shownRegister()->name, "SCAN_CTRL");
    EXPECT_NE(qobject_cast<QCheckBox*>(panel_->fieldEditor("SCAN_EN")), nullptr);
    // The chip ID: read-only, its model an enumerated field.
    ClickCell(ctrl, 0x7E);
    auto* model = qobject_cast<QComboBox*>(panel_->fieldEditor("MODEL"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->currentText(), "PV9142 (2)");
    EXPECT_FALSE(model->isEnabled());
    EXPECT_EQ(panel_->fieldEditor("SCAN_EN"), nullptr);
    // A named register without fields: its description where the fields would stand.
    ClickCell(ctrl, 0x3A);
    ASSERT_NE(panel_->shownRegister(), nullptr);
    EXPECT_EQ(panel_->findChild<QLabel*>()->text(),
              "0BA ZEROED_ON_LOAD: Always written as 0 when a dump file is loaded");
    // A register the map does not name: its address alone, no editors.
    ClickCell(ctrl, 0x40);
    EXPECT_EQ(panel_->shownRegister(), nullptr);
    EXPECT_EQ(panel_->findChild<QLabel*>()->text(), "0C0");
    EXPECT_EQ(panel_->fieldEditor("MODEL"), nullptr);
    // Another page lists its own selected cell.
    Select(kGpio);
    EXPECT_EQ(panel_->findChild<QLabel*>()->text(), "");
    Select(kScanCtrl);
    EXPECT_EQ(panel_->findChild<QLabel*>()->text(), "0C0");
}

TEST_F(RegFieldsTest, TheCellUnderThePointerShowsItsRegistersNameAndFields) {
    Build();
    RegPageWnd* ctrl = Select(kScanCtrl);
    EXPECT_EQ(HoverText(ctrl, 0x20),
              "0A0 SCAN_CTRL = 01\nScan control\n[0] SCAN_EN = ENABLED: Scanning\n"
              "[3] LP_EN = DISABLED: Low-power mode off");
    EXPECT_EQ(HoverText(ctrl, 0x22),
              "0A2 BTN_STATUS1 = 00\nButton Status, ports 8 to 15 "
              "(read-only)\n[0] PORT8 = OFF: Button off\n[1] PORT9 = OFF: "
              "Button off\n[2] PORT10 = OFF: Button off\n[3] PORT11 = OFF: "
              "Button off\n[4] PORT12 = OFF: Button off\n[5] PORT13 = OFF: "
              "Button off\n[6] PORT14 = OFF: Button off\n[7] PORT15 = OFF: "
              "Button off");
    EXPECT_EQ(HoverText(ctrl, 0x40), "") << "an unnamed register has no tooltip";
    RegPageWnd* result = Select(0);
    // Either byte of a word shows the word whole.
    const QString delta0 =
        "054 DELTA0 = " + QString::asprintf("%02X%02X", ChipRegister(0x55), ChipRegister(0x54)) +
        "\nDelta of port 0";
    EXPECT_EQ(HoverText(result, 0x54), delta0);
    EXPECT_EQ(HoverText(result, 0x55), delta0);
}

TEST_F(RegFieldsTest, TheSelectedCellShowsItsTooltipWhenTheKeyboardMovesThere) {
    Build();
    RegPageWnd* ctrl = Select(kScanCtrl);
    RegGrid* grid = ctrl->grid();
    QToolTip::hideText();
    grid->setCurrentIndex(grid->model()->index(0xFD / 16 - 8, 0xD + 1));
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "0FD CHIP_ID_H = 91\nChip ID, high byte (read-only)");
    EXPECT_EQ(panel_->shownRegister()->name, "CHIP_ID_H");
}

TEST_F(RegFieldsTest, EachKindOfFieldWritesItsRegisterOnceWithTheOtherBitsAsLastSeen) {
    Build(nullptr);
    panel_->SetRegisterMap(GpioMap());
    ASSERT_TRUE(panel_->isVisible());
    SetChipRegister(0x1B0, 0x93);  // LEVEL 9, MODE SLOW, EN 1
    RegPageWnd* gpio = Select(kGpio);
    ClickCell(gpio, 0xB0);
    auto* en = qobject_cast<QCheckBox*>(panel_->fieldEditor("EN"));
    auto* mode = qobject_cast<QComboBox*>(panel_->fieldEditor("MODE"));
    auto* level = qobject_cast<QSpinBox*>(panel_->fieldEditor("LEVEL"));
    ASSERT_TRUE(en && mode && level);
    EXPECT_TRUE(en->isChecked());
    EXPECT_EQ(mode->currentText(), "SLOW (1)");
    EXPECT_EQ(level->value(), 9);
    EXPECT_EQ(level->text(), "0x9");

    // The chip changes behind the bus: the page's refresh brings the panel along.
    SetChipRegister(0x1B0, 0xA3);
    page_->OnRefreshTimer();
    EXPECT_EQ(level->value(), 0xA);

    const struct {
        const char* what;
        std::function<void()> edit;
        uint8_t written;
    } cases[] = {
        {"list", [&] { emit mode->activated(2); }, 0xA5},  // FAST: bits 2:1 only
        {"number",
         [&] {
             level->setFocus();
             level->setValue(0x3);
             emit level->editingFinished();
             en->setFocus();
         },
         0x35},
        {"box", [&] { en->click(); }, 0x34},
    };
    size_t journal = page_->journal().entries().size();
    for (const auto& c : cases) {
        pvsim_clear_records();
        log_.lines.clear();
        c.edit();
        const std::vector<BusAccess> writes = Writes();
        ASSERT_EQ(writes.size(), 1u) << c.what;
        EXPECT_EQ(writes[0].reg, 0x1B0) << c.what;
        EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>{c.written}) << c.what;
        EXPECT_EQ(ChipRegister(0x1B0), c.written);
        EXPECT_EQ(log_.lines,
                  std::vector<std::string>{FormatText("0x1B0 <-- 0x%02X by user", c.written)});
        EXPECT_EQ(page_->journal().entries().size(), ++journal) << c.what;
        EXPECT_EQ(gpio->grid()->GetCellText(11, 1), QString::asprintf("%02X", c.written));
    }
    EXPECT_EQ(mode->currentText(), "FAST (2)");
    EXPECT_EQ(level->value(), 3);
    EXPECT_FALSE(en->isChecked());

    // A value the list does not name shows as its number while the field holds it.
    SetChipRegister(0x1B0, 0x06);
    page_->OnRefreshTimer();
    EXPECT_EQ(mode->currentText(), "3 (no name)");
    EXPECT_EQ(mode->count(), 4);
    SetChipRegister(0x1B0, 0x00);
    page_->OnRefreshTimer();
    EXPECT_EQ(mode->currentText(), "OFF (0)");
    EXPECT_EQ(mode->count(), 3);

    // The same number again writes nothing.
    pvsim_clear_records();
    level->setValue(0);
    emit level->editingFinished();
    EXPECT_TRUE(Writes().empty());

    // A read-only register's fields cannot be edited.
    ClickCell(gpio, 0xB1);
    ASSERT_NE(panel_->fieldEditor("PIN"), nullptr);
    EXPECT_FALSE(panel_->fieldEditor("PIN")->isEnabled());
}

// A field edit reads its register first: when that read fails nothing is written and the log
// says what was not written and why; when the write itself fails it is logged as a typed
// cell's is. Either way the editor shows the value last seen again.
TEST_F(RegFieldsTest, AFailedReadOrWriteIsLoggedAndTheEditorShowsTheLastValueAgain) {
    const struct {
        const char* what;
        const char* fault;
        int value;
        std::vector<std::string> starts;  // of the lines logged
    } cases[] = {
        {"read",
         "nack_address",
         1,
         {"*** SCAN_EN of 0xA0 not written: reading the register failed: "}},
        // The read takes 7 acknowledges; the write's first goes unanswered.
        {"write", "nack_after", 7, {"0xA0 <-- 0x00 by user", "*** "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Build();
        RegPageWnd* ctrl = Select(kScanCtrl);
        ClickCell(ctrl, 0x20);
        auto* scanEnable = qobject_cast<QCheckBox*>(panel_->fieldEditor("SCAN_EN"));
        ASSERT_NE(scanEnable, nullptr);
        ASSERT_TRUE(scanEnable->isChecked());
        ASSERT_EQ(pvsim_chip_fault(kChipA, c.fault, c.value), 1);
        log_.lines.clear();
        pvsim_clear_records();
        scanEnable->click();
        ASSERT_EQ(log_.lines.size(), c.starts.size());
        for (size_t i = 0; i < c.starts.size(); ++i) {
            EXPECT_EQ(log_.lines[i].rfind(c.starts[i], 0), 0u) << log_.lines[i];
        }
        EXPECT_TRUE(scanEnable->isChecked()) << "the chip was not seen to take it";
        ASSERT_EQ(pvsim_chip_fault(kChipA, c.fault, 0), 1);
        EXPECT_EQ(ChipRegister(0xA0), 0x01);
        EXPECT_TRUE(page_->journal().empty());
    }
}

// The other bits as the chip holds them at the edit, not as the last refresh saw them.
TEST_F(RegFieldsTest, AFieldEditReadsTheRegisterFirstAndChangesOnlyItsBits) {
    Build();
    RegPageWnd* ctrl = Select(kScanCtrl);
    ClickCell(ctrl, 0x20);
    auto* scanEnable = qobject_cast<QCheckBox*>(panel_->fieldEditor("SCAN_EN"));
    ASSERT_NE(scanEnable, nullptr);
    ASSERT_TRUE(scanEnable->isChecked());
    SetChipRegister(0xA0, 0x09);  // low-power mode switched on behind the page's back
    log_.lines.clear();
    scanEnable->click();
    EXPECT_EQ(ChipRegister(0xA0), 0x08) << "bit 0 cleared, bit 3 as the chip held it";
    ASSERT_FALSE(log_.lines.empty());
    EXPECT_EQ(log_.lines[0], "0xA0 <-- 0x08 by user");
}

TEST_F(RegFieldsTest, ARefusedMapIsLoggedAndThePageWorksWithoutIt) {
    std::ofstream(dir_ / "PV9142.svd") << "<device>\n<peripherals>\n</device>\n";
    Build(nullptr);
    ASSERT_FALSE(log_.lines.empty());
    EXPECT_EQ(log_.lines[0], "*** Register map " + (dir_ / "PV9142.svd").string() +
                                 " refused, line 3: Opening and ending tag mismatch.");
    EXPECT_FALSE(panel_->isVisible());
    EXPECT_EQ(panel_->registerMap(), nullptr);
    RegPageWnd* ctrl = Select(kScanCtrl);
    EXPECT_EQ(ctrl->grid()->GetCellText(7, 14), "91") << "the page refreshes as ever";
    EXPECT_EQ(HoverText(ctrl, 0x20), "");
}

}  // namespace

// The page's default layout taken as a chip window takes it, then the page made larger as a
// maximised window makes it and back: the strip follows the moved buttons, whole under them.
TEST_F(RegFieldsTest, ThePanelFollowsTheButtonsOfTheDefaultLayoutAsThePageGrows) {
    Build();
    page_->TakeDefaultLayout();
    const QSize size = page_->size();
    const QRect before = panel_->geometry();
    for (const QSize grow : {QSize(200, 150), QSize(850, 420), QSize(0, 0)}) {
        page_->resize(size + grow);
        int buttonsBottom = 0;
        for (QPushButton* b : page_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            buttonsBottom = std::max(buttonsBottom, b->geometry().bottom());
        }
        EXPECT_GT(panel_->y(), buttonsBottom) << grow.height();
        EXPECT_EQ(panel_->geometry(),
                  before.translated(0, grow.height()).adjusted(0, 0, grow.width(), 0))
            << grow.width();
    }
}

// Without the pointer: the keyboard reaches the fields from the grid, each editor is named by
// its field for a screen reader, and an assistive tool's press writes as a click does.
TEST_F(RegFieldsTest, TheFieldsAreReachedByTheKeyboardNamedAndPressedThroughAccessibility) {
    Build(nullptr);
    panel_->SetRegisterMap(GpioMap());
    SetChipRegister(0x1B0, 0x93);  // LEVEL 9, MODE SLOW, EN 1
    RegPageWnd* gpio = Select(kGpio);
    ClickCell(gpio, 0xA0);
    QTest::keyClick(gpio->grid(), Qt::Key_Down);
    ASSERT_NE(panel_->fieldEditor("EN"), nullptr) << "the current cell moved by the keyboard";

    for (const char* name : {"EN", "MODE", "LEVEL"}) {
        QWidget* editor = panel_->fieldEditor(name);
        ASSERT_NE(editor, nullptr) << name;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(editor);
        ASSERT_NE(face, nullptr) << name;
        // A list's own name is its choice on Linux; its label names it there.
        QStringList names{face->text(QAccessible::Name)};
        for (const auto& [label, relation] : face->relations(QAccessible::Label)) {
            names << label->text(QAccessible::Name);
        }
        EXPECT_TRUE(names.contains(QString::fromLatin1(name)))
            << name << names.join(',').toStdString();
    }

    // Tab from the grid goes to the first field, not to a stop of the panel's own.
    gpio->grid()->setFocus();
    QApplication::processEvents();  // the new editors are shown
    QTest::keyClick(gpio->grid(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), panel_->fieldEditor("EN"));

    pvsim_clear_records();
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(panel_->fieldEditor("EN"));
    ASSERT_NE(box->actionInterface(), nullptr);
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // A number set by an assistive tool while the focus is elsewhere.
    gpio->grid()->setFocus();
    QAccessibleInterface* number =
        QAccessible::queryAccessibleInterface(panel_->fieldEditor("LEVEL"));
    ASSERT_NE(number->valueInterface(), nullptr);
    number->valueInterface()->setCurrentValue(5);
    const std::vector<BusAccess> writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].reg, 0x1B0);
    EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>{0x92});
    EXPECT_EQ(writes[1].reg, 0x1B0);
    EXPECT_EQ(writes[1].bytes, std::vector<uint8_t>{0x52});
}

// A register of eight fields with long names: they wrap onto rows, each whole inside the panel
// with no scroll bar, and the page moves its buttons and the register pages' bottom edge up to
// give the rows their room; a register of few fields gives it back.
TEST_F(RegFieldsTest, ManyFieldsWrapOntoRowsAndThePageMakesRoomForThem) {
    auto map = std::make_shared<RegMap>();
    RegDef reg;
    reg.name = "GPIO_DRIVE_CONFIGURATION";
    reg.address = 0x1B0;
    for (int bit = 0; bit < 8; ++bit) {
        reg.fields.push_back(RegField{FormatText("OUTPUT_DRIVE_STRENGTH_PIN%d", bit),
                                      "",
                                      bit,
                                      1,
                                      RegAccess::ReadWrite,
                                      {},
                                      0});
    }
    RegMapError error;
    ASSERT_TRUE(map->AddRegister(reg, &error)) << error.reason;
    RegDef one;
    one.name = "GPIO_IN";
    one.address = 0x1B1;
    one.fields = {RegField{"PIN", "", 0, 1, RegAccess::ReadWrite, {}, 0}};
    ASSERT_TRUE(map->AddRegister(one, &error)) << error.reason;
    Build(nullptr);
    panel_->SetRegisterMap(map);
    RegPageWnd* gpio = Select(kGpio);
    const QRect tabs = page_->pageTabs()->geometry();
    QPushButton* button = page_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).front();
    const QRect buttonBefore = button->geometry();

    ClickCell(gpio, 0xB0);
    QApplication::processEvents();
    std::set<int> rows;
    for (const RegField& field : reg.fields) {
        QWidget* editor = panel_->fieldEditor(QString::fromStdString(field.name));
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
        const QRect at(editor->mapTo(page_, QPoint(0, 0)), editor->size());
        EXPECT_TRUE(panel_->geometry().contains(at)) << field.name;
        rows.insert(at.y());
    }
    EXPECT_GT(rows.size(), 1u) << "wrapped";
    for (QScrollBar* bar : panel_->findChildren<QScrollBar*>()) {
        EXPECT_FALSE(bar->isVisible());
    }
    EXPECT_LT(button->y(), buttonBefore.y()) << "room made under the buttons";
    EXPECT_EQ(page_->pageTabs()->geometry().bottom() - tabs.bottom(),
              button->y() - buttonBefore.y());
    EXPECT_GT(panel_->y(), button->geometry().bottom());
    EXPECT_LE(panel_->geometry().bottom(), page_->height());

    // A register of one field: the buttons and the pages back where they were.
    ClickCell(gpio, 0xB1);
    EXPECT_EQ(button->geometry(), buttonBefore);
    EXPECT_EQ(page_->pageTabs()->geometry(), tabs);
}

// A number set through the accessibility interface while its box has the keyboard focus is
// written at once, as a click on a box is; typing in it is written when the typing ends.
TEST_F(RegFieldsTest, ANumberSetThroughAccessibilityWhileFocusedIsWrittenAtOnce) {
    Build(nullptr);
    panel_->SetRegisterMap(GpioMap());
    SetChipRegister(0x1B0, 0x93);  // LEVEL 9
    ClickCell(Select(kGpio), 0xB0);
    auto* level = qobject_cast<QSpinBox*>(panel_->fieldEditor("LEVEL"));
    ASSERT_NE(level, nullptr);
    level->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(level->hasFocus());
    pvsim_clear_records();
    QAccessibleInterface* number = QAccessible::queryAccessibleInterface(level);
    ASSERT_NE(number->valueInterface(), nullptr);
    number->valueInterface()->setCurrentValue(5);
    std::vector<BusAccess> writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>{0x53});
    // Typed digits: nothing until Enter.
    pvsim_clear_records();
    level->selectAll();
    QTest::keyClicks(level, "7");
    EXPECT_TRUE(Writes().empty());
    QTest::keyClick(level, Qt::Key_Return);
    writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>{0x73});
}

// A screen reader reading a grid cell hears the register's name and fields, as the pointer's
// tooltip shows them, beside the value; a register the map does not name has no description.
TEST_F(RegFieldsTest, AGridCellDescribesItsRegisterToAScreenReader) {
    Build();
    RegPageWnd* ctrl = Select(kScanCtrl);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(ctrl->grid());
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->tableInterface(), nullptr);
    QAccessibleInterface* cell = grid->tableInterface()->cellAt(2, 1);  // 0x0A0
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "01");
    const QString description = cell->text(QAccessible::Description);
    EXPECT_EQ(description, HoverText(ctrl, 0x20));
    EXPECT_TRUE(description.contains("SCAN_CTRL")) << description.toStdString();
    EXPECT_TRUE(description.contains("SCAN_EN")) << description.toStdString();
    QAccessibleInterface* unnamed = grid->tableInterface()->cellAt(4, 5);  // 0x0C4
    ASSERT_NE(unnamed, nullptr);
    EXPECT_TRUE(unnamed->text(QAccessible::Description).isEmpty());
}
