/*
 * Maps values to pixel rows, counted from the top, and places the labels and grid lines by
 * quarters of the height.
 */
#include "scan/chart_scale.h"

#include "link/format_text.h"

int ChartScale::Row(int32_t value) const {
    const int64_t span = static_cast<int64_t>(max_) - min_;
    // An empty or reversed range puts every value on the bottom row and avoids dividing by zero.
    if (span <= 0) {
        return height_ - 1;
    }
    // For 0 to 100 on 200 rows, 50 gives s = 100 and row 99.
    const int64_t s = (static_cast<int64_t>(value) - min_) * height_ / span;
    if (s >= height_) {
        return 0;
    }
    return height_ - 1 - static_cast<int>(s > 0 ? s : 0);
}

std::string ChartScale::LabelText(int i) const {
    const double value = min_ + i * (static_cast<double>(max_) - min_) * 0.25;
    return FormatText("%d", static_cast<int>(value));
}

int ChartScale::LabelTop(int i, int labelHeight) const {
    if (i == 0) {
        return height_ - labelHeight;
    }
    return static_cast<int>((4 - i) * height_ * 0.25);
}

int ChartScale::GridRow(int i) const {
    return static_cast<int>(height_ - i * height_ * 0.25);
}
