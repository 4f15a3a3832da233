/*
 * Draws into a pixel buffer whose columns form a ring. Callers pass picture columns; a drawing
 * call clips them first and then maps them to stored columns, pixel by pixel through Index or as
 * contiguous runs through ForRuns. The shifts change only origin_, so the same picture column
 * means another stored column afterwards.
 */
#include "scan/chart_canvas.h"

#include <algorithm>
#include <cstdlib>

void ChartCanvas::Resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    origin_ = 0;
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                   0xFFFFFFFFu);
}

template <typename Fill>
void ChartCanvas::ForRuns(int left, int right, Fill fill) const {
    // Needs left < right, both already clipped, because Stored wraps only once. With width 10 and
    // origin 7, columns 2 to 5 become fill(9, 1) and then fill(0, 3).
    const int first = Stored(left);
    const int count = right - left;
    const int untilEdge = std::min(count, width_ - first);
    fill(first, untilEdge);
    if (untilEdge < count) {
        fill(0, count - untilEdge);
    }
}

void ChartCanvas::CopyInOrder(uint32_t* out) const {
    if (width_ == 0) {
        return;
    }
    for (int y = 0; y < height_; ++y) {
        const uint32_t* row = Row(y);
        out = std::copy(row + origin_, row + width_, out);
        out = std::copy(row, row + origin_, out);
    }
}

void ChartCanvas::FillColumns(int x, int count, uint32_t color) {
    const int left = std::max(x, 0);
    const int right = std::min(x + count, width_);
    if (left >= right) {
        return;
    }
    ForRuns(left, right, [&](int first, int run) {
        for (int y = 0; y < height_; ++y) {
            uint32_t* row = Row(y) + first;
            std::fill(row, row + run, color);
        }
    });
}

void ChartCanvas::FillRow(int y, int x, int count, uint32_t color) {
    const int left = std::max(x, 0);
    const int right = std::min(x + count, width_);
    if (y < 0 || y >= height_ || left >= right) {
        return;
    }
    uint32_t* row = Row(y);
    ForRuns(left, right,
            [&](int first, int run) { std::fill(row + first, row + first + run, color); });
}

void ChartCanvas::Line(int x0, int y0, int x1, int y1, uint32_t color, int clipLeft,
                       int clipRight) {
    clipLeft = std::max(clipLeft, 0);
    clipRight = std::min(clipRight, width_);
    // Bresenham, stepping until the end point, which is not drawn.
    const int dx = std::abs(x1 - x0);
    // dy is kept negative so that one error term serves both axes. From (0, 0) to (4, 2) the error
    // starts at 2 and the pixels are (0, 0), (1, 1), (2, 1) and (3, 2).
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        // Clipping skips pixels but not steps, so a clipped line keeps the exact path of the whole
        // one.
        if (x0 >= clipLeft && x0 < clipRight && y0 >= 0 && y0 < height_) {
            pixels_[Index(x0, y0)] = color;
        }
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void ChartCanvas::ShiftLeft(int columns) {
    if (columns <= 0 || columns >= width_) {
        return;
    }
    // With width 10 and origin 7, a shift by 4 gives origin 1.
    origin_ = Stored(columns);
}

void ChartCanvas::ShiftRight(int columns) {
    if (columns <= 0 || columns >= width_) {
        return;
    }
    // Going right by 4 is going left by 6 in a ring of 10: origin 7 becomes 3.
    origin_ = Stored(width_ - columns);
}

void ChartCanvas::Stamp(const std::vector<MaskPixel>& mask, uint32_t color, int clipRight) {
    const int right = std::min(clipRight, width_);
    for (const MaskPixel& p : mask) {
        if (p.x < 0 || p.x >= right || p.y < 0 || p.y >= height_) {
            continue;
        }
        uint32_t& dst = pixels_[Index(p.x, p.y)];
        if (p.alpha == 255) {
            dst = color;
            continue;
        }
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t s = color >> shift & 0xFF;
            const uint32_t d = dst >> shift & 0xFF;
            // Adding 127 rounds to nearest: 100 over 200 at alpha 100 is 160.8 and gives 161.
            out |= ((s * p.alpha + d * (255u - p.alpha) + 127) / 255) << shift;
        }
        dst = out;
    }
}
