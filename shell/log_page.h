#pragma once

#include <QStringList>
#include <QWidget>
#include <ctime>
#include <functional>
#include <string>

class QListWidget;

// The "Msg" page of a chip window: time-stamped lines in the order added, failures marked with
// "*** ". Lines are never removed; the list does not follow new lines, so a user reading back
// is not pulled away. The continuation lines of an entry stand under its text, not its time;
// a periodic job's repeated line is counted rather than repeated (FoldRepeat).
class LogPage : public QWidget {
    Q_OBJECT

public:
    // Control ids of the page's table.
    static constexpr int kListId = 1071;

    explicit LogPage(QWidget* parent = nullptr);

    // Texts are 8-bit text in the local code page, stored unchanged after the time stamp (a
    // trailing line feed stays part of the line; the list shows the line without it).
    void AddLine(const std::string& text);
    void AddErrorLine(const std::string& text);
    // The text added last, added again with nothing logged between: counted in a line
    // "(repeated N times)" under it (a line stamped with the latest repeat's time) instead of
    // standing twice; true then. False, and nothing added, for any other text.
    bool FoldRepeat(const std::string& text);
    // FoldRepeat, or else AddLine.
    void AddRepeatableLine(const std::string& text);

    // The lines as added, time stamps included.
    QStringList Lines() const;
    QListWidget* list() const { return list_; }

    // The time a line is stamped with; the system clock unless replaced.
    void SetClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QListWidget* list_;
    std::function<std::time_t()> clock_;
    // The text of the last line added, the list's length after it (and after its repeat
    // line), and how often it came again since.
    std::string lastText_;
    int lastEnd_ = -1;
    int repeats_ = 0;
};
