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
    int savedX, savedY;
    int slot;
    int x, y;
};

// A 700 by 620 window created at (50, 40) on a 1920 by 1080 screen.
class PlacementTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlacementTest, ChoosesSavedOrDefault) {
    const PlaceCase& c = GetParam();
    const WindowPoint p =
        ChooseWindowPosition(c.savedX, c.savedY, 50, 40, 700, 620, 1920, 1080, c.slot);
    EXPECT_EQ(p.x, c.x) << c.what;
    EXPECT_EQ(p.y, c.y) << c.what;
}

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

}  // namespace
