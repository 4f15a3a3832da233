// The strip chart's rules without a display: vertical mapping, labels and grid lines, scroll
// targets, the sample history and the pixel operations of the back buffer.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "scan/chart_canvas.h"
#include "scan/chart_history.h"
#include "scan/chart_scale.h"
#include "scan/chart_scroll_rules.h"

namespace {

TEST(ChartScaleTest, RowsAtAndBeyondTheRange) {
    // 400 counts over 40 rows: s = (v + 100) * 40 / 400, truncated; row = 39 - s.
    const ChartScale scale(-100, 300, 40);
    const struct {
        int32_t value;
        int row;
    } cases[] = {
        {300, 0},             // exactly max: s = H, the top row
        {301, 0},             // above max
        {INT32_MAX, 0},       // far above: no overflow
        {290, 0},             // s = 39
        {289, 1},             // s = 38.9, truncated
        {100, 19},            // s = 20
        {0, 29},              // s = 10
        {-90, 38},            // s = 1
        {-91, 39},            // s = 0.9, truncated
        {-100, 39},           // exactly min: the bottom row
        {-101, 39},           // below min
        {INT32_MIN + 1, 39},  // far below
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scale.Row(c.value), c.row) << c.value;
    }
}

TEST(ChartScaleTest, LabelTexts) {
    const ChartScale scale(-100, 300, 40);
    const char* expected[] = {"-100", "0", "100", "200", "300"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(scale.LabelText(i), expected[i]);
    }
    // Truncated towards zero.
    const ChartScale odd(-333, 1000, 40);
    EXPECT_EQ(odd.LabelText(1), "0");  // -333 + 333.25 = 0.25
    EXPECT_EQ(odd.LabelText(2), "333");
    const ChartScale negative(-1000, -10, 40);
    EXPECT_EQ(negative.LabelText(1), "-752");  // -752.5
    // The initial range.
    EXPECT_EQ(ChartScale().LabelText(4), "100");
}

TEST(ChartScaleTest, LabelTopsAndGridRows) {
    const ChartScale scale(-100, 300, 101);
    EXPECT_EQ(scale.LabelTop(4, 13), 0);
    EXPECT_EQ(scale.LabelTop(3, 13), 25);  // 25.25
    EXPECT_EQ(scale.LabelTop(2, 13), 50);  // 50.5
    EXPECT_EQ(scale.LabelTop(1, 13), 75);  // 75.75
    EXPECT_EQ(scale.LabelTop(0, 13), 88);  // just above the bottom edge
    EXPECT_EQ(scale.GridRow(1), 75);       // 101 - 25.25
    EXPECT_EQ(scale.GridRow(2), 50);
    EXPECT_EQ(scale.GridRow(3), 25);
}

TEST(ChartScrollRulesTest, TargetOfEachCode) {
    // Position 30 of limit 100, a page of 20 columns, the thumb at 64.
    const struct {
        int code;
        int p;
        int target;
    } cases[] = {
        {SB_LINELEFT, 30, 29},
        {SB_LINELEFT, 0, 0},
        {SB_LINERIGHT, 30, 31},
        {SB_LINERIGHT, 100, 100},
        {SB_PAGELEFT, 30, 10},
        {SB_PAGELEFT, 15, 0},
        {SB_PAGERIGHT, 30, 50},
        {SB_PAGERIGHT, 90, 100},
        {SB_THUMBTRACK, 30, 64},
        {SB_LEFT, 30, 0},
        {SB_RIGHT, 30, 100},
        {SB_THUMBPOSITION, 30, -1},
        {SB_ENDSCROLL, 30, -1},
        {9, 30, -1},
        {-1, 30, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrollTarget(c.code, c.p, 100, 20, 64), c.target) << c.code << " at " << c.p;
    }
}

TEST(ChartHistoryTest, SamplesOfAnyLength) {
    ChartHistory history;
    const int32_t a[] = {1, 2, 3};
    const int32_t b[] = {4};
    history.Append(a, 3);
    history.Append(b, 1);
    history.Append(nullptr, 0);
    ASSERT_EQ(history.Count(), 3);
    EXPECT_EQ(history.Length(0), 3);
    EXPECT_EQ(history.Length(1), 1);
    EXPECT_EQ(history.Length(2), 0);
    EXPECT_EQ(history.Values(0)[2], 3);
    EXPECT_EQ(history.Values(1)[0], 4);
    history.RemoveFirst(1);
    ASSERT_EQ(history.Count(), 2);
    EXPECT_EQ(history.Length(0), 1);
    EXPECT_EQ(history.Values(0)[0], 4);
    history.RemoveFirst(0);
    EXPECT_EQ(history.Count(), 2);
    history.RemoveFirst(5);  // past the history: all of it
    EXPECT_EQ(history.Count(), 0);
}

TEST(ChartHistoryTest, FullHistoryWithoutReallocating) {
    ChartHistory history;
    history.Reserve(20000, 21);
    int32_t sample[21] = {};
    history.Append(sample, 21);
    const int32_t* storage = history.Values(0);
    const auto inStorage = [&](int k) {
        return history.Values(k) >= storage && history.Values(k) + 21 <= storage + 20000 * 21;
    };
    // Filled to the trim point, trimmed, and filled again as the scan page does.
    for (int round = 0; round < 3; ++round) {
        while (history.Count() < 20000) {
            sample[0] = 100000 * round + history.Count();
            history.Append(sample, 21);
        }
        EXPECT_TRUE(inStorage(0) && inStorage(19999)) << "kept its capacity";
        EXPECT_EQ(history.Values(19999)[0], 100000 * round + 19999);
        EXPECT_EQ(history.Values(0)[0], round == 0 ? 0 : 100000 * (round - 1) + 10000);
        history.RemoveFirst(10000);
        EXPECT_EQ(history.Values(0)[0], 100000 * round + 10000);
    }
    EXPECT_EQ(history.Count(), 10000);
}

// Samples of varying lengths round the ring's end, trimmed now and then and grown past the
// capacity, read back as a plain list of them holds them.
TEST(ChartHistoryTest, RingKeepsEverySampleInOrder) {
    ChartHistory history;
    history.Reserve(8, 3);
    std::vector<std::vector<int32_t>> expected;
    std::vector<int64_t> times;
    std::mt19937 random(7);  // the same run every time
    for (int step = 0; step < 3000; ++step) {
        if (random() % 11 == 0 && !expected.empty()) {
            // a trim of up to the whole history; past it behaves as Clear
            const int k = static_cast<int>(random() % (expected.size() + 2));
            history.RemoveFirst(k);
            expected.erase(expected.begin(),
                           expected.begin() + std::min<std::size_t>(k, expected.size()));
            times.erase(times.begin(), times.begin() + std::min<std::size_t>(k, times.size()));
        } else {
            // lengths 0 to 6: empty samples too, and ones longer than the reserve's
            std::vector<int32_t> values(random() % 7);
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = step * 10 + static_cast<int32_t>(i);
            }
            history.Append(values.data(), static_cast<int>(values.size()), step);
            expected.push_back(values);
            times.push_back(step);
        }
        ASSERT_EQ(history.Count(), static_cast<int>(expected.size())) << step;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            const int i = static_cast<int>(k);
            ASSERT_EQ(
                std::vector<int32_t>(history.Values(i), history.Values(i) + history.Length(i)),
                expected[k])
                << "step " << step << " sample " << k;
            ASSERT_EQ(history.TimeMs(i), times[k]);
        }
    }
}

// A canvas as text, one character per pixel: '.' white, '#' the line colour.
std::string Picture(const ChartCanvas& canvas) {
    std::string text;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            text += canvas.Pixel(x, y) == 0xFFFFFFFFu ? '.' : '#';
        }
        text += '\n';
    }
    return text;
}

TEST(ChartCanvasTest, LinesLeaveOutTheirEndPixel) {
    const struct {
        int x0, y0, x1, y1;
        const char* picture;
    } cases[] = {
        // A flat segment of one column is one pixel.
        {1, 1, 2, 1, "....\n.#..\n....\n....\n"},
        // A steep one: its first half in the left column, the rest in the right.
        {1, 0, 2, 3, ".#..\n.#..\n..#.\n....\n"},
        // Upwards.
        {1, 3, 2, 0, "....\n..#.\n.#..\n.#..\n"},
        // A point is nothing.
        {1, 1, 1, 1, "....\n....\n....\n....\n"},
        // Starting left of the canvas and ending below it: clipped.
        {-1, 0, 0, 5, "....\n....\n....\n#...\n"},
    };
    for (const auto& c : cases) {
        ChartCanvas canvas;
        canvas.Resize(4, 4);
        canvas.Line(c.x0, c.y0, c.x1, c.y1, 0xFF000000u, 0, 4);
        EXPECT_EQ(Picture(canvas), c.picture) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST(ChartCanvasTest, LineClippedToColumns) {
    ChartCanvas canvas;
    canvas.Resize(4, 4);
    canvas.Line(1, 0, 2, 3, 0xFF000000u, 2, 4);
    EXPECT_EQ(Picture(canvas), "....\n....\n..#.\n....\n");
}

TEST(ChartCanvasTest, ShiftsFillsAndStamps) {
    ChartCanvas canvas;
    canvas.Resize(4, 2);
    canvas.FillColumns(0, 1, 0xFF000000u);
    canvas.ShiftRight(2);
    EXPECT_EQ(Picture(canvas), "..#.\n..#.\n") << "the left columns hold what went out right";
    canvas.FillColumns(0, 2, 0xFFFFFFFFu);
    canvas.ShiftLeft(1);
    EXPECT_EQ(Picture(canvas), ".#..\n.#..\n");
    canvas.FillColumns(-5, 100, 0xFFFFFFFFu);
    canvas.FillRow(1, 2, 10, 0xFF000000u);
    EXPECT_EQ(Picture(canvas), "....\n..##\n");
    canvas.Stamp({{0, 0, 255}, {3, 0, 255}, {1, 1, 128}}, 0xFF000000u, 3);
    EXPECT_EQ(Picture(canvas), "#...\n.###\n") << "the stamp stops at its clip column";
    EXPECT_EQ(canvas.Pixel(1, 1), 0xFF7F7F7Fu) << "half the colour over white";
    EXPECT_EQ(ChartCanvas::FromColorRef(0x0080FF), 0xFFFF8000u);
}

// A shift moves no pixel: column 0 then lies inside the stored rows, and whatever is drawn
// across the stored rows' edge lands in the picture's columns all the same.
TEST(ChartCanvasTest, DrawsAcrossTheRingsEdge) {
    for (int shift = 0; shift < 5; ++shift) {
        ChartCanvas canvas;
        canvas.Resize(5, 3);
        canvas.ShiftLeft(shift);
        canvas.FillColumns(1, 3, 0xFF000000u);
        canvas.FillRow(1, 0, 5, 0xFFFFFFFFu);
        canvas.FillRow(1, 3, 2, 0xFF000000u);
        canvas.Line(4, 1, 5, 2, 0xFFFFFFFFu, 0, 5);  // row 1's last pixel white again
        canvas.Line(0, 2, 2, 0, 0xFF000000u, 0, 5);
        canvas.Stamp({{0, 0, 255}, {4, 2, 255}}, 0xFF000000u, 5);
        EXPECT_EQ(Picture(canvas), "####.\n.#.#.\n#####\n") << shift;
        std::vector<uint32_t> inOrder(15);
        canvas.CopyInOrder(inOrder.data());
        for (int i = 0; i < 15; ++i) {
            ASSERT_EQ(inOrder[static_cast<std::size_t>(i)], canvas.Pixel(i % 5, i / 5)) << shift;
        }
    }
}

}  // namespace
