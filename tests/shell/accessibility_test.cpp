// What a screen reader finds in a chip window: a window (not a plain client area) and a name
// for every control the user can work, on each of its pages.

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "files/ini_file.h"
#include "regedit/reg_mem_page.h"
#include "scan/scan_chart.h"
#include "scan/scan_page.h"
#include "shell/log_page.h"
#include "shell/owner_window.h"
#include "tests/shell/shell_fixture.h"
#include "ui/dialog_units.h"

namespace {

class AccessibilityTest : public ChipWindowFixture {
protected:
    void SetUp() override {
        ChipWindowFixture::SetUp();
        WriteIni("[Common]\ni2c_adr0=0x2C\n");
        UseIni();
    }
};

bool IsInput(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::List:
        case QAccessible::Table:
        case QAccessible::ScrollBar:
        case QAccessible::Chart:
            return true;
        default:
            return false;
    }
}

// What a reader says a control is: the label it is tied to, else its name. On Linux a
// drop-down box's name is its current entry, so only a label names it.
QString SpokenName(QAccessibleInterface* iface) {
    for (const auto& [label, relation] : iface->relations(QAccessible::Label)) {
        if (!label->text(QAccessible::Name).isEmpty()) {
            return label->text(QAccessible::Name);
        }
    }
    const QString name = iface->text(QAccessible::Name);
    if (iface->role() == QAccessible::ComboBox && name == iface->text(QAccessible::Value)) {
        return QString();
    }
    return name;
}

bool InComboBox(const QObject* object) {
    for (const QObject* up = object->parent(); up != nullptr; up = up->parent()) {
        if (qobject_cast<const QComboBox*>(up) != nullptr) {
            return true;
        }
    }
    return false;
}

// The controls under iface without a spoken name, by class and place in the tree. Items of
// lists, grids and tab bars (no object of their own) speak their own text; a drop-down box's
// pop-up list is Qt's own.
void CollectUnnamed(QAccessibleInterface* iface, const std::string& path,
                    std::vector<std::string>* unnamed, int* inputs) {
    QObject* object = iface->object();
    if (object == nullptr || (iface->role() == QAccessible::List && InComboBox(object))) {
        return;
    }
    const std::string here = path + "/" + object->metaObject()->className();
    if (IsInput(iface->role())) {
        ++*inputs;
        if (SpokenName(iface).isEmpty()) {
            unnamed->push_back(here);
        }
    }
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface* child = iface->child(i)) {
            CollectUnnamed(child, here, unnamed, inputs);
        }
    }
}

TEST_F(AccessibilityTest, TheWindowIsAWindowAndTheChartAChart) {
    MainWindow* window = Open();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Window);
    EXPECT_EQ(iface->text(QAccessible::Name), QString("ORV PVTool"));
    // A sunken QFrame would be a border, which AT-SPI calls a frame, as it does a window.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window->scanPage()->chart())->role(),
              QAccessible::Chart);
}

TEST_F(AccessibilityTest, EveryControlOfEveryPageHasAName) {
    MainWindow* window = Open();
    const std::vector<std::pair<const char*, QWidget*>> pages = {
        {"Msg", window->logPage()},
        {"Reg/Mem", window->regMemPage()},
        {"SNR", window->scanPage()},
        {"window", window},
    };
    for (const auto& [title, page] : pages) {
        std::vector<std::string> unnamed;
        int inputs = 0;
        CollectUnnamed(QAccessible::queryAccessibleInterface(page), "", &unnamed, &inputs);
        EXPECT_GT(inputs, 0) << title;
        EXPECT_TRUE(unnamed.empty()) << title << ": " << ::testing::PrintToString(unnamed);
    }
}

// The drop-down boxes are tied to the labels above them, so a reader says the label with the
// entry; the edit field of "Log period" carries the same name.
TEST_F(AccessibilityTest, TheScanPageBoxesSpeakTheirLabels) {
    ScanPage* scan = Open()->scanPage();
    const std::pair<int, const char*> boxes[] = {
        {ScanPage::kMaxScaleId, "Max scale:"},
        {ScanPage::kLogPeriodId, "Log period"},
    };
    for (const auto& [id, label] : boxes) {
        auto* box = qobject_cast<QComboBox*>(DialogUnits::FindControl(scan, id));
        ASSERT_NE(box, nullptr) << id;
        EXPECT_EQ(SpokenName(QAccessible::queryAccessibleInterface(box)).toStdString(), label)
            << id;
    }
    auto* period = qobject_cast<QComboBox*>(DialogUnits::FindControl(scan, ScanPage::kLogPeriodId));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(period->lineEdit())
                  ->text(QAccessible::Name)
                  .toStdString(),
              "Log period");
}

}  // namespace
