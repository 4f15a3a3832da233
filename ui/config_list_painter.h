#pragma once

#include <QColor>
#include <QModelIndex>
#include <QStyleOptionViewItem>
#include <vector>

class QHeaderView;
class QPainter;
class QRegion;
class QTableView;

// One paint of a ConfigListCtrl's cell area: the cells through their delegate and the grid
// lines, on the pixels QTableView's own painting covers, for what the list uses of a table view
// (no spans, alternating row colours or drop indicator). Cheaper in two places, which together
// cost about as much as a tick's texts: the style's row panel is drawn only under selected or
// hovered cells, elsewhere the delegate covers it with the cell's opaque background at once; and
// grid lines are one-pixel fills, where the table view strokes lines that the raster engine
// draws pixel by pixel on a widget.
class ConfigListPainter {
public:
    // option as the view's initViewItemOption gives it; hover the cell under the mouse, as the
    // view tracks it.
    ConfigListPainter(const QTableView& view, QPainter& painter, QStyleOptionViewItem option,
                      const QModelIndex& hover);

    void Paint(const QRegion& region);

private:
    struct Sections {
        int left;
        int right;
        int top;
        int bottom;
    };

    void PaintCells(const Sections& area);
    void PaintCell(const QModelIndex& index, const QRect& rect);
    void DrawGrid(const QRect& area, const Sections& sections);
    void Line(int x1, int y1, int x2, int y2);

    const QTableView& view_;
    QPainter& painter_;
    QStyleOptionViewItem option_;
    const QModelIndex hover_;
    const QHeaderView& columns_;
    const QHeaderView& rows_;
    const int gridSize_;
    const bool rightToLeft_;
    QColor gridColour_;
    QModelIndex current_;
    bool focus_ = false;
    QStyle::State viewState_;

    // Cells painted so far, over the visible rows and columns: a region's rectangles overlap.
    int firstRow_ = 0;
    int firstColumn_ = 0;
    int visibleColumns_ = 0;
    std::vector<bool> drawn_;
};
