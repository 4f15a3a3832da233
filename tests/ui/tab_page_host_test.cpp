#include "ui/tab_page_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A page with one edit field, so focus has somewhere to go.
QWidget* MakePage(const QString& name) {
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name + "-edit");
    page->setFocusProxy(edit);
    page->resize(50, 40);
    return page;
}

// A host of three pages in a shown window, laid out as owners do: all pages added, then one
// layout with resizing.
class TabPageHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(500, 400);
        host_ = new TabPageHost(&window_);
        host_->setGeometry(10, 10, 420, 300);
        for (const char* name : {"Msg", "Reg/Mem", "SNR"}) {
            QWidget* page = MakePage(name);
            page->setParent(host_);
            pages_.push_back(page);
            host_->AddPage(page, name);
        }
        host_->LayoutPages(nullptr, true);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    void ClickTab(int index) {
        QTabBar* bar = host_->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // Which pages are visible, as a string of 0 and 1.
    std::string Visible() const {
        std::string shown;
        for (QWidget* page : pages_) {
            shown += page->isVisible() ? '1' : '0';
        }
        return shown;
    }

    QWidget window_;
    TabPageHost* host_ = nullptr;
    std::vector<QWidget*> pages_;
};

TEST(TabPageHostAlone, FirstPageShownLaterOnesHiddenAndNotResized) {
    QWidget window;
    auto* host = new TabPageHost(&window);
    host->resize(300, 200);
    window.show();
    QWidget* first = MakePage("a");
    QWidget* second = MakePage("b");
    host->AddPage(first, "A");
    host->AddPage(second, "B");
    EXPECT_EQ(first->parentWidget(), host);  // taken over
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(host->current(), 0);
    EXPECT_EQ(host->tabBar()->count(), 2);
    // Moved to the display area, keeping their own size until the owner's final layout.
    EXPECT_EQ(second->pos(), host->DisplayArea().topLeft());
    EXPECT_EQ(second->size(), QSize(50, 40));
}

// Owners build their hosts before the window first shows. A second tab added to a bar that
// had room for one only is where a hidden bar's layout used to go stale.
TEST(TabPageHostAlone, HostBuiltHiddenPlacesPagesBelowTabZero) {
    QWidget window;
    auto* host = new TabPageHost(&window);
    host->setGeometry(12, 12, 746, 529);
    std::vector<QWidget*> pages;
    for (const char* name : {"Msg", "Reg/Mem"}) {
        pages.push_back(MakePage(name));
        host->AddPage(pages.back(), name);
    }
    host->LayoutPages(nullptr, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect tab0 = host->tabBar()->tabRect(0).translated(host->tabBar()->pos());
    for (QWidget* page : pages) {
        EXPECT_EQ(page->geometry().left(), tab0.left());
        EXPECT_EQ(page->geometry(), host->DisplayArea());
    }
}

TEST_F(TabPageHostTest, PagesCoverTheDisplayAreaOnePixelInside) {
    const QRect tab0 = host_->tabBar()->tabRect(0).translated(host_->tabBar()->pos());
    for (QWidget* page : pages_) {
        const QRect g = page->geometry();
        EXPECT_EQ(g.left(), tab0.left());
        EXPECT_EQ(g.top(), tab0.top() + tab0.height() + 1);  // one below the tab row
        EXPECT_EQ(g.left() + g.width(), host_->width() - 1);
        EXPECT_EQ(g.top() + g.height(), host_->height() - 1);
    }
    EXPECT_EQ(Visible(), "100");
}

TEST_F(TabPageHostTest, ClickShowsThePageAndGivesItFocus) {
    ClickTab(2);
    EXPECT_EQ(host_->current(), 2);
    EXPECT_EQ(Visible(), "001");
    EXPECT_EQ(window_.focusWidget(), pages_[2]->focusProxy());
    ClickTab(1);
    EXPECT_EQ(host_->current(), 1);
    EXPECT_EQ(Visible(), "010");
}

TEST_F(TabPageHostTest, ClickOnTheCurrentTabChangesNothing) {
    QWidget* other = new QLineEdit(&window_);
    other->move(0, 350);
    other->show();
    other->setFocus();
    ClickTab(0);
    EXPECT_EQ(host_->current(), 0);
    EXPECT_EQ(Visible(), "100");
    EXPECT_NE(window_.focusWidget(), pages_[0]->focusProxy());
}

TEST_F(TabPageHostTest, KeyboardSelectionShowsTheSelectedPage) {
    // The tab row keeps the focus, so the next arrow key moves on again.
    QTabBar* bar = host_->tabBar();
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->currentIndex(), 1);
    EXPECT_EQ(host_->current(), 1);
    EXPECT_EQ(Visible(), "010");
    EXPECT_EQ(window_.focusWidget(), bar);
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(Visible(), "001");
    QTest::keyClick(bar, Qt::Key_Left);
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(host_->current(), 0);
    EXPECT_EQ(Visible(), "100");
}

// From inside a page, as a tab widget's keys do: on, round the end, back, with the focus.
TEST_F(TabPageHostTest, CtrlTabAndCtrlPageKeysStepThroughThePages) {
    ClickTab(0);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int index;
        const char* visible;
    } steps[] = {{Qt::Key_Tab, Qt::ControlModifier, 1, "010"},
                 {Qt::Key_PageDown, Qt::ControlModifier, 2, "001"},
                 {Qt::Key_Tab, Qt::ControlModifier, 0, "100"},
                 {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2, "001"},
                 {Qt::Key_PageUp, Qt::ControlModifier, 1, "010"}};
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        EXPECT_EQ(host_->tabBar()->currentIndex(), step.index);
        EXPECT_EQ(Visible(), step.visible);
        EXPECT_TRUE(
            pages_[static_cast<size_t>(step.index)]->isAncestorOf(QApplication::focusWidget()));
    }
}

TEST_F(TabPageHostTest, RemoveAllPagesDeletesPagesAndStartsAgain) {
    ClickTab(2);
    std::vector<QPointer<QWidget>> watched(pages_.begin(), pages_.end());
    // A page already gone is only forgotten.
    delete pages_[1];
    host_->RemoveAllPages();
    for (const QPointer<QWidget>& page : watched) {
        EXPECT_TRUE(page.isNull());
    }
    EXPECT_EQ(host_->pageCount(), 0);
    EXPECT_EQ(host_->tabBar()->count(), 0);
    EXPECT_EQ(host_->current(), 0);
    QWidget* fresh = MakePage("again");
    host_->AddPage(fresh, "Again");
    EXPECT_TRUE(fresh->isVisible());
}

TEST(TabPageHostAlone, DestroyingTheHostDeletesItsPages) {
    auto* host = new TabPageHost;
    QPointer<QWidget> page = MakePage("p");
    host->AddPage(page, "P");
    delete host;
    EXPECT_TRUE(page.isNull());
}

}  // namespace
