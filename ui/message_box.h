#pragma once

#include <QString>

class QWidget;

// A message box with an OK button, as the program shows its messages: the title is the
// application's name, the text as given. The box is made at least wide enough for its title
// beside a window manager's icon and buttons, so a short text does not leave the title cut
// ("PV...ol"). Returns when the user closes it.
void ShowOkMessageBox(const QString& text, QWidget* parent = nullptr);

// The least width of a window whose title bar shows title whole: the title in a bold face of
// the application font, and room for a window manager's icon and three buttons.
int WidthForTitle(const QString& title);
