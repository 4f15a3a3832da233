#include "window_placement.h"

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
                                 int height, int screenWidth, int screenHeight, int slot) {
    const bool saved = !(savedX == -1 && savedY == -1);
    const bool usable = saved && savedX + width >= 0 && savedX <= screenWidth &&
                        savedY + height >= 0 && savedY <= screenHeight;
    if (usable) {
        return {savedX, savedY};
    }
    const int shift = slot == 1 ? 100 : 0;
    return {createdLeft + shift, createdTop + shift};
}
