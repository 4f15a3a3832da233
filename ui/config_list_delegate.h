#pragma once

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QStyledItemDelegate>

class ConfigListModel;

// Paints the cells of a ConfigListCtrl: background, check box and one line of elided text, no
// icons. Leaner than the style's general item painting, which matters when the scan page
// redraws its list every 20 ms: a cell is drawn from the model's record and the view's option
// as given, without building a style option of its own; a text is measured and laid out once
// and elided only when it does not fit; a check box is drawn by the style once per look and then
// copied. Also tells the control where a cell's check box is, measured the same way the painting
// places it.
class ConfigListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ConfigListDelegate(const ConfigListModel* model, QObject* parent);

    // The check box of the cell drawn in option.rect; empty when the cell shows none.
    QRect CheckRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    // Rows are selected whole, so the one-cell focus frame of the current cell is left out.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // What the style's item painting shows of text in width pixels: the text, or its elided
    // form when it is wider.
    QString FittedText(const QString& text, const QStyleOptionViewItem& option, int width) const;
    // drawText of one line in rect, from a layout made once per text and font where that
    // lands on the same pixels (left to right, no line separator, not larger than rect).
    void DrawCellText(QPainter* painter, const QRect& rect, int alignment, const QString& text,
                      const QFont& font) const;
    // Where CheckRect puts the box in the cell of option.rect, found once per cell size.
    QRect CheckBoxInCell(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void DrawCheckBox(QPainter* painter, const QStyleOptionViewItem& option, const QRect& box,
                      bool checked, const QBrush& background, const QColor& text) const;

    const ConfigListModel* model_;

    // Widths of texts drawn in one font, so a value seen before is not measured again.
    mutable QHash<QString, qreal> textWidths_;
    mutable QFontMetrics widthMetrics_;

    // Texts laid out in one font: a value seen before is drawn without shaping it again.
    struct LaidOutText {
        QStaticText text;
        qreal width;  // the advance, which drawText aligns by
    };
    mutable QHash<QString, LaidOutText> staticTexts_;
    mutable QFont staticTextFont_;

    // The check box's place relative to its cell's top left, for one cell size.
    struct CheckBoxPlace {
        QSize cell;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        const QStyle* style = nullptr;
        QRect box;
    };
    mutable CheckBoxPlace checkBoxPlace_;

    // Check boxes as the style draws them, on their cell's background.
    struct CheckBoxKey {
        QSize size;
        int state;
        QRgb background;
        QRgb text;
        qint64 palette;  // of the view, before the text colour is put in
        int colorGroup;
        const QStyle* style;
        int format;
        bool operator==(const CheckBoxKey&) const = default;
    };
    friend size_t qHash(const CheckBoxKey& key, size_t salt);
    mutable QHash<CheckBoxKey, QImage> checkBoxes_;
};
