/*
 * Decodes local 8-bit text, up to its first NUL, for the box.
 */
#include "shell/message_sink.h"

#include <QString>

#include "ui/message_box.h"

void ShowMessageBox(const std::string& text) {
    ShowOkMessageBox(QString::fromLocal8Bit(text.c_str()));
}
