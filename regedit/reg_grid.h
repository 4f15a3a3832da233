#pragma once

#include <QString>
#include <map>
#include <utility>
#include <vector>

#include "ui/config_list_ctrl.h"

// One register page as a hexadecimal table: a row per 16 addresses, a column per byte (list
// column byte column + 1) and the row's address in a label column (list column 0) that clicks
// never reach. Remembers what a cell showed when it was pressed, so a committed edit comes
// back as (row, byte column, new value, old value). Its own members are lowerCamel, as the grid's
// operations are named (setupGrid, setCellByte); those it has from the list control
// (GetCellText) keep the list control's PascalCase.
class RegGrid : public ConfigListCtrl {
    Q_OBJECT

public:
    // Text colours, 0x00BBGGRR.
    static constexpr int kLabelTextColour = 0xFF0000;  // blue
    static constexpr int kUnchangedColour = 0x000000;  // black
    static constexpr int kChangedColour = 0x0000FF;    // red
    // Background of a byte found different from a dump file.
    static constexpr int kCompareMarkColour = 0x80FFFF;  // light yellow

    struct CommittedEdit {
        int row = -1;
        int byteColumn = -1;  // -1: the label column
        unsigned newValue = 0;
        unsigned oldValue = 0;  // as the cell showed when pressed; else the known value
    };

    explicit RegGrid(QWidget* parent = nullptr);

    // Once, right after creation: byteColumns + 1 left-aligned columns (the label column of 48
    // pixels with no title, then "0".."F" of 32 pixels), rows labelled "%X" of firstAddress +
    // 16 i in blue on the label colour, grid lines, editing on, headers not clickable.
    void setupGrid(int rows, int byteColumns, int firstAddress);
    // "%02X" of value into the cell; false (nothing written) above 0xFF or outside the grid.
    // Leaves an edit open elsewhere in the grid as it is.
    bool setCellByte(int row, int byteColumn, unsigned value);
    // Empties a byte cell (one that holds no register), leaving an edit open elsewhere as it is.
    void clearCell(int row, int byteColumn);
    // "%04X" of firstAddress + 16 i into the labels of rows 0..rowCount - 1.
    void setRowLabels(int rowCount, int firstAddress);
    // -1 outside the grid.
    int cellTextColour(int row, int byteColumn) const;
    void setCellTextColour(int row, int byteColumn, int colour, bool redraw);
    // True while the in-place editor is shown.
    bool isEditing() const;

    // Takes the edit the list reported for (row, listColumn). A byte cell whose text is not a
    // hexadecimal byte gets back the value it showed when pressed and false is returned; a
    // good one is rewritten as "%02X". The label column always gets its address back: an
    // edit there yields byteColumn -1, which writes nothing. Forgets every recorded press.
    // knownValue stands for the cell's value when no press was recorded (an edit the keyboard
    // carried onto the cell): the register's last known value, so nothing shows 00 for it.
    bool takeCommittedEdit(int row, int listColumn, CommittedEdit* edit, unsigned knownValue = 0);

    // Forgets every recorded press, as taking an edit does, for an edit closed without one.
    void dropEditOrigins() { editOrigins.clear(); }

    int labelColour() const { return labelColour_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void setLabel(int row, const QString& text);

    // (row, list column) -> the value the cell showed when the left button was pressed on it.
    std::map<std::pair<int, int>, unsigned> editOrigins;
    std::vector<QString> labels_;  // each row's address label as last written
    int labelColour_ = 0;
};
