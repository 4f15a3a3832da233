#pragma once

#include <QStyledItemDelegate>

// Paints the cells of a ConfigListCtrl: background, check box and one line of elided text, no
// icons. Leaner than the style's general item painting, which matters when the scan page
// redraws its list every 20 ms. Also tells the control where a cell's check box is, measured
// the same way the painting places it.
class ConfigListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The check box of the cell drawn in option.rect; empty when the cell shows none.
    QRect CheckRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    // Rows are selected whole, so the one-cell focus frame of the current cell is left out.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
