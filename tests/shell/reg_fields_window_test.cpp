// The fields panel of a chip window's "Reg/Mem" page with the chip's register map beside
// PVTool.ini: a field edited there is one register write, logged, journalled and marked on the
// running scan, as a typed cell is.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "files/ini_file.h"
#include "regedit/reg_fields_panel.h"
#include "regedit/reg_grid.h"
#include "regedit/reg_mem_page.h"
#include "regedit/reg_page_wnd.h"
#include "regedit/registers_page.h"
#include "regedit/write_journal.h"
#include "scan/scan_chart.h"
#include "scan/scan_page.h"
#include "shell/log_page.h"
#include "shell/owner_window.h"
#include "tests/regedit/reg_bench.h"
#include "tests/shell/shell_fixture.h"
#include "ui/tab_page_host.h"

namespace {

class RegFieldsWindowTest : public ChipWindowFixture {
protected:
    void SetUp() override {
        ChipWindowFixture::SetUp();
        WriteIni("[Common]\ni2c_adr0=0x2C\n");
        // The chip's map as a user's own file beside PVTool.ini.
        std::filesystem::copy_file(std::filesystem::path(PVTOOL_MAPS_DIR) / "PV9142.svd",
                                   dir_ / "PV9142.svd");
        UseIni();
    }

    static void Press(QTabBar* bar, int index) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    // A click on the cell of the register, as a user reads it.
    static void ClickRegister(RegPageWnd* page, int address) {
        RegGrid* grid = page->grid();
        const int p = address - page->desc().start;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(p / 16, p % 16 + 1)).center());
        Drain();
    }
};

// Reading registers by clicking through the grids, each click naming a register in the fields
// panel, writes none of them.
TEST_F(RegFieldsWindowTest, ClickingThroughTheRegistersWritesNothing) {
    auto* window = new MainWindow(ini_, 0, owner_, Collect());
    ASSERT_TRUE(window->HasWindow());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Press(window->tabHost()->tabBar(), 1);
    RegMemPage* regMem = window->regMemPage();
    Press(regMem->pageTabs()->tabBar(), 1);
    const int logged = window->logPage()->Lines().size();
    pvsim_clear_records();

    RegPageWnd* scanCtrl = regMem->currentRegPage();
    ClickRegister(scanCtrl, 0x0FD);
    ClickRegister(scanCtrl, 0x0FE);  // the selected row: its editor opens
    ASSERT_TRUE(scanCtrl->grid()->isEditing());
    ClickRegister(scanCtrl, 0x0A0);
    EXPECT_EQ(regMem->fieldsPanel()->shownRegister()->address, 0x0A0u);
    Press(regMem->pageTabs()->tabBar(), 2);
    ClickRegister(regMem->currentRegPage(), 0x1B6);
    regMem->OnRefreshTimer();

    EXPECT_TRUE(regtest::WrittenRegisters().empty());
    EXPECT_EQ(window->logPage()->Lines().size(), logged);
    EXPECT_TRUE(regMem->journal().empty());
    EXPECT_EQ(messages_, std::vector<std::string>{});
}

TEST_F(RegFieldsWindowTest, UntickingScanEnableWritesBit0OfScanCtrlOnceLikeATypedCell) {
    auto* window = new MainWindow(ini_, 0, owner_, Collect());
    ASSERT_TRUE(window->HasWindow());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ScanPage* scan = window->scanPage();
    scan->startButton()->click();
    scan->OnScanTick();
    scan->OnScanTick();

    // "Reg/Mem", "Scan_CTRL", the cell of 0x0A0, as a user clicks them.
    Press(window->tabHost()->tabBar(), 1);
    RegMemPage* regMem = window->regMemPage();
    Press(regMem->pageTabs()->tabBar(), 1);
    RegPageWnd* page = regMem->currentRegPage();
    ASSERT_EQ(page->desc().start, 0x080);
    // Low-power and scan enable both on, so the write shows that only bit 0 moves.
    regtest::SetChipRegister(0xA0, 0x09);
    regMem->OnRefreshTimer();
    RegGrid* grid = page->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(2, 1)).center());

    RegFieldsPanel* panel = regMem->fieldsPanel();
    ASSERT_TRUE(panel->isVisible());
    ASSERT_NE(panel->shownRegister(), nullptr);
    EXPECT_EQ(panel->shownRegister()->address, 0x0A0u);
    EXPECT_EQ(panel->findChild<QLabel*>()->text(), "0A0 SCAN_CTRL:");
    auto* scanEnable = qobject_cast<QCheckBox*>(panel->fieldEditor("SCAN_EN"));
    auto* lowPower = qobject_cast<QCheckBox*>(panel->fieldEditor("LP_EN"));
    ASSERT_NE(scanEnable, nullptr);
    ASSERT_NE(lowPower, nullptr);
    EXPECT_TRUE(scanEnable->isChecked());
    EXPECT_TRUE(lowPower->isChecked());
    EXPECT_TRUE(scanEnable->isEnabled());

    pvsim_clear_records();
    const size_t journalBefore = regMem->journal().entries().size();
    QTest::mouseClick(scanEnable, Qt::LeftButton, {}, QPoint(4, scanEnable->height() / 2));
    Drain();

    // On the wire: one write, of 0x08 to 0x0A0, then its read-back.
    std::vector<regtest::BusAccess> writes;
    for (const regtest::BusAccess& a : regtest::BusAccesses()) {
        if (a.kind == 'w') {
            writes.push_back(a);
        }
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, 0xA0);
    EXPECT_EQ(writes[0].bytes, std::vector<uint8_t>{0x08});
    EXPECT_EQ(regtest::ChipRegister(0xA0), 0x08);
    // Logged and marked on the running scan's chart, as a typed cell is.
    QStringList texts;
    for (const QString& line : window->logPage()->Lines()) {
        texts.push_back(line.section('\t', 1));
    }
    EXPECT_EQ(texts.mid(texts.size() - 2),
              (QStringList{"0xA0 <-- 0x08 by user", "Marker at sample 2: Register write (edit)"}));
    ASSERT_EQ(scan->chart()->markers().all().size(), 2u);
    EXPECT_EQ(scan->chart()->markers().all()[1].kind, MARKER_REGISTER_WRITE);
    // Journalled.
    const std::vector<JournalEntry>& journal = regMem->journal().entries();
    ASSERT_EQ(journal.size(), journalBefore + 1);
    EXPECT_EQ(journal.back().address, 0xA0);
    EXPECT_EQ(journal.back().value, 0x08);
    EXPECT_EQ(journal.back().origin, WriteOrigin::User);
    // The cell shows the value read back, red; the panel the fields in it.
    EXPECT_EQ(grid->GetCellText(2, 1), "08");
    EXPECT_EQ(grid->cellTextColour(2, 0), RegGrid::kChangedColour);
    EXPECT_FALSE(scanEnable->isChecked());
    EXPECT_TRUE(lowPower->isChecked());
    EXPECT_EQ(messages_, std::vector<std::string>{});
    scan->startButton()->click();
}

// The chip changed since the page's last refresh (another tool, the chip itself): the field
// edit writes the chip's own neighbours, read directly before the write, not the page's.
TEST_F(RegFieldsWindowTest, AFieldEditReadsItsRegisterFromTheChipDirectlyBeforeTheWrite) {
    auto* window = new MainWindow(ini_, 0, owner_, Collect());
    ASSERT_TRUE(window->HasWindow());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    Press(window->tabHost()->tabBar(), 1);
    RegMemPage* regMem = window->regMemPage();
    Press(regMem->pageTabs()->tabBar(), 1);
    RegPageWnd* page = regMem->currentRegPage();
    regtest::SetChipRegister(0xA0, 0x09);
    regMem->OnRefreshTimer();
    ClickRegister(page, 0x0A0);
    auto* scanEnable = qobject_cast<QCheckBox*>(regMem->fieldsPanel()->fieldEditor("SCAN_EN"));
    ASSERT_NE(scanEnable, nullptr);
    ASSERT_TRUE(scanEnable->isChecked());
    ASSERT_EQ(page->grid()->GetCellText(2, 1), "09");

    regtest::SetChipRegister(0xA0, 0x01);  // low power off, behind the page's back
    pvsim_clear_records();
    QTest::mouseClick(scanEnable, Qt::LeftButton, {}, QPoint(4, scanEnable->height() / 2));
    Drain();

    const std::vector<regtest::BusAccess> accesses = regtest::BusAccesses();
    size_t write = accesses.size();
    for (size_t i = 0; i < accesses.size(); ++i) {
        if (accesses[i].kind == 'w') {
            ASSERT_EQ(write, accesses.size()) << "one write";
            write = i;
        }
    }
    ASSERT_LT(write, accesses.size());
    ASSERT_GE(write, 1u);
    EXPECT_EQ(accesses[write - 1].kind, 'r');
    EXPECT_EQ(accesses[write - 1].reg, 0xA0);
    EXPECT_EQ(accesses[write].reg, 0xA0);
    EXPECT_EQ(accesses[write].bytes, std::vector<uint8_t>{0x00}) << "0x01 with bit 0 cleared";
    EXPECT_EQ(regtest::ChipRegister(0xA0), 0x00);
    EXPECT_EQ(page->grid()->GetCellText(2, 1), "00");
    EXPECT_FALSE(scanEnable->isChecked());
}

}  // namespace

namespace {

// The "Registers" page stands after "SNR" for a chip with a map; a word written there is the
// pair the Reg/Mem page shows, journalled and marked on the scan as a cell's write is.
TEST_F(RegFieldsWindowTest, TheRegistersPageFollowsSnrAndItsWritesAreTheReg_MemPagesBytes) {
    auto* window = new MainWindow(ini_, 0, owner_, Collect());
    ASSERT_TRUE(window->HasWindow());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTabBar* tabs = window->tabHost()->tabBar();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(2), "SNR");
    EXPECT_EQ(tabs->tabText(3), "Registers");
    RegistersPage* regs = window->registersPage();
    ASSERT_NE(regs, nullptr);
    Press(tabs, 3);
    regs->SetFilter("DELTA3");
    regs->tree()->setCurrentItem(regs->registerItem("DELTA3"), RegistersPage::ValueColumn);
    auto* number = qobject_cast<QSpinBox*>(regs->rowEditor());
    ASSERT_NE(number, nullptr);
    number->setValue(300);  // not typed in: written at once
    Drain();
    EXPECT_EQ(regtest::ChipRegister(0x5A), 0x2C);
    EXPECT_EQ(regtest::ChipRegister(0x5B), 0x01);
    EXPECT_EQ(window->regMemPage()->journal().entries().size(), 2u);

    Press(tabs, 1);
    RegPageWnd* result = window->regMemPage()->currentRegPage();
    window->regMemPage()->OnRefreshTimer();
    EXPECT_EQ(result->grid()->GetCellText(0x5A / 16, 0x5A % 16 + 1), "2C");
    EXPECT_EQ(result->grid()->GetCellText(0x5B / 16, 0x5B % 16 + 1), "01");
}

TEST_F(RegFieldsWindowTest, AChipWithoutAMapHasNoRegistersPage) {
    std::ofstream(dir_ / "PV9142.svd") << "<device>\n</peripherals>\n</device>\n";  // refused
    auto* window = new MainWindow(ini_, 0, owner_, Collect());
    ASSERT_TRUE(window->HasWindow());
    EXPECT_EQ(window->registersPage(), nullptr);
    EXPECT_EQ(window->tabHost()->tabBar()->count(), 3);
}

}  // namespace
