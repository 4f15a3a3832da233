/*
 * Draws list cells straight from the model's record: paint fills the background, puts the check
 * box into column 0, then has FittedText shorten the text and DrawCellText draw it in the room
 * left. Four stores filled while painting spare repeated work: text widths, text layouts, the
 * place of the box in its cell, and images of the box. Each is tied to what its entries depend on,
 * such as the font or the style. They are mutable members changed from const methods without a
 * lock, so painting must stay on one thread.
 */
#include "ui/config_list_delegate.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include "ui/config_list_model.h"

namespace {

// Bounds the caches: past this many entries they start again empty.
constexpr qsizetype kMaxTextWidths = 8192;
constexpr qsizetype kMaxCheckBoxes = 64;

// Separates the variants of a text that QFontMetrics::elidedText chooses between.
constexpr QChar kLengthVariantSeparator(0x9C);

QStyle* StyleOf(const QStyleOptionViewItem& option) {
    return option.widget != nullptr ? option.widget->style() : QApplication::style();
}

// The device pixel position of the painter's origin, when it maps user space one to one onto
// whole device pixels; there a copied image lands on exactly the pixels the drawing would.
bool WholePixelOrigin(const QPainter* painter) {
    // Identity and pure translation pass, scaling and rotation do not. An origin at 10.0
    // qualifies; one at 10.5 does not, since qRound makes it 11.
    const QTransform t = painter->deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == qRound(t.dx()) &&
           t.dy() == qRound(t.dy());
}

}  // namespace

// Mixes in the same fields that operator== compares, because keys that are equal must hash equal.
// A new influence on the look of the box belongs in the key first, or a wrong image would be
// copied.
size_t qHash(const ConfigListDelegate::CheckBoxKey& key, size_t salt) {
    return qHashMulti(salt, key.size.width(), key.size.height(), key.state, key.background,
                      key.text, key.palette, key.colorGroup, key.style, key.format);
}

// QFontMetrics has no default constructor, so widthMetrics_ starts from the default font until
// FittedText meets a cell with other metrics.
ConfigListDelegate::ConfigListDelegate(const ConfigListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), widthMetrics_(QFont()) {}

// The base initStyleOption sets HasCheckIndicator only when the model returns a value for
// CheckStateRole, so columns other than 0, and column 0 while boxes are hidden, end in the empty
// rectangle.
QRect ConfigListDelegate::CheckRect(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!(opt.features & QStyleOptionViewItem::HasCheckIndicator)) {
        return {};
    }
    return StyleOf(opt)->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, opt.widget);
}

void ConfigListDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~QStyle::State_HasFocus;
}

void ConfigListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The code below reads the model's record by row and column directly, so an index of another
    // model or outside the table has to leave here.
    if (index.model() != model_ || !model_->IsCell(index.row(), index.column())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int row = index.row();
    const int column = index.column();
    const QWidget* widget = option.widget;
    QStyle* style = StyleOf(option);
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // Disabled takes precedence over active. The group picks the highlight colours, so a selected
    // row looks different in a window that is not active.
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                               : QPalette::Inactive;
    // Selection overrides the cell's own background. The same brush goes to DrawCheckBox, which
    // needs to know what lies under the box.
    const QBrush background = selected ? option.palette.brush(group, QPalette::Highlight)
                                       : QBrush(FromColorRef(model_->Colors(row).bkColors[column]));
    painter->fillRect(option.rect, background);

    QRect textRect = option.rect;
    if (column == 0 && model_->CheckBoxesShown()) {
        const QRect box = CheckBoxInCell(option, index);
        DrawCheckBox(painter, option, box, model_->Checked(row), background,
                     FromColorRef(model_->Colors(row).textColors[column]));
        // QRect::right() is the last pixel inside: a box at 3 that is 13 wide ends at 15, and the
        // text area starts at 16.
        textRect.setLeft(box.right() + 1);
    }
    QString text = model_->Text(row, column);
    if (text.isEmpty()) {
        return;
    }
    // As the style's item painting shows a line break: one line, broken at the separator.
    text.replace(u'\n', QChar::LineSeparator);
    // The margin is taken off both sides: with a metric of 2 it is 3, so a cell 100 wide leaves 94
    // for text. FittedText must get this reduced width.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    textRect.adjust(margin, 0, -margin, 0);
    // Pen and font are set without saving the old ones, so the painter goes back to the caller
    // changed.
    painter->setPen(selected ? option.palette.color(group, QPalette::HighlightedText)
                             : FromColorRef(model_->Colors(row).textColors[column]));
    if (painter->font() != option.font) {
        painter->setFont(option.font);
    }
    DrawCellText(painter, textRect, static_cast<int>(ToQtAlignment(model_->Alignment(column))),
                 FittedText(text, option, textRect.width()), option.font);
}

void ConfigListDelegate::DrawCellText(QPainter* painter, const QRect& rect, int alignment,
                                      const QString& text, const QFont& font) const {
    // The stored layouts are for a single line running left to right; other text is left to
    // drawText.
    if (painter->layoutDirection() != Qt::LeftToRight || text.contains(QChar::LineSeparator)) {
        painter->drawText(rect, alignment, text);
        return;
    }
    // Entries are keyed by text alone, so a change of font makes all of them invalid at once.
    if (!(staticTextFont_ == font)) {
        staticTexts_.clear();
        staticTextFont_ = font;
    }
    auto known = staticTexts_.constFind(text);
    if (known == staticTexts_.constEnd()) {
        if (staticTexts_.size() >= kMaxTextWidths) {
            staticTexts_.clear();
        }
        QStaticText laidOut(text);
        // Without this, QStaticText guesses the format, and a cell holding something like <b>1</b>
        // could be shown as rich text instead of literally.
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), font);
        // The clear above may have invalidated the iterator; insert returns a fresh one.
        known = staticTexts_.insert(text, {laidOut, QFontMetricsF(font).horizontalAdvance(text)});
    }
    const qreal width = known->width;
    const qreal height = known->text.size().height();
    // drawText clips to its rectangle while drawStaticText does not, so text that is too large
    // would spill into neighbouring cells.
    if (width > rect.width() || height > rect.height()) {
        painter->drawText(rect, alignment, text);
        return;
    }
    // Placed in the rectangle as drawText places its one line.
    QPointF at = rect.topLeft();
    // In a width of 94, a text 40 wide moves right by 54 when right-aligned and by 27 when
    // centred; left alignment adds nothing.
    if (alignment & Qt::AlignRight) {
        at.rx() += rect.width() - width;
    } else if (alignment & Qt::AlignHCenter) {
        at.rx() += (rect.width() - width) / 2;
    }
    if (alignment & Qt::AlignBottom) {
        at.ry() += rect.height() - height;
    } else if (alignment & Qt::AlignVCenter) {
        at.ry() += (rect.height() - height) / 2;
    }
    painter->drawStaticText(at, known->text);
}

QString ConfigListDelegate::FittedText(const QString& text, const QStyleOptionViewItem& option,
                                       int width) const {
    // elidedText returns these unchanged, and takes its own way with length variants.
    if (option.textElideMode == Qt::ElideNone || text.size() <= 1) {
        return text;
    }
    if (text.contains(kLengthVariantSeparator)) {
        return option.fontMetrics.elidedText(text, option.textElideMode, width);
    }
    // Widths hold for one set of metrics only. The column width is not part of the store, so
    // resizing a column keeps the entries.
    if (!(widthMetrics_ == option.fontMetrics)) {
        textWidths_.clear();
        widthMetrics_ = option.fontMetrics;
    }
    auto known = textWidths_.constFind(text);
    if (known == textWidths_.constEnd()) {
        if (textWidths_.size() >= kMaxTextWidths) {
            textWidths_.clear();
        }
        // The width elidedText compares with the room it is given.
        known = textWidths_.insert(text, QFontMetricsF(option.fontMetrics).horizontalAdvance(text));
    }
    // The stored width is fractional: 60.0 fits into 60 pixels, 60.2 gets elided.
    if (*known <= width) {
        return text;
    }
    return option.fontMetrics.elidedText(text, option.textElideMode, width);
}

QRect ConfigListDelegate::CheckBoxInCell(const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    CheckBoxPlace& place = checkBoxPlace_;
    const QStyle* style = StyleOf(option);
    // Assumes the box depends on nothing but cell size, direction and style; whatever else moves
    // it must be compared here too. The place starts with a null style, so the first cell is
    // measured.
    if (place.cell != option.rect.size() || place.direction != option.direction ||
        place.style != style) {
        // Stored relative to the cell: a box at (3, 44) in a cell at (0, 40) is kept as (3, 4),
        // and a cell at (0, 60) then gets it at (3, 64).
        place = {option.rect.size(), option.direction, style,
                 CheckRect(option, index).translated(-option.rect.topLeft())};
    }
    return place.box.translated(option.rect.topLeft());
}

void ConfigListDelegate::DrawCheckBox(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QRect& box, bool checked, const QBrush& background,
                                      const QColor& text) const {
    // paint passes on the view's option without initStyleOption, so the focus flag has to be
    // removed here as well. Left in, it would also split the stored images by focus.
    QStyle::State state = option.state & ~QStyle::State_HasFocus;
    state |= checked ? QStyle::State_On : QStyle::State_Off;
    QStyle* style = StyleOf(option);
    // Serves both the direct drawing and the stored image, so the two cannot drift apart.
    const auto draw = [&](QPainter* target, const QRect& rect) {
        QStyleOptionViewItem check = option;
        check.rect = rect;
        check.state = state;
        check.features |= QStyleOptionViewItem::HasCheckIndicator;
        check.checkState = checked ? Qt::Checked : Qt::Unchecked;
        // The cell's text colour, as the style's item painting hands it on: some styles draw
        // the tick in it.
        check.palette.setBrush(QPalette::Text, text);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, target, option.widget);
    };

    // A copy is the drawing itself only on a plain opaque background it covers whole, at whole
    // pixels.
    const QPaintDevice* device =
        painter->paintEngine() != nullptr ? painter->paintEngine()->paintDevice() : nullptr;
    // The device type is tested before the cast to QImage below, and the null test comes before
    // that. A patterned or translucent background would need the pixels beneath, which a copied
    // image cannot know.
    if (background.style() != Qt::SolidPattern || !background.isOpaque() ||
        !option.rect.contains(box) || !WholePixelOrigin(painter) || device == nullptr ||
        device->devType() != QInternal::Image) {
        draw(painter, box);
        return;
    }
    const QImage::Format format = static_cast<const QImage*>(device)->format();
    // Uses the palette of the option, not the copy altered in draw: changing a palette gives it a
    // new cacheKey, and no lookup would ever match.
    const CheckBoxKey key{box.size(),
                          static_cast<int>(state),
                          background.color().rgba(),
                          text.rgba(),
                          option.palette.cacheKey(),
                          static_cast<int>(option.palette.currentColorGroup()),
                          style,
                          static_cast<int>(format)};
    auto cached = checkBoxes_.constFind(key);
    if (cached == checkBoxes_.constEnd()) {
        if (checkBoxes_.size() >= kMaxCheckBoxes) {
            checkBoxes_.clear();
        }
        QImage image(box.size(), format);
        // The style paints only the indicator, so the rest of the image, and whatever its soft
        // edges blend with, must already be the cell's background.
        image.fill(background.color());
        QPainter imagePainter(&image);
        draw(&imagePainter, image.rect());
        // Painting has to be finished before the image is shared with the store.
        imagePainter.end();
        cached = checkBoxes_.insert(key, image);
    }
    painter->drawImage(box.topLeft(), *cached);
}
