/*
 * Wraps layout items into rows that fit the given width. Arrange does the work for both callers:
 * heightForWidth runs it only to measure, setGeometry runs it to place, so the height promised and
 * the rows made follow the same rules. Empty items, such as hidden widgets, take neither room nor
 * spacing in it. The layout owns the items in items_ until takeAt hands them out.
 */
#include "ui/flow_layout.h"

#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
}

FlowLayout::~FlowLayout() {
    // takeAt returns nullptr once the list is empty, which ends the loop. Deleting an item that
    // wraps a widget leaves the widget itself alone.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int FlowLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    // The width includes the margins; Arrange takes them off and adds the vertical ones back to
    // its result.
    return Arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item: every other item can go on a row of its own.
    QSize size;
    for (const QLayoutItem* item : items_) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // All on one row.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        width += (width > 0 ? spacing() : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int FlowLayout::Arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    int top = area.y();
    int used = 0;  // the height of the rows before this one
    // One row at a time: its items first measured, then placed centred in its height.
    for (qsizetype first = 0; first < items_.size();) {
        int width = 0;
        int height = 0;
        qsizetype end = first;
        for (; end < items_.size(); ++end) {
            const QLayoutItem* item = items_.at(end);
            if (item->isEmpty()) {
                continue;
            }
            const int w = item->sizeHint().width();
            const int next = width + (width > 0 ? gap : 0) + w;
            // With width 200 and gap 6, items 80, 90 and 60 wide reach 80, then 176, then 242, so
            // the third starts a new row. The width > 0 test lets a row's first item stay even if
            // it is too wide; without it the row would end where it began and the outer loop would
            // never advance.
            if (width > 0 && next > area.width()) {
                break;
            }
            width = next;
            height = std::max(height, item->sizeHint().height());
        }
        if (place) {
            int x = area.x();
            for (qsizetype i = first; i < end; ++i) {
                QLayoutItem* item = items_.at(i);
                if (item->isEmpty()) {
                    continue;
                }
                const QSize hint = item->sizeHint();
                // An item wider than the whole area is narrowed to it instead of sticking out.
                const int w = std::min(hint.width(), area.width());
                item->setGeometry(QRect(x, top + (height - hint.height()) / 2, w, hint.height()));
                x += w + gap;
            }
        }
        // A row of only empty items has height 0 and adds no gap. Rows 30 and 25 high with gap 6
        // make used 30, then 61, and the second row starts 36 below the area's top.
        if (height > 0) {
            used += (used > 0 ? gap : 0) + height;
            top = area.y() + used + gap;
        }
        first = end;
    }
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}
