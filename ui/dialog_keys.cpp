/*
 * Accepts Escape, Return and the keypad's Enter, and leaves other key events untouched.
 */
#include "ui/dialog_keys.h"

#include <QKeyEvent>

bool SwallowDialogKeys(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return true;
        default:
            return false;
    }
}
