// The "Registers" page against the simulated bench: the tree of the shipped map, words whole,
// the filter, the refresh of what is on screen in one exchange per run, edits in place that
// read first and write once.

#include <gtest/gtest.h>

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
    EXPECT_FALSE(page_->registerItem("CHIP_ID_L")->font(RegistersPage::ValueColumn).bold());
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
    // Read, write, read back: three exchanges, one write of the register.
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
    page_->SetFilter("DELTA3");
    QTreeWidget* tree = page_->tree();
    QTreeWidgetItem* item = page_->registerItem("DELTA3");
    tree->setCurrentItem(item, RegistersPage::ValueColumn);
    tree->editItem(item, RegistersPage::ValueColumn);
    auto* number = tree->viewport()->findChild<QSpinBox*>();
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->accessibleName(), "DELTA3");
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
    EXPECT_EQ(Value("DELTA3"), "0x012C (300)");
}

}  // namespace
