#pragma once

#include <QColor>
#include <vector>

// Colours are kept as 0x00BBGGRR integers (red in the low byte), the layout the rest of the
// program computes with (e.g. "button face minus 0x202020").
inline int ToColorRef(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}
inline QColor FromColorRef(int ref) {
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// Per-row record of a ConfigListCtrl: one text and one background colour per column. The
// lists follow the columns: inserting or deleting a column inserts or removes that entry.
struct RowCellColors {
    std::vector<int> textColors;
    std::vector<int> bkColors;
};
