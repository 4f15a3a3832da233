#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <vector>

#include "ui/column_def.h"
#include "ui/row_cell_colors.h"

// How a column's cells, heading and editor align their text: vertically centred always.
Qt::Alignment ToQtAlignment(ColumnAlign align);

// The rows and columns behind a ConfigListCtrl. Texts and colours are read when a cell is
// painted; changing them emits nothing, the control decides what to repaint, so a caller
// writing many cells costs no signal and no dirty rectangle per cell.
class ConfigListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ConfigListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    bool IsCell(int row, int column) const {
        return row >= 0 && row < RowCount() && column >= 0 && column < ColumnCount();
    }

    // New colour entries (and the colours of new rows) take these values.
    void SetDefaultColors(int textColor, int bkColor);

    // index is clamped to the end; false for a negative index.
    bool InsertColumn(int index, const QString& heading, ColumnAlign align);
    bool RemoveColumn(int index);
    ColumnAlign Alignment(int column) const { return columns_[column].align; }

    bool InsertRow(int index, const QString& text);
    bool RemoveRow(int row);
    void RemoveAllRows();

    bool SetText(int row, int column, const QString& text);
    const QString& Text(int row, int column) const { return rows_[row].texts[column]; }

    // The row's colour record; changes through it are not signalled.
    RowCellColors& Colors(int row) { return rows_[row].colors; }
    const RowCellColors& Colors(int row) const { return rows_[row].colors; }

    bool SetChecked(int row, bool checked);
    bool Checked(int row) const { return rows_[row].checked; }
    void ClearChecks();
    // Whether column 0 shows a check box.
    void SetCheckBoxesShown(bool shown);
    bool CheckBoxesShown() const { return checkBoxesShown_; }

    // Where a cell's accessible description comes from (what a screen reader says beside its
    // text); none by default.
    using DescriptionSource = std::function<QString(int row, int column)>;
    void SetDescriptionSource(DescriptionSource source) { description_ = std::move(source); }

    // Rewrites the rows in a new order: row order[i] moves to position i, with its texts,
    // colours and check. Emits one dataChanged over every cell.
    void PermuteRows(const std::vector<int>& order);

private:
    struct Column {
        QString heading;
        ColumnAlign align = ALIGN_LEFT;
    };
    struct Row {
        std::vector<QString> texts;
        RowCellColors colors;
        bool checked = false;
    };

    void EmitColumn0Changed();

    std::vector<Column> columns_;
    std::vector<Row> rows_;
    bool checkBoxesShown_ = false;
    DescriptionSource description_;
    int defaultTextColor_ = 0x000000;
    int defaultBkColor_ = 0xFFFFFF;
};
