// Where controls go in a window made larger than its default layout.

#include "ui/growing_places.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

using Share = GrowingPlaces::Share;

struct GrowCase {
    const char* name;
    QRect place;
    QSize extra;
    Share share;
    QRect grown;
};

class Grown : public ::testing::TestWithParam<GrowCase> {};

TEST_P(Grown, MovesEachEdgeByItsShare) {
    const GrowCase& c = GetParam();
    EXPECT_EQ(GrowingPlaces::Grown(c.place, c.extra, c.share), c.grown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Grown,
    ::testing::Values(
        GrowCase{
            "NoExtraIsTheDefault", {10, 20, 30, 40}, {0, 0}, {0.3, 0.7, 1, 1}, {10, 20, 30, 40}},
        // smaller than the default layout: as at the default size
        GrowCase{
            "SmallerIsTheDefault", {10, 20, 30, 40}, {-50, -9}, {1, 1, 1, 1}, {10, 20, 30, 40}},
        GrowCase{"Fills", {10, 20, 30, 40}, {100, 50}, GrowingPlaces::kFills, {10, 20, 130, 90}},
        GrowCase{"FollowsTheCorner",
                 {10, 20, 30, 40},
                 {100, 50},
                 GrowingPlaces::kFollowsCorner,
                 {110, 70, 30, 40}},
        GrowCase{"FollowsTheBottom",
                 {10, 20, 30, 40},
                 {100, 50},
                 GrowingPlaces::kFollowsBottom,
                 {10, 70, 30, 40}},
        GrowCase{"Stays", {10, 20, 30, 40}, {100, 50}, GrowingPlaces::kStays, {10, 20, 30, 40}},
        // a third of 100 rounds to 33 for the right edge: width 30 + 33
        GrowCase{"AThird", {10, 20, 30, 40}, {100, 0}, {0, 0, 1.0 / 3, 0}, {10, 20, 63, 40}}),
    [](const ::testing::TestParamInfo<GrowCase>& info) { return info.param.name; });

// Two controls that meet at an edge taking the same share still meet, whatever the rounding.
TEST(GrowingPlaces, NeighboursStillMeet) {
    const QRect left(0, 0, 50, 10);
    const QRect right(50, 0, 50, 10);
    for (int extra = 0; extra < 40; ++extra) {
        const QRect a = GrowingPlaces::Grown(left, {extra, 0}, {0, 0, 2.0 / 3, 0});
        const QRect b = GrowingPlaces::Grown(right, {extra, 0}, {2.0 / 3, 0, 1, 0});
        EXPECT_EQ(a.right() + 1, b.left()) << extra;
        EXPECT_EQ(b.right() + 1, 100 + extra) << extra;
    }
}

TEST(GrowingPlaces, PlacesNothingBeforeItHasItsDefaultsAndAllBackAfter) {
    QWidget window;
    window.resize(200, 100);
    auto* child = new QWidget(&window);
    child->setGeometry(10, 10, 50, 20);
    GrowingPlaces places;
    places.Add(child, GrowingPlaces::kFills);
    places.Apply({400, 300});
    EXPECT_EQ(child->geometry(), QRect(10, 10, 50, 20));
    places.TakeDefaults(window.size());
    places.Apply({400, 300});
    EXPECT_EQ(child->geometry(), QRect(10, 10, 250, 220));
    places.Apply({200, 100});
    EXPECT_EQ(child->geometry(), QRect(10, 10, 50, 20));
    delete child;
    places.Apply({400, 300});  // a control that is gone is left out
}

}  // namespace
