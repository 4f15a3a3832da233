#pragma once

#include <cstdint>
#include <string>

// The strip chart's vertical rules for a plot H pixels high (row 0 at the top): where a value
// is drawn, the five value labels and where they stand, the three grid lines.
class ChartScale {
public:
    // Initial range of a chart: 0 to 100.
    ChartScale() = default;
    ChartScale(int32_t min, int32_t max, int height) : min_(min), max_(max), height_(height) {}

    int32_t min() const { return min_; }
    int32_t max() const { return max_; }
    int height() const { return height_; }
    void SetRange(int32_t min, int32_t max) {
        min_ = min;
        max_ = max;
    }
    void SetHeight(int height) { height_ = height; }

    // s = (v - min) * H / (max - min), truncated; at or above max the top row, at or below min
    // the bottom row. Worked in 64 bits, so values far outside the range still clamp.
    int Row(int32_t value) const;

    // Label i (0 at the bottom to 4 at the top): trunc(min + i * (max - min) / 4) as "%d".
    std::string LabelText(int i) const;
    // The top row of label i: trunc((4 - i) * H / 4), except the bottom label, which stands
    // just above the bottom edge (H - labelHeight).
    int LabelTop(int i, int labelHeight) const;
    // Grid line i = 1, 2, 3: trunc(H - i * H / 4); there is none at the edges.
    int GridRow(int i) const;

private:
    int32_t min_ = 0;
    int32_t max_ = 100;
    int height_ = 0;
};
