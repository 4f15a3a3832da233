// The "Registers" page against the simulated bench: the tree of the shipped map, words whole,
// the filter, the refresh of what is on screen in one exchange per run, edits in place that
// read first and write once.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <string>

#include "regedit/reg_map_reader.h"
#include "regedit/registers_page.h"
#include "regedit/write_journal.h"
#include "tests/regedit/reg_bench.h"

namespace {

using namespace regtest;

class RegistersPageTest : public RegBench {
protected:
    void Build(int height = 700) {
        RegMapError error;
        auto map = std::make_shared<RegMap>();
        ASSERT_TRUE(
            ReadRegisterMap(std::string(PVTOOL_MAPS_DIR) + "/PV9142.svd", map.get(), &error))
            << error.reason;
        UserWriteRoute route{&chip_, &log_, &journal_, [this] { ++hooks_; }};
        page_ = new RegistersPage(chip_, map, route, Collect());
        page_->resize(900, height);
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_));
    }
    void TearDown() override {
        delete page_;
        RegBench::TearDown();
    }
    QString Value(const char* reg, const char* field = nullptr) const {
        QTreeWidgetItem* item =
            field == nullptr ? page_->registerItem(reg) : page_->fieldItem(reg, field);
        return item == nullptr ? QString("none") : item->text(RegistersPage::ValueColumn);
    }
    // DELTA3 alone shown, current, and its value's editor in the tree opened.
    QSpinBox* EditDelta3InPlace() {
        page_->SetFilter("DELTA3");
        QTreeWidget* tree = page_->tree();
        QTreeWidgetItem* item = page_->registerItem("DELTA3");
        tree->setCurrentItem(item, RegistersPage::ValueColumn);
        tree->editItem(item, RegistersPage::ValueColumn);
        return tree->viewport()->findChild<QSpinBox*>();
    }
    int ShownRegisters() const {
        int shown = 0;
        QTreeWidget* tree = page_->tree();
        for (int p = 0; p < tree->topLevelItemCount(); ++p) {
            for (int r = 0; r < tree->topLevelItem(p)->childCount(); ++r) {
                shown += tree->topLevelItem(p)->child(r)->isHidden() ? 0 : 1;
            }
        }
        return shown;
    }

    WriteJournal journal_;
    int hooks_ = 0;
    RegistersPage* page_ = nullptr;
};

TEST_F(RegistersPageTest, ListsTheMapsRegistersWithFieldsDecodedAndWordsWhole) {
    Build();
    page_->SetFilter("SCAN_CTRL");
    EXPECT_EQ(Value("SCAN_CTRL"), "0x01");
    EXPECT_EQ(Value("SCAN_CTRL", "SCAN_EN"), "ENABLED (1)");
    EXPECT_EQ(Value("SCAN_CTRL", "LP_EN"), "DISABLED (0)");
    EXPECT_EQ(page_->fieldItem("SCAN_CTRL", "SCAN_EN")->checkState(RegistersPage::ValueColumn),
              Qt::Checked);
    page_->SetFilter("DELTA");
    const unsigned delta0 = ChipRegister(0x54) | ChipRegister(0x55) << 8;
    EXPECT_EQ(Value("DELTA0"), QString::asprintf("0x%04X (%u)", delta0, delta0));
    EXPECT_EQ(ShownRegisters(), 21) << "the 21 DELTA words";
}

TEST_F(RegistersPageTest, ARefreshReadsOnlyTheRowsOnScreenInOneExchangePerRun) {
    Build();
    page_->SetFilter("BTN");  // 09D..09F and 0A1..0A3: two runs
    pvsim_clear_records();
    page_->Refresh();
    EXPECT_EQ(Exchanges(), 2);
    ASSERT_EQ(page_->lastRead().size(), 6u);
    // On the wire: those six registers and nothing else (SCAN_CTRL between them not read).
    std::vector<int> read;
    for (const BusAccess& a : BusAccesses()) {
        for (int i = 0; a.kind == 'r' && i < a.count; ++i) {
            read.push_back(a.reg + i);
        }
    }
    EXPECT_EQ(read, (std::vector<int>{0x9D, 0x9E, 0x9F, 0xA1, 0xA2, 0xA3}));
    page_->SetFilter("");
    pvsim_clear_records();
    page_->Refresh();
    // The SCAN_RESULT words fill the screen: one run, one exchange; nothing below is read.
    EXPECT_EQ(Exchanges(), 1);
    EXPECT_LT(page_->lastRead().size(), 63u);
    EXPECT_EQ(page_->lastRead().front()->address, 0u);
    // Hidden, the page reads nothing on its timer.
    page_->hide();
    pvsim_clear_records();
    page_->OnRefreshTimer();
    EXPECT_EQ(Exchanges(), 0);
}

TEST_F(RegistersPageTest, AChangedValueIsRedAndAValueOffItsResetBold) {
    Build();
    page_->SetFilter("DELTA3");
    SetChipRegister(0x5A, 0x77);
    page_->Refresh();
    QTreeWidgetItem* item = page_->registerItem("DELTA3");
    EXPECT_EQ(item->foreground(RegistersPage::ValueColumn).color(), QColor(255, 0, 0));
    EXPECT_TRUE(item->data(RegistersPage::ValueColumn, Qt::AccessibleTextRole)
                    .toString()
                    .endsWith(", changed"));
    page_->Refresh();
    EXPECT_NE(item->foreground(RegistersPage::ValueColumn).color(), QColor(255, 0, 0));
    page_->SetFilter("CHIP_ID_L");
    QTreeWidgetItem* id = page_->registerItem("CHIP_ID_L");
    EXPECT_FALSE(id->font(RegistersPage::ValueColumn).bold()) << "0x42 as at reset";
    SetChipRegister(0xFE, 0x46);  // behind the bus
    page_->Refresh();
    EXPECT_TRUE(id->font(RegistersPage::ValueColumn).bold());
    EXPECT_TRUE(id->data(RegistersPage::ValueColumn, Qt::AccessibleTextRole)
                    .toString()
                    .endsWith(", differs from reset"));
    // Its MODEL field differs too, FAMILY_L does not.
    EXPECT_TRUE(page_->fieldItem("CHIP_ID_L", "MODEL")->font(RegistersPage::ValueColumn).bold());
    EXPECT_FALSE(
        page_->fieldItem("CHIP_ID_L", "FAMILY_L")->font(RegistersPage::ValueColumn).bold());
}

TEST_F(RegistersPageTest, UntickingAFieldReadsTheRegisterThenWritesOnlyItsBitOnce) {
    Build();
    page_->SetFilter("SCAN_CTRL");
    SetChipRegister(0xA0, 0x09);  // low-power on since the last look
    pvsim_clear_records();
    log_.lines.clear();
    page_->fieldItem("SCAN_CTRL", "SCAN_EN")
        ->setCheckState(RegistersPage::ValueColumn, Qt::Unchecked);
    EXPECT_EQ(ChipRegister(0xA0), 0x08) << "bit 0 cleared, bit 3 as the chip held it";
    // On the wire: 0x0A0 read, written once with only bit 0 changed, read back.
    const std::vector<BusAccess> bus = BusAccesses();
    ASSERT_EQ(bus.size(), 3u);
    EXPECT_EQ(bus[0].kind, 'r');
    EXPECT_EQ(bus[0].reg, 0xA0);
    EXPECT_EQ(bus[1].kind, 'w');
    EXPECT_EQ(bus[1].reg, 0xA0);
    EXPECT_EQ(bus[1].bytes, std::vector<uint8_t>{0x08});
    EXPECT_EQ(bus[2].kind, 'r');
    EXPECT_EQ(Exchanges(), 3);
    ASSERT_FALSE(log_.lines.empty());
    EXPECT_EQ(log_.lines[0], "0xA0 <-- 0x08 by user");
    EXPECT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(journal_.entries().size(), 1u);
    EXPECT_EQ(hooks_, 1);
    EXPECT_EQ(Value("SCAN_CTRL", "SCAN_EN"), "DISABLED (0)");
}

TEST_F(RegistersPageTest, AWordSetInPlaceIsWrittenLowByteThenHighByte) {
    Build();
    QSpinBox* number = EditDelta3InPlace();
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->accessibleName(), "DELTA3");
    QTreeWidget* tree = page_->tree();
    number->setValue(300);
    pvsim_clear_records();
    log_.lines.clear();
    // Committed as the view commits an editor (Enter, or the focus leaving it).
    tree->itemDelegateForColumn(RegistersPage::ValueColumn)
        ->setModelData(number, tree->model(), tree->currentIndex());
    EXPECT_EQ(ChipRegister(0x5A), 0x2C);
    EXPECT_EQ(ChipRegister(0x5B), 0x01);
    EXPECT_EQ(log_.lines,
              (std::vector<std::string>{"0x5A <-- 0x2C by user", "0x5B <-- 0x01 by user"}));
    EXPECT_EQ(Exchanges(), 2) << "both bytes in one write, then one read back";
    const std::vector<BusAccess> bus = BusAccesses();
    ASSERT_FALSE(bus.empty());
    EXPECT_EQ(bus[0].kind, 'w');
    EXPECT_EQ(bus[0].reg, 0x5A);
    EXPECT_EQ(bus[0].bytes, (std::vector<uint8_t>{0x2C, 0x01})) << "low byte, then high byte";
    EXPECT_EQ(Value("DELTA3"), "0x012C (300)");
}

}  // namespace

namespace {

// Without the pointer: Space ticks a box in the tree, F2 opens a value's editor and Enter writes
// it; the current row's editor under the tree is what an assistive tool sets.
TEST_F(RegistersPageTest, TheKeyboardAndTheAccessibilityInterfaceEditAsThePointerDoes) {
    Build();
    page_->SetFilter("SCAN_CTRL");
    QTreeWidget* tree = page_->tree();
    tree->setFocus();
    tree->setCurrentItem(page_->fieldItem("SCAN_CTRL", "SCAN_EN"), RegistersPage::ValueColumn);
    QTest::keyClick(tree->viewport(), Qt::Key_Space);
    EXPECT_EQ(ChipRegister(0xA0), 0x00) << "Space unticks SCAN_EN";

    // The same box under the tree, toggled through the accessibility interface.
    QWidget* editor = page_->rowEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->accessibleName(), "SCAN_EN");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(editor);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->actionInterface(), nullptr);
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(ChipRegister(0xA0), 0x01) << "ticked again";
    EXPECT_EQ(tree->currentItem()->checkState(RegistersPage::ValueColumn), Qt::Checked);

    // A word: F2, the number typed, Enter.
    page_->SetFilter("DELTA3");
    tree->setCurrentItem(page_->registerItem("DELTA3"), RegistersPage::ValueColumn);
    QTest::keyClick(tree->viewport(), Qt::Key_F2);
    auto* number = tree->viewport()->findChild<QSpinBox*>();
    ASSERT_NE(number, nullptr);
    number->selectAll();
    QTest::keyClicks(number, "300");
    QTest::keyClick(number, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view commits an editor's Enter queued
    EXPECT_EQ(ChipRegister(0x5A), 0x2C);
    EXPECT_EQ(ChipRegister(0x5B), 0x01);

    // And set through the value interface of the editor under the tree.
    auto* below = qobject_cast<QSpinBox*>(page_->rowEditor());
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->value(), 300);
    QAccessibleInterface* value = QAccessible::queryAccessibleInterface(below);
    ASSERT_NE(value->valueInterface(), nullptr);
    value->valueInterface()->setCurrentValue(0x155);
    EXPECT_EQ(ChipRegister(0x5A), 0x55);
    EXPECT_EQ(ChipRegister(0x5B), 0x01);
    EXPECT_EQ(page_->registerItem("DELTA3")->text(RegistersPage::ValueColumn), "0x0155 (341)");
}

// A row reached by the arrow keys, or clicked on its name, has its first column current: the
// keys act on its value all the same.
TEST_F(RegistersPageTest, SpaceAndF2ActOnTheValueOfARowCurrentInAnotherColumn) {
    Build();
    page_->SetFilter("SCAN_CTRL");
    QTreeWidget* tree = page_->tree();
    tree->setFocus();
    tree->setCurrentItem(page_->fieldItem("SCAN_CTRL", "SCAN_EN"), 0);
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(ChipRegister(0xA0), 0x00) << "Space on the name unticks SCAN_EN";

    page_->SetFilter("DELTA3");
    tree->setCurrentItem(page_->registerItem("DELTA3"), 0);
    QTest::keyClick(tree, Qt::Key_F2);
    EXPECT_NE(tree->viewport()->findChild<QSpinBox*>(), nullptr) << "F2 opens the value's editor";
}

// The editor under the tree never edits a row the filter hid; a row still shown keeps it.
TEST_F(RegistersPageTest, TheFilterHidingTheCurrentRowTakesItsEditorAway) {
    Build();
    page_->SetFilter("SCAN_CTRL");
    QTreeWidget* tree = page_->tree();
    tree->setCurrentItem(page_->fieldItem("SCAN_CTRL", "SCAN_EN"), RegistersPage::ValueColumn);
    ASSERT_NE(page_->rowEditor(), nullptr);
    page_->SetFilter("SCAN_");
    EXPECT_NE(page_->rowEditor(), nullptr) << "SCAN_EN still shown";
    page_->SetFilter("DELTA3");
    EXPECT_EQ(page_->rowEditor(), nullptr);
    EXPECT_EQ(tree->currentItem(), nullptr);
}

TEST_F(RegistersPageTest, SaveRegistersWritesWhatTheFilterKeepsAsCsv) {
    Build();
    page_->SetFilter("LP_EN");
    const std::string path = Path("regs.csv");
    page_->SetFileChooser([&](QWidget*, const FileRequest& request) {
        EXPECT_EQ(request.mode, FileRequest::Save);
        EXPECT_EQ(request.defaultSuffix, "csv");
        return QString::fromStdString(path);
    });
    log_.lines.clear();
    page_->SaveRegisters();
    EXPECT_EQ(ReadFile(path),
              "name,address,value,reset,fields\n"
              "SCAN_CTRL,0x0A0,0x01,,\"SCAN_EN = ENABLED (1), LP_EN = DISABLED "
              "(0)\"\n");
    EXPECT_EQ(log_.lines, std::vector<std::string>{"Registers saved to " + path});
    // A folder in its place: refused with the writer's text, nothing logged as saved.
    std::filesystem::create_directories(Path("folder.csv"));
    page_->SetFileChooser(
        [&](QWidget*, const FileRequest&) { return QString::fromStdString(Path("folder.csv")); });
    messages_.clear();
    page_->SaveRegisters();
    EXPECT_EQ(messages_.size(), 1u);
}

}  // namespace

namespace {

TEST_F(RegistersPageTest, NoRefreshWhileAValueIsBeingTyped) {
    Build();
    QSpinBox* number = EditDelta3InPlace();
    ASSERT_NE(number, nullptr);
    QTreeWidgetItem* item = page_->registerItem("DELTA3");
    number->setValue(5);
    const QString shown = item->text(RegistersPage::ValueColumn);
    SetChipRegister(0x5A, 0x01);
    pvsim_clear_records();
    page_->OnRefreshTimer();
    EXPECT_EQ(Exchanges(), 0);
    EXPECT_EQ(item->text(RegistersPage::ValueColumn), shown);
    EXPECT_EQ(number->value(), 5);
}

}  // namespace
