/*
 * Shows the log as a list whose rows hold two forms of a line: the displayed text without its line
 * end, and the full stamped line under Qt::UserRole, which Lines returns. AddLine writes a row and
 * remembers its text and the row count. FoldRepeat compares against both to gather repeats of the
 * newest entry in one counting row. LogLineDelegate splits each line at its first tab, and its
 * paint and sizeHint must use the same offsets or text would be clipped.
 */
#include "shell/log_page.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "link/format_text.h"
#include "shell/log_line.h"
#include "ui/dialog_units.h"

namespace {

// The page's place in dialog units and its one control.
constexpr int kPageWidth = 360;
constexpr int kPageHeight = 308;
// The list fills the page inside this margin: 7 + 346 + 7 = 360 across and 7 + 294 + 7 = 308 down.
// resizeEvent keeps the same margin at other sizes.
constexpr int kMargin = 7;
constexpr ControlSpec kList = {LogPage::kListId, ControlKind::Custom, nullptr, 7, 7, 346, 294};

QFont LogFont() {
    QFont font(QStringLiteral("Sans Serif"), 9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

namespace {

// A stamped line as the list shows it: without its trailing line feed.
QString ShownLine(const QString& line) {
    QString shown = line;
    // Takes off a run of line ends, which would otherwise add empty lines to the row; those inside
    // the text stay.
    while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r'))) {
        shown.chop(1);
    }
    return shown;
}

// Draws a line as its time, then its text as a block beside it, so the continuation lines of
// an entry stand under its text rather than under its time. The item's text stays the line.
class LogLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the text starts: past the widest time and a gap.
    static int TextLeft(const QFontMetrics& metrics) {
        return metrics.horizontalAdvance(QStringLiteral("00:00:00")) +
               2 * metrics.horizontalAdvance(QLatin1Char(' '));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QString line = item.text;
        // With the text gone the style draws only the background, selection and focus; the text is
        // drawn by hand below and would otherwise appear twice.
        item.text.clear();
        const QStyle* style = item.widget != nullptr ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget)
                               .adjusted(TextMargin(item), 0, 0, 0);
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // The font and pen set here must not leak into the rows painted next with the same
        // painter.
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(
            item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
            item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
        if (tab < 0) {
            painter->drawText(area, flags, line);
        } else {
            painter->drawText(area, flags, line.left(tab));
            // Only the first tab splits the line; later ones belong to the text and are expanded.
            // Shifting the whole rectangle puts every line of the block at the same left edge.
            painter->drawText(area.adjusted(TextLeft(item.fontMetrics), 0, 0, 0), flags,
                              line.mid(tab + 1));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QString line = item.text;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Only the part after the tab is measured, since the time stands beside it. An entry of
        // three lines gets the height of three, and the time adds width alone.
        const QSize text = item.fontMetrics.size(0, tab < 0 ? line : line.mid(tab + 1));
        const int left = tab < 0 ? 0 : TextLeft(item.fontMetrics);
        const int margins = 2 * TextMargin(item) + 2;
        return QSize(
            left + text.width() + margins,
            std::max(QStyledItemDelegate::sizeHint(option, index).height(), text.height() + 2));
    }

private:
    static int TextMargin(const QStyleOptionViewItem& item) {
        const QStyle* style = item.widget != nullptr ? item.widget->style() : QApplication::style();
        // Matches the style's own inset for item text, so the hand-drawn text starts where the
        // style would put it.
        return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    }
};

}  // namespace

LogPage::LogPage(QWidget* parent)
    : QWidget(parent), list_(new QListWidget(this)), clock_([] { return std::time(nullptr); }) {
    const DialogUnits units(font());
    resize(units.ToPixels(kPageWidth, kPageHeight));
    DialogUnits::SetControlId(list_, kListId);
    units.Place(list_, kList);
    list_->setFont(LogFont());
    // The view does not take ownership of a delegate, so the list is made its parent to have it
    // deleted too.
    list_->setItemDelegate(new LogLineDelegate(list_));
    list_->setAccessibleName(QStringLiteral("Msg"));  // as its tab reads
    list_->setSortingEnabled(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusProxy(list_);
}

void LogPage::AddLine(const std::string& text) {
    const QString line = QString::fromLocal8Bit(FormatLogLine(clock_(), text).c_str());
    auto* item = new QListWidgetItem(ShownLine(line));
    item->setData(Qt::UserRole, line);
    list_->addItem(item);
    lastText_ = text;
    // The count marks this row as the newest; a row added by other means changes it and stops
    // FoldRepeat from folding.
    lastEnd_ = list_->count();
    repeats_ = 0;
}

bool LogPage::FoldRepeat(const std::string& text) {
    // A repeat counts only while the last entry, or its counting row, is still at the end of the
    // list.
    if (lastEnd_ != list_->count() || text != lastText_) {
        return false;
    }
    ++repeats_;
    const QString line = QString::fromLocal8Bit(
        FormatLogLine(clock_(), FormatText("(repeated %d times)", repeats_)).c_str());
    // The first repeat gets a row of its own and later ones rewrite it. Three equal texts leave
    // two rows: the text, then "(repeated 2 times)" with the time of the latest.
    QListWidgetItem* item = repeats_ == 1 ? new QListWidgetItem : list_->item(list_->count() - 1);
    item->setText(ShownLine(line));
    item->setData(Qt::UserRole, line);
    if (repeats_ == 1) {
        list_->addItem(item);
    }
    // Takes in the counting row, so the next repeat still finds its entry at the end. lastText_
    // stays the original text.
    lastEnd_ = list_->count();
    return true;
}

void LogPage::AddRepeatableLine(const std::string& text) {
    if (!FoldRepeat(text)) {
        AddLine(text);
    }
}

void LogPage::AddErrorLine(const std::string& text) {
    // Goes straight to AddLine, so equal errors each get a row and the repeat count starts afresh.
    AddLine(kErrorMark + text);
}

QStringList LogPage::Lines() const {
    QStringList lines;
    for (int i = 0; i < list_->count(); ++i) {
        lines << list_->item(i)->data(Qt::UserRole).toString();
    }
    return lines;
}

void LogPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The list keeps its margins when the tab host fits the page to its display area.
    const DialogUnits units(font());
    const int x = units.ToPixelsX(kMargin);
    const int y = units.ToPixelsY(kMargin);
    // Taking the margin off twice leaves the same gap on the right and at the bottom.
    list_->setGeometry(x, y, width() - 2 * x, height() - 2 * y);
}
