#pragma once

#include <string>
#include <vector>

// Where a chip window opens: its saved position when that still meets the screen, otherwise
// where it was created, with slot 1 moved 100 pixels right and down so the two windows do not
// cover each other.

struct WindowPoint {
    int x;
    int y;
};

// A screen's rectangle on the desktop.
struct ScreenRect {
    int x;
    int y;
    int width;
    int height;
};

// "PVToolDlg0" or "PVToolDlg1"; the settings keys append "-left" and "-top".
std::string PositionKeyStem(int slot);
std::string PositionLeftKey(int slot);
std::string PositionTopKey(int slot);

// savedX and savedY are -1 when absent; only both absent means no saved position. A saved
// position is used when the window placed there meets one of the screens (edges touching
// count); on a single screen at the origin that is x + width >= 0, x <= screen width,
// y + height >= 0 and y <= screen height.
WindowPoint ChooseWindowPosition(int savedX, int savedY, int createdLeft, int createdTop, int width,
                                 int height, const std::vector<ScreenRect>& screens, int slot);
// The same with the primary screen alone, at the origin.
WindowPoint ChooseWindowPosition(int savedX, int savedY, int createdLeft, int createdTop, int width,
                                 int height, int screenWidth, int screenHeight, int slot);
