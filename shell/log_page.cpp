#include "shell/log_page.h"

#include <QFont>
#include <QListWidget>
#include <QScrollBar>

#include "shell/log_line.h"
#include "ui/dialog_units.h"

namespace {

// The page's place in dialog units and its one control.
constexpr int kPageWidth = 360;
constexpr int kPageHeight = 308;
constexpr int kMargin = 7;
constexpr ControlSpec kList = {LogPage::kListId, ControlKind::Custom, nullptr, 7, 7, 346, 294};

QFont LogFont() {
    QFont font(QStringLiteral("Sans Serif"), 9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace

LogPage::LogPage(QWidget* parent)
    : QWidget(parent), list_(new QListWidget(this)), clock_([] { return std::time(nullptr); }) {
    const DialogUnits units(font());
    resize(units.ToPixels(kPageWidth, kPageHeight));
    DialogUnits::SetControlId(list_, kListId);
    units.Place(list_, kList);
    list_->setFont(LogFont());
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
    QString shown = line;
    while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r'))) {
        shown.chop(1);
    }
    auto* item = new QListWidgetItem(shown);
    item->setData(Qt::UserRole, line);
    list_->addItem(item);
}

void LogPage::AddErrorLine(const std::string& text) {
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
    list_->setGeometry(x, y, width() - 2 * x, height() - 2 * y);
}
