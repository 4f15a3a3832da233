#include "shell/owner_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

namespace {

void Post(QObject* to, QEvent::Type type) {
    QCoreApplication::postEvent(to, new QEvent(type));
}

// Events posted while delivering (the owner's close request) need another round.
void Deliver() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(OwnerWindow, EndsOnlyWhenTheCountReturnsToZero) {
    QPointer<OwnerWindow> owner = new OwnerWindow;
    QSignalSpy ended(owner.data(), &OwnerWindow::Ended);
    Post(owner, WM_MAINWND_ADDED);
    Post(owner, WM_MAINWND_ADDED);
    EXPECT_EQ(owner->windowCount(), 0);  // posted: counted once the loop runs
    Deliver();
    EXPECT_EQ(owner->windowCount(), 2);
    Post(owner, WM_MAINWND_CLOSED);
    Deliver();
    EXPECT_EQ(owner->windowCount(), 1);
    EXPECT_EQ(ended.count(), 0);
    Post(owner, WM_MAINWND_CLOSED);
    Deliver();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(owner.isNull());  // deleted itself after the close request
}

TEST(OwnerWindow, OpenAndCloseQueuedTogetherStillEndAfterTheLast) {
    // Both windows announced and one closed before the loop ran.
    QPointer<OwnerWindow> owner = new OwnerWindow;
    QSignalSpy ended(owner.data(), &OwnerWindow::Ended);
    Post(owner, WM_MAINWND_ADDED);
    Post(owner, WM_MAINWND_ADDED);
    Post(owner, WM_MAINWND_CLOSED);
    Deliver();
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(owner->windowCount(), 1);
    delete owner.data();
}

TEST(OwnerWindow, MessageNumbers) {
    EXPECT_EQ(static_cast<int>(WM_MAINWND_ADDED), 0x453);
    EXPECT_EQ(static_cast<int>(WM_MAINWND_CLOSED), 0x454);
}

}  // namespace
