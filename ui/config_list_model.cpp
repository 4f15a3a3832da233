/*
 * Holds the table as a list of rows, each with its texts, text colours, background colours and a
 * check flag, beside a list of columns. The three per-cell lists of a row are kept as long as the
 * column list, so one column number indexes them all; inserting or removing a column therefore
 * touches each row. Changes in the number of rows or columns run between Qt's begin and end calls,
 * which keep views and persistent indexes in step. Check changes and reordering emit dataChanged,
 * but SetText emits nothing.
 */
#include "ui/config_list_model.h"

#include <algorithm>

Qt::Alignment ToQtAlignment(ColumnAlign align) {
    switch (align) {
        case ALIGN_CENTRE:
            return Qt::AlignHCenter | Qt::AlignVCenter;
        case ALIGN_RIGHT:
            return Qt::AlignRight | Qt::AlignVCenter;
        // Covers ALIGN_LEFT and any value outside the enumeration.
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

ConfigListModel::ConfigListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ConfigListModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children in a table, so a valid parent must report 0.
    return parent.isValid() ? 0 : RowCount();
}

int ConfigListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant ConfigListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !IsCell(index.row(), index.column())) {
        return {};
    }
    const Row& row = rows_[index.row()];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return row.texts[column];
        case Qt::ForegroundRole:
            return FromColorRef(row.colors.textColors[column]);
        case Qt::BackgroundRole:
            return FromColorRef(row.colors.bkColors[column]);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ToQtAlignment(columns_[column].align));
        case Qt::CheckStateRole:
            // An invalid value means no check box at all, which differs from Qt::Unchecked; the
            // delegate's CheckRect relies on it.
            if (column == 0 && checkBoxesShown_) {
                return row.checked ? Qt::Checked : Qt::Unchecked;
            }
            return {};
        case Qt::AccessibleDescriptionRole:
            if (description_) {
                return description_(index.row(), column);
            }
            return {};
        default:
            return {};
    }
}

QVariant ConfigListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections out of range go to the base class, which numbers sections from
    // 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount()) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) {
        return columns_[section].heading;
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(ToQtAlignment(columns_[section].align));
    }
    return {};
}

Qt::ItemFlags ConfigListModel::flags(const QModelIndex& index) const {
    // Not user-checkable and not editable: the control toggles boxes and runs its own editor,
    // so the view's built-in handling must not act on presses or releases.
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Affects only rows and columns inserted afterwards; colours already stored in cells stay as they
// are.
void ConfigListModel::SetDefaultColors(int textColor, int bkColor) {
    defaultTextColor_ = textColor;
    defaultBkColor_ = bkColor;
}

bool ConfigListModel::InsertColumn(int index, const QString& heading, ColumnAlign align) {
    if (index < 0) {
        return false;
    }
    // Past the end means append: index 9 with 3 columns becomes 3. The range announced to the
    // views must be this clamped one.
    index = std::min(index, ColumnCount());
    beginInsertColumns(QModelIndex(), index, index);
    columns_.insert(columns_.begin() + index, Column{heading, align});
    // Must cover all rows before endInsertColumns, since views may read cells of the new column as
    // soon as it returns.
    for (Row& row : rows_) {
        row.texts.insert(row.texts.begin() + index, QString());
        row.colors.textColors.insert(row.colors.textColors.begin() + index, defaultTextColor_);
        row.colors.bkColors.insert(row.colors.bkColors.begin() + index, defaultBkColor_);
    }
    endInsertColumns();
    return true;
}

bool ConfigListModel::RemoveColumn(int index) {
    if (index < 0 || index >= ColumnCount()) {
        return false;
    }
    // Announced before anything is erased, because views and persistent indexes adjust themselves
    // against the old layout.
    beginRemoveColumns(QModelIndex(), index, index);
    columns_.erase(columns_.begin() + index);
    for (Row& row : rows_) {
        row.texts.erase(row.texts.begin() + index);
        row.colors.textColors.erase(row.colors.textColors.begin() + index);
        row.colors.bkColors.erase(row.colors.bkColors.begin() + index);
    }
    endRemoveColumns();
    return true;
}

bool ConfigListModel::InsertRow(int index, const QString& text) {
    if (index < 0) {
        return false;
    }
    index = std::min(index, RowCount());
    Row row;
    const size_t columns = columns_.size();
    row.texts.resize(columns);
    // The text goes to column 0. Without columns it is dropped, yet the row is still inserted and
    // true returned.
    if (columns > 0) {
        row.texts[0] = text;
    }
    row.colors.textColors.assign(columns, defaultTextColor_);
    row.colors.bkColors.assign(columns, defaultBkColor_);
    // The row is complete before the insertion is announced, so no view can see one with lists
    // shorter than the column count.
    beginInsertRows(QModelIndex(), index, index);
    rows_.insert(rows_.begin() + index, std::move(row));
    endInsertRows();
    return true;
}

bool ConfigListModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    return true;
}

void ConfigListModel::RemoveAllRows() {
    // An empty table would announce the range 0 to -1, which Qt does not allow.
    if (rows_.empty()) {
        return;
    }
    beginRemoveRows(QModelIndex(), 0, RowCount() - 1);
    rows_.clear();
    endRemoveRows();
}

// Stores without emitting dataChanged, even when the text differs, so the caller has to arrange
// the repaint.
bool ConfigListModel::SetText(int row, int column, const QString& text) {
    if (!IsCell(row, column)) {
        return false;
    }
    rows_[row].texts[column] = text;
    return true;
}

bool ConfigListModel::SetChecked(int row, bool checked) {
    if (row < 0 || row >= RowCount()) {
        return false;
    }
    // The result tells whether the row exists, not whether the flag changed. Setting the same
    // value again emits nothing, and while boxes are hidden the flag changes silently.
    if (rows_[row].checked != checked) {
        rows_[row].checked = checked;
        if (checkBoxesShown_ && ColumnCount() > 0) {
            const QModelIndex cell = index(row, 0);
            emit dataChanged(cell, cell, {Qt::CheckStateRole});
        }
    }
    return true;
}

void ConfigListModel::ClearChecks() {
    for (Row& row : rows_) {
        row.checked = false;
    }
    // One signal for the whole column instead of one per row.
    EmitColumn0Changed();
}

// Only visibility changes: the check flags survive hiding, and clearing them is up to ClearChecks.
void ConfigListModel::SetCheckBoxesShown(bool shown) {
    if (checkBoxesShown_ != shown) {
        checkBoxesShown_ = shown;
        EmitColumn0Changed();
    }
}

// order[i] is the old position of the row that moves to i: {2, 0, 1} turns A, B, C into C, A, B.
// It must name each row exactly once, as a repeated number would fetch a row already moved away
// and a missing one would lose its row.
void ConfigListModel::PermuteRows(const std::vector<int>& order) {
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (int from : order) {
        sorted.push_back(std::move(rows_[from]));
    }
    rows_ = std::move(sorted);
    if (!rows_.empty() && !columns_.empty()) {
        // Announced as changed content, not as a new layout, so selection and persistent indexes
        // stay at their row numbers and do not follow the moved rows.
        emit dataChanged(index(0, 0), index(RowCount() - 1, ColumnCount() - 1));
    }
}

void ConfigListModel::EmitColumn0Changed() {
    // With no rows or no columns there is no valid cell to name in the signal.
    if (!rows_.empty() && !columns_.empty()) {
        emit dataChanged(index(0, 0), index(RowCount() - 1, 0), {Qt::CheckStateRole});
    }
}
