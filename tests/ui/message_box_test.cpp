#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

// A message box of a short text is still wide enough for its whole title beside a window
// manager's icon and buttons, and no narrower than its text needs when that is long.
TEST(OkMessageBox, IsWideEnoughForItsTitle) {
    QCoreApplication::setApplicationName(QStringLiteral("PVTool"));
    const struct {
        QString text;
    } cases[] = {{QStringLiteral("Save all reg OK.")}, {QString(300, QLatin1Char('W'))}};
    for (const auto& c : cases) {
        int width = 0;
        QString title;
        QString text;
        // Looked at once the box is shown, then closed as its OK button would.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            width = box->width();
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        ShowOkMessageBox(c.text);
        EXPECT_EQ(title, "PVTool");
        EXPECT_EQ(text, c.text);
        EXPECT_GE(width, WidthForTitle(title)) << c.text.size();
    }
}

}  // namespace
