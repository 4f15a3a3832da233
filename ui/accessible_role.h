#pragma once

#include <QAccessible>

// Gives the widgets of one class (its exact class name) an accessible role of their own, for
// where Qt's default would tell a screen reader the wrong kind: a plain top-level QWidget is a
// client area ("filler" to AT-SPI), a QFrame a border ("frame", as a window is). Safe to call
// again with the same class; the last role given holds.
void SetAccessibleRole(const char* className, QAccessible::Role role);
