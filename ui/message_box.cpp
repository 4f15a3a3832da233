#include "ui/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// A title bar's icon and its minimise, maximise and close buttons, with their gaps, in line
// heights of the title's font (about 20 pixels each at 9 points).
constexpr int kDecorationLines = 8;

}  // namespace

int WidthForTitle(const QString& title) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return metrics.horizontalAdvance(title) + kDecorationLines * metrics.height();
}

void ShowOkMessageBox(const QString& text, QWidget* parent) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    // QMessageBox sizes itself from its text and ignores a minimum width; a spacer across its
    // grid holds it open.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(WidthForTitle(box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}
