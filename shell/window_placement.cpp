/*
 * Chooses where a chip window opens and builds the settings keys of its position. The form taking
 * one screen's size wraps it in a list and hands over to the form that tests every screen.
 */
#include "shell/window_placement.h"

#include "link/format_text.h"

std::string PositionKeyStem(int slot) {
    return FormatText("PVToolDlg%d", slot);
}
std::string PositionLeftKey(int slot) {
    return PositionKeyStem(slot) + "-left";
}
std::string PositionTopKey(int slot) {
    return PositionKeyStem(slot) + "-top";
}

WindowPoint ChooseWindowPosition(int savedX, int savedY, int createdLeft, int createdTop, int width,
                                 int height, const std::vector<ScreenRect>& screens, int slot) {
    // A single -1 is still a saved position: (-1, 40) counts, (-1, -1) does not.
    const bool saved = !(savedX == -1 && savedY == -1);
    bool usable = false;
    for (const ScreenRect& screen : screens) {
        // With width 400 and a screen starting at x = 0, savedX = -400 still passes, as -400 + 400
        // >= 0.
        usable = usable || (savedX + width >= screen.x && savedX <= screen.x + screen.width &&
                            savedY + height >= screen.y && savedY <= screen.y + screen.height);
    }
    if (saved && usable) {
        return {savedX, savedY};
    }
    const int shift = slot == 1 ? 100 : 0;
    return {createdLeft + shift, createdTop + shift};
}

WindowPoint ChooseWindowPosition(int savedX, int savedY, int createdLeft, int createdTop, int width,
                                 int height, int screenWidth, int screenHeight, int slot) {
    return ChooseWindowPosition(savedX, savedY, createdLeft, createdTop, width, height,
                                {{0, 0, screenWidth, screenHeight}}, slot);
}
