#include "ui/tab_page_host.h"

#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <functional>

namespace {

// Where tab 0 starts inside the host, as the platform's tab control draws it.
constexpr int kTabInset = 2;

// Tells the host after the bar has handled a press, so it knows the press was the mouse's.
class HostTabBar : public QTabBar {
public:
    HostTabBar(QWidget* parent, std::function<void(int)> afterPress)
        : QTabBar(parent), afterPress_(std::move(afterPress)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const int before = currentIndex();
        QTabBar::mousePressEvent(event);
        if (event->button() == Qt::LeftButton) {
            afterPress_(before);
        }
    }

private:
    std::function<void(int)> afterPress_;
};

}  // namespace

TabPageHost::TabPageHost(QWidget* parent)
    : QWidget(parent), bar_(new HostTabBar(this, [this](int before) { OnTabPressed(before); })) {
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->move(kTabInset, kTabInset);
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) { ShowPage(index, false); });
    // The keys of a tab widget, wherever the focus is inside the host: Ctrl+Tab and
    // Ctrl+Page Down to the next page, Ctrl+Shift+Tab and Ctrl+Page Up back, round the ends.
    const struct {
        QKeySequence keys;
        int step;
    } moves[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                 {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                 {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    for (const auto& move : moves) {
        auto* shortcut = new QShortcut(move.keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, step = move.step] { StepPage(step); });
    }
}

void TabPageHost::StepPage(int step) {
    const int count = pageCount();
    if (count < 2) {
        return;
    }
    const int index = ((bar_->currentIndex() + step) % count + count) % count;
    bar_->setCurrentIndex(index);
    // The page left had the focus: the one shown takes it.
    ShowPage(index, true);
}

TabPageHost::~TabPageHost() {
    RemoveAllPages();
}

QWidget* TabPageHost::page(int index) const {
    if (index < 0 || index >= pageCount()) {
        return nullptr;
    }
    return pages_[static_cast<size_t>(index)];
}

void TabPageHost::AddPage(QWidget* page, const QString& title) {
    if (page == nullptr) {
        return;
    }
    if (page->parentWidget() != this) {
        page->setParent(this);
    }
    pages_.emplace_back(page);
    // The bar lays its tabs out when one is added, and again on a resize only once it is
    // shown: give it all the room first, or a host built hidden keeps the scrolled layout of a
    // bar too narrow for the new tab, and its pages are placed by that.
    bar_->resize(qMax(0, width() - 2 * kTabInset), bar_->height());
    // The first tab added becomes the selected one; the signal it sends finds its page listed.
    bar_->addTab(title);
    FitTabBar();
    LayoutPages(page, false);
}

QRect TabPageHost::DisplayArea() const {
    const QRect tab0 = bar_->count() > 0 ? bar_->tabRect(0).translated(bar_->pos())
                                         : QRect(kTabInset, kTabInset, 0, 0);
    const int left = tab0.left();
    const int top = tab0.top() + tab0.height() + 1;
    return QRect(left, top, width() - left - 1, height() - top - 1);
}

void TabPageHost::LayoutPages(QWidget* page, bool resize) {
    const QRect area = DisplayArea();
    for (int i = 0; i < pageCount(); ++i) {
        QWidget* p = pages_[static_cast<size_t>(i)];
        if (p == nullptr || (page != nullptr && p != page)) {
            continue;
        }
        p->move(area.topLeft());
        if (resize) {
            p->resize(area.size());
        }
        p->raise();
        p->setVisible(i == current_);
    }
}

void TabPageHost::ShowPage(int index, bool giveFocus) {
    if (index < 0 || index >= pageCount()) {
        return;
    }
    if (index != current_) {
        if (QWidget* old = page(current_)) {
            old->hide();
        }
        current_ = index;
    }
    if (QWidget* shown = page(current_)) {
        shown->show();
        if (giveFocus) {
            shown->setFocus(Qt::MouseFocusReason);
        }
    }
}

void TabPageHost::OnTabPressed(int before) {
    // A press on the tab already selected changes nothing.
    if (bar_->currentIndex() != before) {
        ShowPage(bar_->currentIndex(), true);
    }
}

void TabPageHost::RemoveAllPages() {
    // Take the list first: removing tabs changes the selection, which must not touch pages
    // that are being deleted.
    std::vector<QPointer<QWidget>> pages;
    pages.swap(pages_);
    while (bar_->count() > 0) {
        bar_->removeTab(bar_->count() - 1);
    }
    for (QPointer<QWidget>& p : pages) {
        delete p.data();
    }
    current_ = 0;
}

void TabPageHost::paintEvent(QPaintEvent*) {
    // The panel under the tab row, drawn by the style as for a tab widget.
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.tabBarSize = bar_->size();
    option.tabBarRect = bar_->geometry();
    option.leftCornerWidgetSize = QSize(0, 0);
    option.rightCornerWidgetSize = QSize(0, 0);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    const int top = bar_->geometry().bottom() + 1 - overlap;
    option.rect = QRect(0, top, width(), height() - top);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

void TabPageHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitTabBar();
}

void TabPageHost::FitTabBar() {
    const QSize hint = bar_->sizeHint();
    bar_->resize(qMax(0, qMin(hint.width(), width() - 2 * kTabInset)), hint.height());
}
