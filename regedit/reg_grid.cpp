/*
 * Builds the hexadecimal table of a register page on top of the list control and turns finished
 * cell edits into byte values. Outside callers count byte columns from 0 while the list keeps the
 * label in column 0, so the methods here shift by one between the two. A left press stores the
 * value the cell shows; takeCommittedEdit later looks it up as the old value, rewrites the cell
 * text in standard form and empties the store. setupGrid has to run before the others, as it
 * creates the columns, rows and remembered labels they work on.
 */
#include "regedit/reg_grid.h"

#include <QLineEdit>
#include <QMouseEvent>

#include "regedit/hex_text.h"
#include "ui/row_cell_colors.h"

namespace {

constexpr int kLabelColumnWidth = 48;
constexpr int kByteColumnWidth = 32;

}  // namespace

RegGrid::RegGrid(QWidget* parent) : ConfigListCtrl(parent) {}

// The labels written here are unpadded, so with firstAddress 0x100 row 2 reads "120"; setRowLabels
// later pads the same address to "0120".
void RegGrid::setupGrid(int rows, int byteColumns, int firstAddress) {
    // One subtraction from the packed value, as the colour has always been computed.
    labelColour_ = ToColorRef(palette().color(QPalette::Button)) - 0x0F0F0F;
    InsertColumn(0, QString(), ALIGN_LEFT, kLabelColumnWidth);
    for (int i = 1; i <= byteColumns; ++i) {
        InsertColumn(i, QString::asprintf("%X", i - 1), ALIGN_LEFT, kByteColumnWidth);
    }
    labels_.clear();
    for (int i = 0; i < rows; ++i) {
        const QString label = QString::asprintf("%X", firstAddress + 16 * i);
        InsertRow(i, label);
        labels_.push_back(label);
        SetCellBkColor(i, 0, labelColour_, true);
        SetCellTextColor(i, 0, kLabelTextColour, true);
    }
    SetGridLines(true);
    EnableEditing(true);
    EnableSortHeader(false);
}

// A negative byteColumn is refused because the shift by one would turn -1 into the label column.
bool RegGrid::setCellByte(int row, int byteColumn, unsigned value) {
    if (value > 0xFF || byteColumn < 0) {
        return false;
    }
    return WriteCellText(row, byteColumn + 1, QString::asprintf("%02X", value));
}

void RegGrid::clearCell(int row, int byteColumn) {
    if (byteColumn >= 0) {
        WriteCellText(row, byteColumn + 1, QString());
    }
}

// The remembered label follows the cell only after a successful write, which also keeps a row
// outside the grid from indexing labels_.
void RegGrid::setLabel(int row, const QString& text) {
    if (WriteCellText(row, 0, text)) {
        labels_[static_cast<size_t>(row)] = text;
    }
}

void RegGrid::setRowLabels(int rowCount, int firstAddress) {
    for (int i = 0; i < rowCount; ++i) {
        setLabel(i, QString::asprintf("%04X", firstAddress + 16 * i));
    }
}

int RegGrid::cellTextColour(int row, int byteColumn) const {
    return byteColumn < 0 ? -1 : GetCellTextColor(row, byteColumn + 1);
}

void RegGrid::setCellTextColour(int row, int byteColumn, int colour, bool redraw) {
    // Out of range would colour a whole row or column of the list.
    if (row < 0 || row >= GetRowCount() || byteColumn < 0 || byteColumn + 1 >= GetColumnCount()) {
        return;
    }
    SetCellTextColor(row, byteColumn + 1, colour, redraw);
}

// isVisibleTo asks about the editor relative to the grid, so an open editor still counts while the
// grid itself is hidden, for example on a background tab.
bool RegGrid::isEditing() const {
    return GetEditor() != nullptr && GetEditor()->isVisibleTo(this);
}

bool RegGrid::takeCommittedEdit(int row, int listColumn, CommittedEdit* edit, unsigned knownValue) {
    // The old value is copied out before the clear, which would invalidate the iterator. With 3F
    // recorded, typing "zz" puts 3F back and returns false; typing "a" shows 0A and reports new
    // value 10, old value 63.
    const auto origin = editOrigins.find({row, listColumn});
    const unsigned oldValue = origin != editOrigins.end() ? origin->second : knownValue;
    editOrigins.clear();

    uint32_t value = 0;
    const bool parsed = ParseHexCell(GetCellText(row, listColumn).toStdString(), &value);
    if (listColumn == 0) {
        // The typed text is no address: the row keeps its own.
        if (row >= 0 && row < static_cast<int>(labels_.size())) {
            WriteCellText(row, 0, labels_[static_cast<size_t>(row)]);
        }
        if (!parsed || value > 0xFFFF) {
            return false;
        }
    } else if (!parsed || value > 0xFF) {
        WriteCellText(row, listColumn, QString::asprintf("%02X", oldValue));
        return false;
    } else {
        WriteCellText(row, listColumn, QString::asprintf("%02X", value));
    }
    edit->row = row;
    edit->byteColumn = listColumn - 1;
    edit->newValue = value;
    edit->oldValue = oldValue;
    return true;
}

// A left press on the label column stops here, so the list control does not see it. Elsewhere the
// value is recorded before the base class acts on the press; an empty cell does not parse and
// leaves no record.
void RegGrid::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        const QPoint pos = e->position().toPoint();
        const int column = columnAt(pos.x());
        if (column == 0) {
            e->accept();
            return;
        }
        const int row = rowAt(pos.y());
        uint32_t value = 0;
        if (row >= 0 && column > 0 &&
            ParseHexCell(GetCellText(row, column).toStdString(), &value)) {
            editOrigins[{row, column}] = value;
        }
    }
    ConfigListCtrl::mousePressEvent(e);
}

void RegGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && columnAt(e->position().toPoint().x()) == 0) {
        e->accept();
        return;
    }
    ConfigListCtrl::mouseDoubleClickEvent(e);
}
