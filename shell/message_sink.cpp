#include "shell/message_sink.h"

#include <QCoreApplication>
#include <QMessageBox>

void ShowMessageBox(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                    QString::fromLocal8Bit(text.c_str()), QMessageBox::Ok);
    box.exec();
}
