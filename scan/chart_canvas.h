#pragma once

#include <cstdint>
#include <vector>

// One pixel of a pre-drawn mask (the chart's value labels): where, and how much of the colour.
struct MaskPixel {
    int x;
    int y;
    uint8_t alpha;
};

// The chart's back buffer: width by height pixels as 0xFFRRGGBB, row after row, which is also
// the layout of a 32-bit RGB image, so a widget shows it without converting. Every operation
// clips to the buffer.
class ChartCanvas {
public:
    static uint32_t FromColorRef(int colorRef) {
        return 0xFF000000u | (colorRef & 0xFF) << 16 | (colorRef & 0xFF00) |
               (colorRef >> 16 & 0xFF);
    }

    // White.
    void Resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t* bits() { return pixels_.data(); }
    const uint32_t* bits() const { return pixels_.data(); }
    uint32_t Pixel(int x, int y) const { return pixels_[Index(x, y)]; }

    // Columns x .. x + count - 1, the full height.
    void FillColumns(int x, int count, uint32_t color);
    // Row y from column x, count pixels.
    void FillRow(int y, int x, int count, uint32_t color);
    // A 1-pixel line from (x0, y0) towards (x1, y1), the end pixel excluded, drawn only in
    // columns clipLeft .. clipRight - 1.
    void Line(int x0, int y0, int x1, int y1, uint32_t color, int clipLeft, int clipRight);
    // Moves the whole picture by `columns` to the left (or to the right); the columns it leaves
    // keep their old pixels, for the caller to draw afresh.
    void ShiftLeft(int columns);
    void ShiftRight(int columns);
    // Blends the colour over the mask's pixels that lie left of column clipRight.
    void Stamp(const std::vector<MaskPixel>& mask, uint32_t color, int clipRight);

private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};
