#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "regedit/message_callback.h"
#include "regedit/reg_map.h"
#include "regedit/user_write.h"
#include "ui/file_request.h"

class ChipDevice;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The "Registers" page of a chip window whose chip has a register map: the map's peripherals,
// registers and fields as a tree (Name, Address, Value, Reset, Access, Description), read from
// the chip once a second while the page is on display. Only the registers whose rows are on
// screen are read, one exchange per run of adjacent registers. A value changed since its last
// read is red, one that differs from its reset value bold. A filter keeps the rows whose name or
// description holds its text (with their peripheral and register, or their fields). Fields and
// registers without fields are edited in place: a check box, a list of the enumerated values,
// a number; each edit reads the register first and writes it once through the user's write
// path (log line, pair rule, journal, the window's hook, read-back). The current row's editor
// stands under the tree as well, a widget of its own that Tab reaches and assistive tools
// drive (a cell of the tree offers them no way to set it). "Save registers..." saves what the
// filter keeps as CSV.
class RegistersPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 1000;
    enum Column {
        NameColumn,
        AddressColumn,
        ValueColumn,
        ResetColumn,
        AccessColumn,
        DescriptionColumn
    };

    // The chip, the map and the write route are the chip window's.
    RegistersPage(ChipDevice& chip, std::shared_ptr<const RegMap> map, UserWriteRoute route,
                  MessageCallback messages, QWidget* parent = nullptr,
                  FileChooser chooser = ChooseFileWithDialog);
    ~RegistersPage() override;

    QTreeWidget* tree() const { return tree_; }
    QLineEdit* filterBox() const { return filter_; }
    QPushButton* saveButton() const { return save_; }
    const QTimer& refreshTimer() const { return timer_; }
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // The timer's work: refreshes the registers on screen while the page is visible.
    void OnRefreshTimer();
    // Reads the registers whose rows are on screen and shows them.
    void Refresh();
    // Keeps the rows whose name or description holds text (letter case ignored).
    void SetFilter(const QString& text);
    // "Save registers...": the registers the filter keeps, read afresh, as CSV.
    void SaveRegisters();

    // The row of a register or a field by name; nullptr when the map has none.
    QTreeWidgetItem* registerItem(const QString& name) const;
    QTreeWidgetItem* fieldItem(const QString& reg, const QString& field) const;
    // The current row's editor under the tree (QCheckBox, QComboBox or QSpinBox); nullptr for
    // a row that cannot be edited.
    QWidget* rowEditor() const { return rowEditor_; }
    // The registers the last refresh read, in address order.
    const std::vector<const RegDef*>& lastRead() const { return lastRead_; }

    // An edit of a row of the Value column: a field set to value, or a register without
    // fields written whole.
    void WriteRow(const QModelIndex& index, uint32_t value);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Known {
        uint32_t value = 0;
        uint32_t previous = 0;  // the value before, as last read or written
        bool changed = false;   // value differs from previous
    };

    void BuildTree();
    QTreeWidgetItem* PeripheralRowOf(const RegDef& reg);
    QTreeWidgetItem* AddRegisterRow(QTreeWidgetItem* peripheral, const RegDef& reg);
    void AddFieldRow(QTreeWidgetItem* row, const RegDef& reg, const RegField& field);
    std::vector<const RegDef*> RegistersOnScreen() const;
    void ShowRegister(const RegDef& reg);
    void ShowValue(QTreeWidgetItem* item, const QString& text, bool changed, bool offReset);
    void OnItemChanged(QTreeWidgetItem* item, int column);
    // The editor under the tree for the current row; its value follows the row's.
    void BuildRowEditor();
    QWidget* CreateRowEditor(const RegDef& reg, const RegField* field,
                             const QPersistentModelIndex& at);
    void ShowRowEditorValue();

    ChipDevice& chip_;
    std::shared_ptr<const RegMap> map_;
    UserWriteRoute route_;
    MessageCallback messages_;
    FileChooser chooser_;
    QLineEdit* filter_;
    QPushButton* save_;
    QTreeWidget* tree_;
    QLabel* rowLabel_;
    QWidget* rowEditor_ = nullptr;
    QHBoxLayout* rowLayout_;
    QTimer timer_;
    std::map<const RegDef*, QTreeWidgetItem*> items_;
    std::map<const RegDef*, Known> known_;
    std::vector<const RegDef*> lastRead_;
    bool updating_ = false;
    QPointer<QWidget> editor_;  // an in-place editor open: no refresh overwrites it

    friend class RegisterValueDelegate;
};

// The in-place editors of the page's Value column: a list for an enumerated field, a number
// otherwise; a one-bit field is its row's check box and needs none.
class RegisterValueDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit RegisterValueDelegate(RegistersPage* page);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    RegistersPage* page_;
};
