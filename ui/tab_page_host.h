#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class QTabBar;

// A tab control that owns one page widget per tab and shows the page of the selected tab in
// the display area below the tab row. Tabs are only ever appended; tab i is always page i.
//
// Any change of the selected tab, by mouse or keyboard, shows that tab's page, so the page on
// display is always the selected one. A mouse click also gives the page the keyboard focus; a
// keyboard change leaves the focus on the tab row so the arrow keys keep moving along it.
class TabPageHost : public QWidget {
    Q_OBJECT

public:
    explicit TabPageHost(QWidget* parent = nullptr);
    ~TabPageHost() override;

    // Takes over the page (made a child of the host when it is not yet) and appends a tab.
    // The first page is shown, later ones hidden; the page is moved, not resized.
    void AddPage(QWidget* page, const QString& title);
    // Places one page, or every page when page is nullptr, over the display area, sized to it
    // when resize is true; the current page is shown and the others hidden.
    void LayoutPages(QWidget* page, bool resize);
    // Removes every tab, deletes every page still alive and starts again from page 0.
    void RemoveAllPages();

    int current() const { return current_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    QWidget* page(int index) const;
    QTabBar* tabBar() const { return bar_; }
    // The rectangle a page covers: from tab 0's left edge and one pixel below the tab row to
    // one pixel inside the right and bottom edges.
    QRect DisplayArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPage(int index, bool giveFocus);
    // The page `step` places along, round the ends, shown with the focus.
    void StepPage(int step);
    void OnTabPressed(int before);
    void FitTabBar();

    QTabBar* bar_;
    std::vector<QPointer<QWidget>> pages_;
    int current_ = 0;
};
