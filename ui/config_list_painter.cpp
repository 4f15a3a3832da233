/*
 * Paints the cells and grid lines of a table view for one paint. The constructor captures what
 * holds for the whole paint, such as the headers, hover cell, focus and view state. Paint clips
 * each rectangle of the region to the content, turns it into a range of visual sections and passes
 * that to PaintCells and, when the grid is shown, to DrawGrid. PaintCells maps visual sections to
 * logical ones and hands each valid cell to PaintCell, which rewrites the shared option_ before
 * calling the delegate. The flags in drawn_ keep a cell touched by several rectangles from being
 * painted twice.
 */
#include "ui/config_list_painter.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QRegion>
#include <QTableView>
#include <algorithm>

ConfigListPainter::ConfigListPainter(const QTableView& view, QPainter& painter,
                                     QStyleOptionViewItem option, const QModelIndex& hover)
    : view_(view),
      painter_(painter),
      option_(std::move(option)),
      hover_(hover),
      columns_(*view.horizontalHeader()),
      rows_(*view.verticalHeader()),
      gridSize_(view.showGrid() ? 1 : 0),
      rightToLeft_(view.isRightToLeft()) {
    gridColour_ = QColor::fromRgba(static_cast<QRgb>(
        view.style()->styleHint(QStyle::SH_Table_GridLineColor, &option_, &view)));
    current_ = view.currentIndex();
    focus_ = (view.hasFocus() || view.viewport()->hasFocus()) && current_.isValid();
    // Kept apart because PaintCell overwrites option_.state and must start each cell from the
    // view's own state.
    viewState_ = option_.state;
}

void ConfigListPainter::Paint(const QRegion& region) {
    if (columns_.count() == 0 || rows_.count() == 0 || view_.model() == nullptr) {
        return;
    }
    // Left to right this is the x of the last content pixel: 300 pixels of columns scrolled by 50
    // end at 249. Right to left it is the visible length, 250, which is later taken from the
    // viewport's width, so in a 400-pixel viewport the content starts at x = 150.
    const int contentRight = columns_.length() - columns_.offset() - (rightToLeft_ ? 0 : 1);
    const int contentBottom = rows_.length() - rows_.offset() - 1;

    firstRow_ = std::max(rows_.visualIndexAt(0), 0);
    int lastRow = rows_.visualIndexAt(rows_.height());
    // visualIndexAt gives -1 when the rows end above the viewport's bottom; the model's last row
    // then closes the range.
    lastRow = lastRow == -1 ? view_.model()->rowCount(view_.rootIndex()) - 1 : lastRow;
    firstColumn_ = columns_.visualIndexAt(0);
    int lastColumn = columns_.visualIndexAt(columns_.width());
    // Right to left, the left edge holds the highest visual column, so the ends trade places. This
    // must come before the -1 tests: a left edge without a column then means the range runs to the
    // last one.
    if (rightToLeft_) {
        std::swap(firstColumn_, lastColumn);
    }
    firstColumn_ = firstColumn_ == -1 ? 0 : firstColumn_;
    lastColumn = lastColumn == -1 ? columns_.count() - 1 : lastColumn;
    visibleColumns_ = lastColumn - firstColumn_ + 1;
    // Sized for the whole viewport, not for the region, so one index formula serves all its
    // rectangles. The max keeps a negative product from turning into a huge size_t.
    drawn_.assign(static_cast<size_t>(std::max((lastRow - firstRow_ + 1) * visibleColumns_, 0)),
                  false);

    for (QRect area : region) {
        area.setBottom(std::min(area.bottom(), contentBottom));
        if (rightToLeft_) {
            area.setLeft(std::max(area.left(), view_.viewport()->width() - contentRight));
        } else {
            area.setRight(std::min(area.right(), contentRight));
        }
        if (!area.isValid()) {
            continue;
        }
        Sections sections{columns_.visualIndexAt(area.left()), columns_.visualIndexAt(area.right()),
                          rows_.visualIndexAt(area.top()), rows_.visualIndexAt(area.bottom())};
        if (rightToLeft_) {
            std::swap(sections.left, sections.right);
        }
        sections.left = sections.left == -1 ? 0 : sections.left;
        sections.right = sections.right == -1 ? columns_.count() - 1 : sections.right;
        sections.bottom = sections.bottom == -1 ? rows_.count() - 1 : sections.bottom;
        // The top edge has no fallback: -1 there means that no row lies at it, so the rectangle
        // holds nothing to paint.
        if (sections.top == -1 || sections.top > sections.bottom) {
            continue;
        }
        PaintCells(sections);
        if (gridSize_ != 0) {
            DrawGrid(area, sections);
        }
    }
}

void ConfigListPainter::PaintCells(const Sections& area) {
    const QAbstractItemModel* model = view_.model();
    for (int visualRow = area.top; visualRow <= area.bottom; ++visualRow) {
        const int row = rows_.logicalIndex(visualRow);
        if (rows_.isSectionHidden(row)) {
            continue;
        }
        const int y = view_.rowViewportPosition(row);
        const int height = view_.rowHeight(row) - gridSize_;
        for (int visualColumn = area.left; visualColumn <= area.right; ++visualColumn) {
            // Row-major position in drawn_: with firstRow_ 10, firstColumn_ 2 and 5 visible
            // columns, visual row 12 and column 3 give 2 * 5 + 3 - 2 = 11.
            const int bit = (visualRow - firstRow_) * visibleColumns_ + visualColumn - firstColumn_;
            if (bit < 0 || bit >= static_cast<int>(drawn_.size()) || drawn_[bit]) {
                continue;
            }
            // Set on the first touch because the cell is painted whole, not just the part inside
            // this rectangle.
            drawn_[bit] = true;
            const int column = columns_.logicalIndex(visualColumn);
            if (columns_.isSectionHidden(column)) {
                continue;
            }
            const int x = view_.columnViewportPosition(column);
            const QModelIndex index = model->index(row, column, view_.rootIndex());
            if (index.isValid()) {
                // The grid line owns the cell's last pixel column, or its first one right to left,
                // so the cell is one pixel narrower and, right to left, starts one pixel later.
                PaintCell(index, QRect(x + (gridSize_ != 0 && rightToLeft_ ? 1 : 0), y,
                                       view_.columnWidth(column) - gridSize_, height));
            }
        }
    }
}

void ConfigListPainter::PaintCell(const QModelIndex& index, const QRect& rect) {
    // The cell's state as the table view hands it to the delegate.
    QStyle::State state = viewState_;
    const QItemSelectionModel* selection = view_.selectionModel();
    if (selection != nullptr && selection->isSelected(index)) {
        state |= QStyle::State_Selected;
    }
    if (index == hover_) {
        state |= QStyle::State_MouseOver;
    }
    if (viewState_ & QStyle::State_Enabled) {
        const bool enabled = (index.flags() & Qt::ItemIsEnabled) != 0;
        if (!enabled) {
            state &= ~QStyle::State_Enabled;
        }
        // Set for each cell while the view is enabled: option_ is shared, so a disabled cell's
        // colour group would otherwise carry over to the next cell.
        option_.palette.setCurrentColorGroup(enabled ? QPalette::Normal : QPalette::Disabled);
    }
    if (focus_ && index == current_) {
        state |= QStyle::State_HasFocus;
    }
    option_.rect = rect;
    option_.state = state;
    // Elsewhere the row panel lies under the delegate's opaque fill of the whole cell.
    if (state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        view_.style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option_, &painter_, &view_);
    }
    view_.itemDelegateForIndex(index)->paint(&painter_, option_, index);
}

void ConfigListPainter::DrawGrid(const QRect& area, const Sections& sections) {
    for (int visualRow = sections.top; visualRow <= sections.bottom; ++visualRow) {
        const int row = rows_.logicalIndex(visualRow);
        if (!rows_.isSectionHidden(row)) {
            // The row's last pixel, which PaintCells left free: a row at 40 with height 20 has its
            // cells on 40 to 58 and its line on 59.
            const int y = view_.rowViewportPosition(row) + view_.rowHeight(row) - 1;
            Line(area.left(), y, area.right(), y);
        }
    }
    for (int visualColumn = sections.left; visualColumn <= sections.right; ++visualColumn) {
        const int column = columns_.logicalIndex(visualColumn);
        if (!columns_.isSectionHidden(column)) {
            const int x = view_.columnViewportPosition(column) +
                          (rightToLeft_ ? 0 : view_.columnWidth(column) - 1);
            Line(x, area.top(), x, area.bottom());
        }
    }
    // Styles that want them get the outer lines where a hidden header would have been.
    if (!view_.style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option_, &view_)) {
        return;
    }
    if (columns_.isHidden()) {
        const int row = rows_.logicalIndex(sections.top);
        const int y = view_.rowViewportPosition(row);
        // The line is drawn only if the row starts exactly at the area's top; an area that begins
        // inside a row has no outer edge there.
        if (!rows_.isSectionHidden(row) && y == area.top()) {
            Line(area.left(), y, area.right(), y);
        }
    }
    if (rows_.isHidden()) {
        const int column = columns_.logicalIndex(sections.left);
        const int x = view_.columnViewportPosition(column) +
                      (rightToLeft_ ? view_.columnWidth(column) - 1 : 0);
        if (!columns_.isSectionHidden(column) && x == (rightToLeft_ ? area.right() : area.left())) {
            Line(x, area.top(), x, area.bottom());
        }
    }
}

void ConfigListPainter::Line(int x1, int y1, int x2, int y2) {
    // A QRect built from two points includes both, so equal x or equal y values give a line one
    // pixel thick.
    painter_.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), gridColour_);
}
