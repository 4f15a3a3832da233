/*
 * Posted open and close events drive a count; its fall from one to zero posts a Close event, whose
 * handling emits Ended and schedules deletion.
 */
#include "shell/owner_window.h"

#include <QCoreApplication>

OwnerWindow::OwnerWindow(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("PVTool Main Window"));
}

bool OwnerWindow::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == WM_MAINWND_ADDED) {
        ++count_;
        return true;
    }
    if (type == WM_MAINWND_CLOSED) {
        // The window that takes the count from 1 to 0 was the last one.
        if (count_-- == 1) {
            QCoreApplication::postEvent(this, new QEvent(QEvent::Close));
        }
        return true;
    }
    if (type == QEvent::Close) {
        emit Ended();
        // Deferred, as the object is still inside its own event handler.
        deleteLater();
        return true;
    }
    return QObject::event(event);
}
