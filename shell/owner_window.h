#pragma once

#include <QEvent>
#include <QObject>

// Posted by a chip window to its owner when it opens and when it closes. The numbers are the
// window messages the rest of the program knows them by.
inline constexpr QEvent::Type WM_MAINWND_ADDED = static_cast<QEvent::Type>(0x453);
inline constexpr QEvent::Type WM_MAINWND_CLOSED = static_cast<QEvent::Type>(0x454);

// The hidden owner of the chip windows: counts the open ones and, when the last one has
// closed, ends the program. The counts arrive as posted events, so they catch up with the
// windows once the event loop runs, before any user input.
class OwnerWindow : public QObject {
    Q_OBJECT

public:
    explicit OwnerWindow(QObject* parent = nullptr);

    int windowCount() const { return count_; }

signals:
    // The close request after the last chip window: the event loop is to end. The object
    // deletes itself afterwards.
    void Ended();

protected:
    bool event(QEvent* event) override;

private:
    int count_ = 0;
};
