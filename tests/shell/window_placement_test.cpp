/*
 * Checks how a tool window's saved position is keyed per slot and when that position is used
 * again. Tables of PlaceCase rows feed two parameterized tests, one passing a single screen size
 * and the other a list of screen rectangles. Both expect the saved point back unchanged if the
 * window there still touches a screen, and otherwise the creation point shifted by slot.
 */
#include "shell/window_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, Keys) {
    EXPECT_EQ(PositionLeftKey(0), "PVToolDlg0-left");
    EXPECT_EQ(PositionTopKey(0), "PVToolDlg0-top");
    EXPECT_EQ(PositionLeftKey(1), "PVToolDlg1-left");
    EXPECT_EQ(PositionTopKey(1), "PVToolDlg1-top");
}

struct PlaceCase {
    const char* what;
    // -1 counts as "nothing saved" only when both values are -1; a single -1 is used as a real
    // coordinate.
    int savedX, savedY;
    // Shifts only the default position: slot 1 turns (50, 40) into (150, 140), while a usable
    // saved point stays put.
    int slot;
    int x, y;
};

// A 700 by 620 window created at (50, 40) on a 1920 by 1080 screen.
class PlacementTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlacementTest, ChoosesSavedOrDefault) {
    const PlaceCase& c = GetParam();
    const WindowPoint p =
        ChooseWindowPosition(c.savedX, c.savedY, 50, 40, 700, 620, 1920, 1080, c.slot);
    // The row's text is printed on failure, since the generated test names carry only an index.
    EXPECT_EQ(p.x, c.x) << c.what;
    EXPECT_EQ(p.y, c.y) << c.what;
}

// The limits are inclusive: x = -700 puts the right edge at -700 + 700 = 0 and is kept, -701 is
// not; on the other side 1920 is kept and 1921 is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    ::testing::Values(PlaceCase{"nothing saved, slot 0", -1, -1, 0, 50, 40},
                      PlaceCase{"nothing saved, slot 1 moves 100 right and down", -1, -1, 1, 150,
                                140},
                      PlaceCase{"saved on screen", 300, 200, 0, 300, 200},
                      PlaceCase{"saved on screen, slot 1 not moved", 300, 200, 1, 300, 200},
                      PlaceCase{"partly off to the left, still overlapping", -699, 10, 0, -699, 10},
                      PlaceCase{"right edge exactly at 0", -700, 10, 0, -700, 10},
                      PlaceCase{"wholly left of the screen", -701, 10, 0, 50, 40},
                      PlaceCase{"partly below the screen", 10, 1080, 0, 10, 1080},
                      PlaceCase{"above the screen", 10, -621, 1, 150, 140},
                      PlaceCase{"left edge at the screen width", 1920, 10, 0, 1920, 10},
                      PlaceCase{"right of the screen", 1921, 10, 1, 150, 140},
                      PlaceCase{"only top saved: left reads -1 and is used", -1, 300, 0, -1, 300},
                      PlaceCase{"only left saved", 400, -1, 1, 400, -1}));

// Two screens side by side, the second higher than the first and starting above it, and a
// third left of the primary; the same 700 by 620 window created at (50, 40).
const std::vector<ScreenRect> kScreens = {
    {0, 0, 1920, 1080}, {1920, -200, 1280, 1400}, {-1024, 0, 1024, 768}};

class MultiScreenPlacementTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(MultiScreenPlacementTest, UsesAPositionOnAnyScreen) {
    const PlaceCase& c = GetParam();
    const WindowPoint p =
        ChooseWindowPosition(c.savedX, c.savedY, 50, 40, 700, 620, kScreens, c.slot);
    EXPECT_EQ(p.x, c.x) << c.what;
    EXPECT_EQ(p.y, c.y) << c.what;
}

// Each rejected row must miss all three rectangles. At (-900, 800) the window spans x -900 to
// -200, left of the primary, and starts below the third screen's bottom at 768. At y = -821 its
// bottom is -201, just above the second screen's top at -200.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiScreenPlacementTest,
    ::testing::Values(PlaceCase{"on the second screen", 2500, 300, 0, 2500, 300},
                      PlaceCase{"above the primary, beside the second", 1900, -500, 0, 1900, -500},
                      PlaceCase{"on the third screen, left of the primary", -900, 100, 0, -900,
                                100},
                      PlaceCase{"below the third screen", -900, 800, 1, 150, 140},
                      PlaceCase{"right of every screen", 3201, 100, 0, 50, 40},
                      PlaceCase{"above every screen", 2500, -821, 1, 150, 140}));

TEST(WindowPlacement, NoScreenGivesTheDefault) {
    // (10, 10) would be kept on a 1920 by 1080 screen, so only the empty list can cause the
    // default here.
    const WindowPoint p = ChooseWindowPosition(10, 10, 50, 40, 700, 620, {}, 0);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 40);
}

}  // namespace
