/*
 * Shows a register map as a tree of peripherals, registers and fields, with values read from the
 * chip, edited in place or under the tree, filtered, and saved as CSV. Refresh reads the registers
 * in view into known_, and ShowRegister paints rows from known_. Edits from check boxes, cell
 * editors and the row editor all end in WriteRow, which stores what the chip gave back and
 * repaints. Two states keep these paths apart: updating_ marks item changes made by the page
 * itself, and editor_ holds off refreshes while a cell is being edited.
 */
#include "regedit/registers_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "chip/chip_device.h"
#include "files/replace_file.h"
#include "regedit/reg_field_bits.h"
#include "regedit/reg_listing.h"
#include "ui/log_route.h"

namespace {

// What a row stands for, on its first column.
enum RowRole { KindRole = Qt::UserRole, RegisterRole, FieldRole };
enum RowKind { PeripheralRow, RegisterRow, FieldRow };

const QColor kChangedText(255, 0, 0);  // as the Reg/Mem page marks a changed byte

// The pointer is kept as a number on the first column, so an index in any column of the row will
// do. A peripheral row has none stored and gives null, as does an invalid index. The pointer
// refers to the map's own register, which must stay where it was when the tree was built.
const RegDef* RegisterOf(const QModelIndex& index) {
    return reinterpret_cast<const RegDef*>(
        index.siblingAtColumn(0).data(RegisterRole).value<quintptr>());
}

// Null for a register row; callers take that to mean the whole register is shown or written.
const RegField* FieldOf(const QModelIndex& index) {
    return reinterpret_cast<const RegField*>(
        index.siblingAtColumn(0).data(FieldRole).value<quintptr>());
}

QString Hex(const RegDef& reg, uint32_t value) {
    return QString::fromStdString("0x" + RegisterValueText(reg, value));
}

// A value the user may set: the register's and the field's access allow it.
bool Editable(const RegDef& reg, const RegField* field) {
    // Both levels count: a writable field inside a register that is not writable stays read-only.
    return IsWritable(reg.access) && (field == nullptr || IsWritable(field->access));
}

// Enumerated values a list offers: those that name one value each.
std::vector<const RegEnumValue*> Choices(const RegField& field) {
    std::vector<const RegEnumValue*> choices;
    for (const RegEnumValue& e : field.values) {
        if (!e.isDefault) {
            choices.push_back(&e);
        }
    }
    return choices;
}

}  // namespace

RegistersPage::RegistersPage(ChipDevice& chip, std::shared_ptr<const RegMap> map,
                             UserWriteRoute route, MessageCallback messages, QWidget* parent,
                             FileChooser chooser)
    : QWidget(parent),
      chip_(chip),
      map_(std::move(map)),
      route_(std::move(route)),
      messages_(std::move(messages)),
      chooser_(std::move(chooser)),
      filter_(new QLineEdit(this)),
      save_(new QPushButton(QStringLiteral("Save registers..."), this)),
      tree_(new QTreeWidget(this)),
      rowLabel_(new QLabel(this)),
      rowLayout_(new QHBoxLayout) {
    auto* label = new QLabel(QStringLiteral("&Filter:"), this);
    label->setBuddy(filter_);
    filter_->setAccessibleName(QStringLiteral("Filter"));
    filter_->setPlaceholderText(QStringLiteral("name or description"));
    filter_->setClearButtonEnabled(true);
    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(filter_, 1);
    top->addWidget(save_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tree_, 1);
    rowLayout_->addWidget(rowLabel_);
    rowLayout_->addStretch(1);
    layout->addLayout(rowLayout_);

    tree_->setAccessibleName(QStringLiteral("Registers"));
    tree_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Address"),
                            QStringLiteral("Value"), QStringLiteral("Reset"),
                            QStringLiteral("Access"), QStringLiteral("Description")});
    tree_->setUniformRowHeights(true);
    tree_->setAlternatingRowColors(true);
    tree_->setAllColumnsShowFocus(true);
    tree_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::SelectedClicked);
    tree_->setItemDelegateForColumn(ValueColumn, new RegisterValueDelegate(this));
    tree_->installEventFilter(this);
    // Built before the signals are connected, so filling and expanding the tree neither starts
    // chip reads through itemExpanded nor reaches OnItemChanged.
    BuildTree();

    connect(filter_, &QLineEdit::textChanged, this, &RegistersPage::SetFilter);
    connect(save_, &QPushButton::clicked, this, &RegistersPage::SaveRegisters);
    connect(tree_, &QTreeWidget::itemChanged, this, &RegistersPage::OnItemChanged);
    connect(tree_, &QTreeWidget::currentItemChanged, this, &RegistersPage::BuildRowEditor);
    // Rows unfolded into view are read at once; rows scrolled to wait for the next tick.
    connect(tree_, &QTreeWidget::itemExpanded, this, &RegistersPage::Refresh);
    connect(&timer_, &QTimer::timeout, this, &RegistersPage::OnRefreshTimer);
    timer_.start(kRefreshMs);
}

RegistersPage::~RegistersPage() {
    // The tree and an open editor go while the page is whole; the editor writes nothing.
    editor_ = nullptr;
    // Left to the base class, the tree would be deleted after known_, items_ and the page's other
    // members are gone, while its signals are tied to methods that use them.
    delete tree_;
}

bool RegistersPage::eventFilter(QObject* watched, QEvent* event) {
    // Rows are selected whole, so the arrow keys or a click on a name leave another column
    // current; the keys that edit act on the row's value wherever its focus stands.
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = tree_->currentIndex();
        if ((key == Qt::Key_Space || key == Qt::Key_Select || key == Qt::Key_F2) &&
            current.isValid() && current.column() != ValueColumn) {
            // Only the current column moves; NoUpdate leaves the selection as it is. The event is
            // then passed on below, so the tree itself handles the same key, now on the value
            // cell: Space toggles a check box there and F2 opens an editor.
            tree_->selectionModel()->setCurrentIndex(current.siblingAtColumn(ValueColumn),
                                                     QItemSelectionModel::NoUpdate);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RegistersPage::BuildTree() {
    const QScopedValueRollback<bool> quiet(updating_, true);
    for (const RegDef& reg : map_->registers()) {
        QTreeWidgetItem* row = AddRegisterRow(PeripheralRowOf(reg), reg);
        // Field rows are added in the order of reg.fields and nothing else is put under a
        // register. ShowRegister relies on this: it pairs child i with reg.fields[i].
        for (const RegField& field : reg.fields) {
            AddFieldRow(row, reg, field);
        }
    }
    tree_->expandAll();
    for (int c = NameColumn; c < DescriptionColumn; ++c) {
        tree_->resizeColumnToContents(c);
    }
    // Room for a value that is longer than the ones read so far.
    tree_->setColumnWidth(
        ValueColumn,
        std::max(tree_->columnWidth(ValueColumn),
                 fontMetrics().horizontalAdvance(QStringLiteral("XXXXXXXXXXXXXXXXXXXXX"))));
}

// Finds the top-level row by its text and creates it on first use. Registers of one peripheral
// thus share a row even when they are apart in the map, and the peripherals stand in the order of
// their first register.
QTreeWidgetItem* RegistersPage::PeripheralRowOf(const RegDef& reg) {
    const QString name = QString::fromStdString(reg.peripheral);
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        if (tree_->topLevelItem(i)->text(NameColumn) == name) {
            return tree_->topLevelItem(i);
        }
    }
    auto* peripheral = new QTreeWidgetItem(tree_, {name});
    peripheral->setData(NameColumn, KindRole, PeripheralRow);
    peripheral->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return peripheral;
}

QTreeWidgetItem* RegistersPage::AddRegisterRow(QTreeWidgetItem* peripheral, const RegDef& reg) {
    auto* row = new QTreeWidgetItem(peripheral);
    row->setText(NameColumn, QString::fromStdString(reg.name));
    row->setText(AddressColumn, QString::asprintf("0x%03X", reg.address));
    row->setText(ResetColumn, reg.resetValue ? Hex(reg, *reg.resetValue) : QString());
    row->setText(AccessColumn, QString::fromLatin1(RegAccessText(reg.access)));
    row->setText(DescriptionColumn, QString::fromStdString(reg.description));
    row->setData(NameColumn, KindRole, RegisterRow);
    row->setData(NameColumn, RegisterRole, QVariant::fromValue(quintptr(&reg)));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A register with fields is not edited as a number; its bits are changed through the field
    // rows. WriteRow itself does not check this, so the flags here and the test in BuildRowEditor
    // keep the rule.
    if (reg.fields.empty() && Editable(reg, nullptr)) {
        flags |= Qt::ItemIsEditable;  // a number, written whole
    }
    row->setFlags(flags);
    // Keyed by the register's address in memory, not its name. Later lookups must use a reference
    // to the map's own RegDef, as an equal copy would not be found and at() would throw.
    items_[&reg] = row;
    return row;
}

void RegistersPage::AddFieldRow(QTreeWidgetItem* row, const RegDef& reg, const RegField& field) {
    auto* f = new QTreeWidgetItem(row);
    f->setText(NameColumn, QString::fromStdString(field.name));
    f->setText(AddressColumn, QString::fromStdString(FieldBitsText(field)));
    if (reg.resetValue) {
        f->setText(ResetColumn, QString::fromStdString(
                                    FieldShownText(field, ExtractField(*reg.resetValue, field))));
    }
    f->setText(AccessColumn, QString::fromLatin1(RegAccessText(field.access)));
    f->setText(DescriptionColumn, QString::fromStdString(field.description));
    f->setData(NameColumn, KindRole, FieldRow);
    f->setData(NameColumn, RegisterRole, QVariant::fromValue(quintptr(&reg)));
    f->setData(NameColumn, FieldRole, QVariant::fromValue(quintptr(&field)));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Editable(reg, &field)) {
        // A writable field of one bit is toggled in place and never gets a cell editor; a wider
        // one gets the delegate's list or number box.
        flags |= field.bitWidth == 1 ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    }
    f->setFlags(flags);
    // Setting a check state is what makes the cell draw a box, so a read-only bit shows its value
    // as text only. ShowRegister tests the same flag before it updates the state.
    if (flags & Qt::ItemIsUserCheckable) {
        f->setCheckState(ValueColumn, Qt::Unchecked);
    }
}

// Names are compared in full and case counts. If two peripherals have a register of the same name,
// the one met first in items_ is returned.
QTreeWidgetItem* RegistersPage::registerItem(const QString& name) const {
    for (const auto& [reg, item] : items_) {
        if (QString::fromStdString(reg->name) == name) {
            return item;
        }
    }
    return nullptr;
}

QTreeWidgetItem* RegistersPage::fieldItem(const QString& reg, const QString& field) const {
    QTreeWidgetItem* row = registerItem(reg);
    for (int i = 0; row != nullptr && i < row->childCount(); ++i) {
        if (row->child(i)->text(NameColumn) == field) {
            return row->child(i);
        }
    }
    return nullptr;
}

void RegistersPage::OnRefreshTimer() {
    // The timer keeps running while the page is hidden, but the chip is left alone then; showEvent
    // reads at once when the page comes back.
    if (isVisible()) {
        Refresh();
    }
}

void RegistersPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh();
}

std::vector<const RegDef*> RegistersPage::RegistersOnScreen() const {
    const QRect screen = tree_->viewport()->rect();
    const auto onScreen = [&](QTreeWidgetItem* item) {
        return !item->isHidden() && tree_->visualItemRect(item).intersects(screen);
    };
    std::vector<const RegDef*> shown;
    for (const auto& [reg, item] : items_) {
        // isHidden tells only of the row's own hidden flag, so a folded peripheral has to be
        // checked separately.
        if (item->isHidden() || !item->parent()->isExpanded()) {
            continue;
        }
        bool seen = onScreen(item);
        // A register is read when any of its rows is in view. With its own row scrolled off the
        // top and its last field still visible, it has to be read for that field to stay current.
        // Folded registers are judged by their own row alone.
        for (int i = 0; !seen && item->isExpanded() && i < item->childCount(); ++i) {
            seen = onScreen(item->child(i));
        }
        if (seen) {
            shown.push_back(reg);
        }
    }
    // The order in items_ says nothing about addresses, so the list is sorted to read the chip in
    // ascending order. The values come back in the order of this list, which Refresh relies on
    // when it pairs them by index.
    std::sort(shown.begin(), shown.end(),
              [](const RegDef* a, const RegDef* b) { return a->address < b->address; });
    return shown;
}

void RegistersPage::Refresh() {
    if (editor_ != nullptr) {
        return;  // the user is typing a value
    }
    const std::vector<const RegDef*> shown = RegistersOnScreen();
    // Records what this refresh set out to read, so it is also replaced when nothing is in view or
    // the read below fails.
    lastRead_ = shown;
    std::vector<uint32_t> values;
    if (shown.empty()) {
        return;
    }
    // After a failed read known_ and the rows stay as they were, so the last values seen remain on
    // screen.
    if (ReadRegisterValues(chip_, shown, &values) == 0) {
        const std::string reason = chip_.GetErrorText();
        LogErrorToMainWindow(route_.log, reason, chip_.GetErrorIsDevice());
        return;
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto known = known_.find(shown[i]);
        // A register read for the first time is compared with itself and is not marked. For reads
        // of 0x12, 0x13 and 0x13, the first is plain, the second is marked with 0x12 as the
        // previous value, and the third is plain again. The mark therefore lasts until the next
        // successful read of that register.
        const uint32_t before = known != known_.end() ? known->second.value : values[i];
        known_[shown[i]] = {values[i], before, before != values[i]};
        ShowRegister(*shown[i]);
    }
}

// Each setter here can raise itemChanged, so the caller must hold updating_ set. An empty brush
// brings back the tree's normal text colour when a value stops being marked.
void RegistersPage::ShowValue(QTreeWidgetItem* item, const QString& text, bool changed,
                              bool offReset) {
    item->setText(ValueColumn, text);
    item->setForeground(ValueColumn, changed ? QBrush(kChangedText) : QBrush());
    QFont font = tree_->font();
    font.setBold(offReset);
    item->setFont(ValueColumn, font);
    // What the colour and the weight say, for a screen reader.
    QString spoken = text;
    if (changed) {
        spoken += QStringLiteral(", changed");
    }
    if (offReset) {
        spoken += QStringLiteral(", differs from reset");
    }
    item->setData(ValueColumn, Qt::AccessibleTextRole, spoken);
}

void RegistersPage::ShowRegister(const RegDef& reg) {
    const auto known = known_.find(&reg);
    QTreeWidgetItem* row = items_.at(&reg);
    // A register never read has nothing to show, so its cells stay empty until the first read that
    // succeeds.
    if (known == known_.end()) {
        return;
    }
    const QScopedValueRollback<bool> quiet(updating_, true);
    const uint32_t value = known->second.value;
    const bool changed = known->second.changed;
    const bool offReset = reg.resetValue && *reg.resetValue != value;
    ShowValue(row, QString::fromStdString(RegisterShownText(reg, value)), changed, offReset);
    // The cell's text may hold a name or formatting, so the plain number is stored beside it. The
    // cell editors and the row editor start from this number, and the row editor's number box
    // compares with it before writing.
    row->setData(ValueColumn, Qt::UserRole, value);
    for (int i = 0; i < row->childCount(); ++i) {
        QTreeWidgetItem* item = row->child(i);
        const RegField& field = reg.fields[static_cast<size_t>(i)];
        const uint32_t fieldValue = ExtractField(value, field);
        // A field is marked only if its own bits moved. When a register goes from 0x12 to 0x13, a
        // field in the low four bits goes from 2 to 3 and turns red, while one in the high four
        // bits stays 1 and plain.
        const bool fieldChanged =
            changed && fieldValue != ExtractField(known->second.previous, field);
        const bool fieldOffReset =
            reg.resetValue && fieldValue != ExtractField(*reg.resetValue, field);
        ShowValue(item, QString::fromStdString(FieldShownText(field, fieldValue)), fieldChanged,
                  fieldOffReset);
        item->setData(ValueColumn, Qt::UserRole, fieldValue);
        if (item->flags() & Qt::ItemIsUserCheckable) {
            item->setCheckState(ValueColumn, fieldValue != 0 ? Qt::Checked : Qt::Unchecked);
        }
    }
    // Called whichever register was shown, as the row editor reads the current row's stored number
    // and is simply set to the same value if that row did not change.
    ShowRowEditorValue();
}

void RegistersPage::BuildRowEditor() {
    // The editor is bound to one row, so it is replaced on each change of the current row. The
    // pointer is cleared at once because the returns below leave the page without an editor.
    delete rowEditor_;
    rowEditor_ = nullptr;
    QTreeWidgetItem* item = tree_->currentItem();
    const QModelIndex index =
        item != nullptr ? tree_->indexFromItem(item, ValueColumn) : QModelIndex();
    const RegDef* reg = index.isValid() ? RegisterOf(index) : nullptr;
    const RegField* field = index.isValid() ? FieldOf(index) : nullptr;
    // Peripheral rows, and registers that are edited through their fields, get neither label nor
    // editor.
    if (reg == nullptr || (field == nullptr && !reg->fields.empty())) {
        rowLabel_->clear();
        return;
    }
    // Where the value lives; the editor itself is named by the field. Appended piece by piece:
    // GCC 12 at -O3 warns falsely (-Wrestrict) on " " + std::string.
    std::string bits;
    if (field != nullptr) {
        bits += ' ';
        bits += FieldBitsText(*field);
    }
    std::string where = reg->name;
    where += bits;
    if (field != nullptr) {
        where += ' ';
        where += field->name;
    }
    if (!Editable(*reg, field)) {
        rowLabel_->setText(QString::fromStdString(where) + QStringLiteral(": read-only"));
        return;
    }
    // A box carries its field's name itself.
    const bool box = field != nullptr && field->bitWidth == 1;
    rowLabel_->setText(QString::fromStdString((box ? reg->name + bits : where) + ':'));
    // The editor's handlers keep a persistent index, which follows the row and becomes invalid if
    // the row goes. WriteRow then finds no register and does nothing.
    rowEditor_ = CreateRowEditor(*reg, field, QPersistentModelIndex(index));
    const QString name = QString::fromStdString(field != nullptr ? field->name : reg->name);
    rowEditor_->setObjectName(name);
    rowEditor_->setAccessibleName(name);
    rowLabel_->setBuddy(rowEditor_);
    // Position 1 is between the label and the stretch, which keeps the editor next to its label.
    rowLayout_->insertWidget(1, rowEditor_);
    QWidget::setTabOrder(tree_, rowEditor_);
    ShowRowEditorValue();
}

QWidget* RegistersPage::CreateRowEditor(const RegDef& reg, const RegField* field,
                                        const QPersistentModelIndex& at) {
    if (field != nullptr && field->bitWidth == 1) {
        auto* box = new QCheckBox(QString::fromStdString(field->name), this);
        // toggled: an assistive tool's toggle action emits only this one.
        connect(box, &QCheckBox::toggled, this, [this, at](bool on) { WriteRow(at, on ? 1 : 0); });
        return box;
    }
    // A field that has no enumerated values, or only a default one, falls through to the number
    // box.
    if (field != nullptr && !Choices(*field).empty()) {
        auto* list = new QComboBox(this);
        for (const RegEnumValue* e : Choices(*field)) {
            list->addItem(QString::fromStdString(e->name) + QStringLiteral(" (%1)").arg(e->value),
                          e->value);
        }
        // activated comes only from a choice by the user, not from setCurrentIndex, so showing a
        // refreshed value writes nothing.
        connect(list, &QComboBox::activated, this,
                [this, at, list](int i) { WriteRow(at, list->itemData(i).toUInt()); });
        return list;
    }
    auto* number = new QSpinBox(this);
    number->setRange(0, static_cast<int>(field != nullptr         ? FieldMaximum(*field)
                                         : RegisterBytes(reg) > 1 ? 0xFFFFu
                                                                  : 0xFFu));
    // Without this, valueChanged would come for each digit: typing 12 would report 1 first.
    number->setKeyboardTracking(false);
    // editingFinished comes on Enter and also when the focus leaves the box. Comparing with the
    // row's stored number keeps merely passing through the box from writing the register.
    connect(number, &QSpinBox::editingFinished, this, [this, at, number] {
        if (static_cast<uint32_t>(number->value()) != at.data(Qt::UserRole).toUInt()) {
            WriteRow(at, static_cast<uint32_t>(number->value()));
        }
    });
    // A value set with no one typing in the box (an assistive tool) is written at once.
    connect(number, &QSpinBox::valueChanged, this, [number] {
        if (!number->hasFocus()) {
            emit number->editingFinished();
        }
    });
    return number;
}

void RegistersPage::ShowRowEditorValue() {
    QTreeWidgetItem* item = tree_->currentItem();
    if (rowEditor_ == nullptr || item == nullptr) {
        return;
    }
    const uint32_t value = item->data(ValueColumn, Qt::UserRole).toUInt();
    // The value shown here comes from the chip or from the stored state. Without the blocker,
    // setChecked on a bit that changed in the chip would emit toggled and write that bit as though
    // the user had clicked.
    const QSignalBlocker blocker(rowEditor_);
    if (auto* box = qobject_cast<QCheckBox*>(rowEditor_)) {
        box->setChecked(value != 0);
    } else if (auto* list = qobject_cast<QComboBox*>(rowEditor_)) {
        // findData gives -1 for a value no entry names, which leaves the list with nothing
        // selected rather than a wrong name.
        list->setCurrentIndex(list->findData(value));
    } else if (auto* number = qobject_cast<QSpinBox*>(rowEditor_); !number->hasFocus()) {
        number->setValue(static_cast<int>(value));
    }
}

void RegistersPage::OnItemChanged(QTreeWidgetItem* item, int column) {
    // Setting text, colour, font or check state all raise this signal. Only a check box toggled by
    // the user may pass; values from cell editors arrive through the delegate instead.
    if (updating_ || column != ValueColumn || !(item->flags() & Qt::ItemIsUserCheckable)) {
        return;
    }
    const QModelIndex index = tree_->indexFromItem(item, ValueColumn);
    WriteRow(index, item->checkState(ValueColumn) == Qt::Checked ? 1 : 0);
}

// The one way from this page to the chip for an edit, whole register or field. The index may be in
// any column, and the access is checked again here whatever the calling editor allowed.
void RegistersPage::WriteRow(const QModelIndex& index, uint32_t value) {
    const RegDef* reg = RegisterOf(index);
    const RegField* field = FieldOf(index);
    if (reg == nullptr || !Editable(*reg, field)) {
        return;
    }
    uint32_t before = 0;
    uint32_t readBack = 0;
    bool written = false;
    if (field != nullptr) {
        // Other bits of the register have to survive, so the register is read first, and that
        // fresh reading becomes the value compared with afterwards.
        written = WriteFieldReadFirst(route_, *reg, *field, value, &before, &readBack);
    } else {
        // A whole register is written without a read before it, so the comparison uses the last
        // value seen, or 0 if there was none. A first write that reads back 0x12 is then marked as
        // changed.
        const auto known = known_.find(reg);
        before = known != known_.end() ? known->second.value : 0;
        written = WriteRegisterByUser(route_, static_cast<uint16_t>(reg->address),
                                      RegisterBytes(*reg), value, &readBack);
    }
    if (written) {
        // What the chip read back is stored, not what was typed. If 0x10 was there before, 0xFF
        // was typed and the chip holds 0x1F, then 0x1F is shown and marked. After a failure the
        // old entry stays.
        known_[reg] = {readBack, before, readBack != before};
    }
    // A failed write shows the value last seen again (a check box goes back).
    ShowRegister(*reg);
}

// Works from the top down for matches and from the bottom up for visibility. A matching peripheral
// keeps everything under it and a matching register keeps all its fields. A matching field keeps
// itself, its register and its peripheral, but not the fields beside it.
void RegistersPage::SetFilter(const QString& text) {
    const std::string filter = text.trimmed().toStdString();
    const auto matches = [&](QTreeWidgetItem* item) {
        return TextMatches(item->text(NameColumn).toStdString(), filter) ||
               TextMatches(item->text(DescriptionColumn).toStdString(), filter);
    };
    for (int p = 0; p < tree_->topLevelItemCount(); ++p) {
        QTreeWidgetItem* peripheral = tree_->topLevelItem(p);
        const bool peripheralMatches = matches(peripheral);
        bool anyRegister = false;
        for (int r = 0; r < peripheral->childCount(); ++r) {
            QTreeWidgetItem* reg = peripheral->child(r);
            const bool regMatches = peripheralMatches || matches(reg);
            bool anyField = false;
            for (int f = 0; f < reg->childCount(); ++f) {
                const bool fieldMatches = matches(reg->child(f));
                anyField = anyField || fieldMatches;
                reg->child(f)->setHidden(!regMatches && !fieldMatches);
            }
            reg->setHidden(!regMatches && !anyField);
            anyRegister = anyRegister || !reg->isHidden();
        }
        peripheral->setHidden(!anyRegister);
    }
    // A row the filter hid is no longer the one edited under the tree.
    for (QTreeWidgetItem* item = tree_->currentItem(); item != nullptr; item = item->parent()) {
        if (item->isHidden()) {
            // Clearing the current row raises currentItemChanged, and BuildRowEditor then removes
            // the editor and its label. The parents are walked too, since a row is also out of
            // sight when one above it is hidden.
            tree_->setCurrentItem(nullptr);
            break;
        }
    }
    // Hiding rows moves others into view, and these may hold old values or none yet.
    Refresh();
}

void RegistersPage::SaveRegisters() {
    std::vector<const RegDef*> kept;
    for (const RegDef& reg : map_->registers()) {
        // The filter decides what is saved; folding and scrolling do not. A register kept for the
        // sake of one matching field is saved as well, and the order is the map's.
        if (!items_.at(&reg)->isHidden()) {
            kept.push_back(&reg);
        }
    }
    const FileRequest request{FileRequest::Save, QStringLiteral("csv Files (*.csv);;All Files (*)"),
                              QStringLiteral("csv"), QStringLiteral("registers.csv")};
    const QString path = chooser_(this, request);
    // An empty path means no file was chosen, and the chip has not been read yet at this point.
    if (path.isEmpty()) {
        return;
    }
    // Read afresh, all of them, before the file is touched.
    std::vector<uint32_t> values;
    // These values go only into the file. known_ is not touched, so saving neither changes the
    // tree nor clears its change marks.
    if (ReadRegisterValues(chip_, kept, &values) == 0) {
        const std::string error = chip_.GetErrorText();
        LogErrorToMainWindow(route_.log, error);
        messages_(error);
        return;
    }
    const FileWriteStatus status =
        ReplaceWholeFile(QFile::encodeName(path).toStdString(), RegistersCsv(kept, values));
    if (status != FileWriteStatus::Ok) {
        messages_(FileWriteStatusText(status));
        return;
    }
    LogToMainWindow(route_.log, "Registers saved to " +
                                    QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())
                                        .toLocal8Bit()
                                        .toStdString());
}

RegisterValueDelegate::RegisterValueDelegate(RegistersPage* page)
    : QStyledItemDelegate(page), page_(page) {}

// Makes a list for a field with named values and a number box for the rest, with the same limits
// as the row editor. The new editor is recorded in the page's editor_, which stops Refresh and
// lets setModelData recognise it.
QWidget* RegisterValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const {
    const RegDef* reg = RegisterOf(index);
    const RegField* field = FieldOf(index);
    if (reg == nullptr) {
        return nullptr;
    }
    const QString name = QString::fromStdString(field != nullptr ? field->name : reg->name);
    if (field != nullptr && !Choices(*field).empty()) {
        auto* list = new QComboBox(parent);
        for (const RegEnumValue* e : Choices(*field)) {
            list->addItem(QString::fromStdString(e->name) + QStringLiteral(" (%1)").arg(e->value),
                          e->value);
        }
        list->setAccessibleName(name);
        // Frameless, as Qt's own item editors are, so it fits the row's height.
        list->setFrame(false);
        page_->editor_ = list;
        return list;
    }
    auto* number = new QSpinBox(parent);
    const uint32_t maximum =
        field != nullptr ? FieldMaximum(*field) : (RegisterBytes(*reg) > 1 ? 0xFFFFu : 0xFFu);
    number->setRange(0, static_cast<int>(maximum));
    number->setAccessibleName(name);
    number->setFrame(false);
    page_->editor_ = number;
    return number;
}

void RegisterValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The stored number is used because the cell's text may be a name. Before the first successful
    // read there is none, and toUInt gives 0.
    const uint32_t value = index.data(Qt::UserRole).toUInt();
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        const int at = list->findData(value);
        list->setCurrentIndex(std::max(at, 0));
    } else if (auto* number = qobject_cast<QSpinBox*>(editor)) {
        number->setValue(static_cast<int>(value));
    }
}

void RegisterValueDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                         const QModelIndex& index) const {
    // Once per editor: Enter and then the focus leaving it commit the same edit, and a page
    // going away takes its editor without a write.
    if (page_->editor_ != editor) {
        return;
    }
    // Cleared before the write, so a second commit from the same editor is turned away even while
    // the write is running, and refreshes may resume.
    page_->editor_ = nullptr;
    uint32_t value = 0;
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        value = list->currentData().toUInt();
    } else if (auto* number = qobject_cast<QSpinBox*>(editor)) {
        // Takes in text that was typed but not yet turned into the box's value, so that value()
        // does not return an older number.
        number->interpretText();
        value = static_cast<uint32_t>(number->value());
    }
    // Written through the page, which shows what the chip took; the model is not set here.
    page_->WriteRow(index, value);
}
