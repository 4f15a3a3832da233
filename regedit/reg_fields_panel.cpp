#include "regedit/reg_fields_panel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolTip>
#include <algorithm>

#include "regedit/reg_field_bits.h"
#include "regedit/reg_grid.h"
#include "regedit/reg_page_wnd.h"
#include "ui/flow_layout.h"

namespace {

constexpr int kBytesPerRow = 16;

QString FieldToolTip(const RegField& field) {
    QString text = QString::fromStdString(FieldBitsText(field) + " " + field.name);
    if (!field.description.empty()) {
        text += QStringLiteral(": ") + QString::fromStdString(field.description);
    }
    for (const RegEnumValue& e : field.values) {
        text += QStringLiteral("\n%1 %2").arg(e.value, 0, 16).arg(QString::fromStdString(e.name));
        if (!e.description.empty()) {
            text += QStringLiteral(": ") + QString::fromStdString(e.description);
        }
    }
    return text;
}

// An enumerated value as its list shows it: "NAME (value)", the value in hexadecimal.
QString EnumText(const RegEnumValue& e) {
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(e.name),
                                         QString::number(e.value, 16).toUpper());
}

}  // namespace

RegFieldsPanel::RegFieldsPanel(QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(this)),
      scroll_(new QScrollArea(this)),
      strip_(new QWidget),
      stripLayout_(new FlowLayout(strip_)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(title_, 0, Qt::AlignTop);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(scroll_, 1);
    stripLayout_->setContentsMargins(0, 0, 0, 0);
    scroll_->setWidget(strip_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The fields wrap onto rows; the page makes room for them, and a scroll bar is left only
    // for more rows than the page can give room to.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // No tab stop of its own: Tab goes from the grid straight to the fields.
    scroll_->setFocusPolicy(Qt::NoFocus);
    strip_->setAutoFillBackground(false);
    if (parent != nullptr) {
        parent->installEventFilter(this);
        for (QPushButton* button : parent->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            button->installEventFilter(this);
        }
    }
    hide();
    Place();
}

void RegFieldsPanel::SetRegisterMap(std::shared_ptr<const RegMap> map) {
    map_ = std::move(map);
    setVisible(map_ != nullptr);
    Rebuild();
}

void RegFieldsPanel::WatchPage(RegPageWnd* page) {
    watched_.emplace_back(page);
    // What the tooltip shows, for a screen reader reading the cell: the register's name and
    // fields. The panel may go before the grid.
    const QPointer<RegFieldsPanel> self(this);
    const QPointer<RegPageWnd> watched(page);
    page->grid()->SetCellDescriptions([self, watched](int row, int column) {
        if (self == nullptr || watched == nullptr || column < 1) {
            return QString();
        }
        return self->ToolTipText(watched, row * kBytesPerRow + column - 1);
    });
    page->grid()->viewport()->installEventFilter(this);
    connect(page->grid()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, page](const QModelIndex& current) { OnCurrentCellChanged(page, current); });
    connect(page, &RegPageWnd::valuesChanged, this, [this, page] {
        if (page == page_) {
            ShowValues();
        }
    });
}

void RegFieldsPanel::ShowPage(RegPageWnd* page) {
    page_ = page;
    Rebuild();
}

int RegFieldsPanel::SelectedPosition(const RegPageWnd* page) {
    if (page == nullptr) {
        return -1;
    }
    const QModelIndex current = page->grid()->currentIndex();
    if (!current.isValid() || current.column() < 1) {
        return -1;
    }
    const int p = current.row() * kBytesPerRow + current.column() - 1;
    return p < page->count() ? p : -1;
}

const RegDef* RegFieldsPanel::RegisterAt(const RegPageWnd* page, int p) const {
    if (map_ == nullptr || page == nullptr || p < 0 || p >= page->count()) {
        return nullptr;
    }
    return map_->FindCovering(static_cast<uint32_t>(page->desc().start + p));
}

uint32_t RegFieldsPanel::RegisterValue(const RegPageWnd* page, const RegDef& reg) {
    const int p = static_cast<int>(reg.address) - page->desc().start;
    uint32_t value = 0;
    for (int i = RegisterBytes(reg) - 1; i >= 0; --i) {
        const int at = p + i;
        const bool shown = at >= 0 && static_cast<size_t>(at) < page->values().size();
        value = value << 8 | (shown ? page->values()[static_cast<size_t>(at)] : 0u);
    }
    return value;
}

QString RegFieldsPanel::ToolTipText(const RegPageWnd* page, int p) const {
    const RegDef* reg = RegisterAt(page, p);
    if (reg == nullptr || static_cast<size_t>(p) >= page->values().size()) {
        return QString();
    }
    return QString::fromStdString(DescribeRegister(*reg, RegisterValue(page, *reg)));
}

QWidget* RegFieldsPanel::fieldEditor(const QString& name) const {
    return name.isEmpty() ? nullptr : strip_->findChild<QWidget*>(name);
}

void RegFieldsPanel::OnCurrentCellChanged(RegPageWnd* page, const QModelIndex& current) {
    if (page == page_) {
        Rebuild();
    }
    // Moved to with the keyboard: the register's tooltip beside the cell, as the pointer would
    // show it.
    if (QApplication::mouseButtons() != Qt::NoButton || !page->isVisible() || !current.isValid()) {
        return;
    }
    const QString text = ToolTipText(page, SelectedPosition(page));
    if (!text.isEmpty()) {
        QWidget* viewport = page->grid()->viewport();
        const QRect cell = page->grid()->visualRect(current);
        QToolTip::showText(viewport->mapToGlobal(cell.bottomLeft()), text, viewport, cell);
    }
}

void RegFieldsPanel::Rebuild() {
    rows_.clear();
    title_->setMinimumHeight(0);
    // Every field, with its label.
    while (QLayoutItem* item = stripLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    shownPosition_ = SelectedPosition(page_);
    shown_ = RegisterAt(page_, shownPosition_);
    if (ShowTitle()) {
        AddFieldEditors();
        FitTitleToRows();
        ShowValues();
    }
    UpdateWantedHeight();
}

bool RegFieldsPanel::ShowTitle() {
    if (shownPosition_ < 0 || map_ == nullptr) {
        title_->clear();
        title_->setToolTip(QString());
        return false;
    }
    const int address = page_->desc().start + shownPosition_;
    if (shown_ == nullptr) {
        title_->setText(QString::asprintf("%03X", address));
        title_->setToolTip(QString());
        return false;
    }
    title_->setText(QString::asprintf("%03X %s:", address, shown_->name.c_str()));
    title_->setToolTip(QString::fromStdString(shown_->description));
    if (shown_->fields.empty()) {
        // A register that is one number: its description stands where the fields would.
        title_->setText(title_->text() + QLatin1Char(' ') +
                        QString::fromStdString(shown_->description));
        return false;
    }
    return true;
}

void RegFieldsPanel::AddFieldEditors() {
    const bool registerWritable = IsWritable(shown_->access);
    QWidget* previous = page_->grid();
    for (const RegField& field : shown_->fields) {
        // What wraps as one: a field's label and its editor stay on one row.
        QWidget* unit = nullptr;
        QWidget* editor = nullptr;
        if (field.bitWidth == 1) {
            editor = unit = BitEditor(field);
        } else {
            unit = new QWidget(strip_);
            auto* pair = new QHBoxLayout(unit);
            pair->setContentsMargins(0, 0, 0, 0);
            pair->setSpacing(4);
            auto* label = new QLabel(QString::fromStdString(field.name), unit);
            label->setToolTip(FieldToolTip(field));
            pair->addWidget(label);
            editor = field.values.empty() ? NumberEditor(field, unit) : ChoiceEditor(field, unit);
            pair->addWidget(editor);
            label->setBuddy(editor);
        }
        // fieldEditor finds the editor by its name.
        editor->setObjectName(QString::fromStdString(field.name));
        editor->setAccessibleName(QString::fromStdString(field.name));
        editor->setToolTip(FieldToolTip(field));
        editor->setEnabled(registerWritable && IsWritable(field.access));
        stripLayout_->addWidget(unit);
        unit->show();
        rows_.push_back({&field, editor});
        // Tab goes from the grid through the fields in their order.
        QWidget::setTabOrder(previous, editor);
        previous = editor;
    }
}

QWidget* RegFieldsPanel::BitEditor(const RegField& field) {
    auto* box = new QCheckBox(QString::fromStdString(field.name), strip_);
    // toggled, not clicked: an assistive tool's toggle action emits only this one (the
    // panel's own updates block it).
    connect(box, &QCheckBox::toggled, this,
            [this, f = &field](bool checked) { WriteField(f, checked ? 1 : 0); });
    return box;
}

QWidget* RegFieldsPanel::ChoiceEditor(const RegField& field, QWidget* parent) {
    auto* list = new QComboBox(parent);
    for (const RegEnumValue& e : field.values) {
        list->addItem(EnumText(e), e.value);
    }
    connect(list, &QComboBox::activated, this,
            [this, f = &field, list](int index) { WriteField(f, list->itemData(index).toUInt()); });
    return list;
}

QWidget* RegFieldsPanel::NumberEditor(const RegField& field, QWidget* parent) {
    auto* number = new QSpinBox(parent);
    number->setRange(0, static_cast<int>(std::min<uint32_t>(FieldMaximum(field), 0xFFFF)));
    number->setDisplayIntegerBase(16);
    number->setPrefix(QStringLiteral("0x"));
    number->setKeyboardTracking(false);
    connect(number, &QSpinBox::editingFinished, this, [this, f = &field, number] {
        if (page_ == nullptr || shownPosition_ < 0) {
            return;
        }
        const uint32_t value = RegisterValue(page_, *shown_);
        if (static_cast<uint32_t>(number->value()) != ExtractField(value, *f)) {
            WriteField(f, static_cast<uint32_t>(number->value()));
        }
    });
    // A value set (an assistive tool's, a step of the arrows) is written at once, focused or
    // not, as a click on a box is; typed digits come as a value only when the typing ends (no
    // keyboard tracking).
    connect(number, &QSpinBox::valueChanged, this, [number] { emit number->editingFinished(); });
    return number;
}

void RegFieldsPanel::FitTitleToRows() {
    // The title level with the first row of fields: as tall as the tallest field, centred.
    int rowHeight = 0;
    for (int i = 0; i < stripLayout_->count(); ++i) {
        rowHeight = std::max(rowHeight, stripLayout_->itemAt(i)->sizeHint().height());
    }
    title_->setMinimumHeight(rowHeight);
}

void RegFieldsPanel::UpdateWantedHeight() {
    // The strip's width beside the title: the panel's less the title and the gap.
    const int title = title_->text().isEmpty() ? 0 : title_->sizeHint().width() + 6;
    const int strip = std::max(1, width() - title);
    const int rows = stripLayout_->count() > 0 ? stripLayout_->heightForWidth(strip) : 0;
    const int wanted = std::max(rows, title_->sizeHint().height());
    if (wanted != wantedHeight_) {
        wantedHeight_ = wanted;
        emit heightWanted(wanted);
    }
}

void RegFieldsPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        UpdateWantedHeight();
    }
}

void RegFieldsPanel::ShowValues() {
    if (shown_ == nullptr || page_ == nullptr) {
        return;
    }
    const uint32_t value = RegisterValue(page_, *shown_);
    for (const FieldRow& row : rows_) {
        const uint32_t fieldValue = ExtractField(value, *row.field);
        const QSignalBlocker blocker(row.editor);
        if (auto* box = qobject_cast<QCheckBox*>(row.editor)) {
            box->setChecked(fieldValue != 0);
        } else if (auto* list = qobject_cast<QComboBox*>(row.editor)) {
            if (list->view()->isVisible()) {
                continue;  // the user is choosing
            }
            // A value the map does not name stands last, as its number, while the field holds it.
            const int named = static_cast<int>(row.field->values.size());
            while (list->count() > named) {
                list->removeItem(named);
            }
            int index = list->findData(fieldValue);
            if (index < 0) {
                list->addItem(QString::asprintf("%X (no name)", fieldValue), fieldValue);
                index = named;
            }
            list->setCurrentIndex(index);
        } else if (auto* number = qobject_cast<QSpinBox*>(row.editor)) {
            if (!number->hasFocus()) {  // the user may be typing
                number->setValue(static_cast<int>(fieldValue));
            }
        }
    }
}

void RegFieldsPanel::WriteField(const RegField* field, uint32_t value) {
    if (page_ == nullptr || shown_ == nullptr || shownPosition_ < 0) {
        return;
    }
    // The other bits as the chip holds them: read first, then written once.
    page_->WriteFieldByUser(*shown_, *field, value);
    // A failed write leaves the values as they were: the editors show them again.
    ShowValues();
}

void RegFieldsPanel::Place() {
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    int left = parent->width();
    int bottom = 0;
    for (const QPushButton* button :
         parent->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        left = std::min(left, button->x());
        bottom = std::max(bottom, button->geometry().bottom() + 1);
    }
    if (bottom == 0) {
        left = 0;
    }
    const int top = bottom + 2;
    setGeometry(left, top, std::max(0, parent->width() - 2 * left),
                std::max(0, parent->height() - top - 2));
}

bool RegFieldsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() || qobject_cast<QPushButton*>(watched) != nullptr) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            Place();
        }
        return false;
    }
    if (event->type() != QEvent::ToolTip || map_ == nullptr) {
        return false;
    }
    for (const QPointer<RegPageWnd>& page : watched_) {
        if (page == nullptr || page->grid()->viewport() != watched) {
            continue;
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = page->grid()->indexAt(help->pos());
        const int p = index.isValid() && index.column() >= 1
                          ? index.row() * kBytesPerRow + index.column() - 1
                          : -1;
        const QString text = ToolTipText(page, p);
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, page->grid()->viewport(),
                               page->grid()->visualRect(index));
        }
        return true;
    }
    return false;
}
