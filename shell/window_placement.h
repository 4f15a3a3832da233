#pragma once

#include <string>

// Where a chip window opens: its saved position when that still meets the screen, otherwise
// where it was created, with slot 1 moved 100 pixels right and down so the two windows do not
// cover each other.

struct WindowPoint {
    int x;
    int y;
};

// "PVToolDlg0" or "PVToolDlg1"; the settings keys append "-left" and "-top".
std::string PositionKeyStem(int slot);
std::string PositionLeftKey(int slot);
std::string PositionTopKey(int slot);

// savedX and savedY are -1 when absent; only both absent means no saved position.
WindowPoint ChooseWindowPosition(int savedX, int savedY, int createdLeft, int createdTop, int width,
                                 int height, int screenWidth, int screenHeight, int slot);
