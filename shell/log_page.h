#pragma once

#include <QStringList>
#include <QWidget>
#include <ctime>
#include <functional>
#include <string>

class QListWidget;

// The "Msg" page of a chip window: time-stamped lines in the order added, failures marked with
// "*** ". Lines are never removed; the list does not follow new lines, so a user reading back
// is not pulled away.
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
};
