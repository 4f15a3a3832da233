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
// the layout of a 32-bit RGB image, so a widget shows it without converting. The columns are a
// ring: a shift moves where column 0 lies (`origin`) instead of the pixels, so that a shift
// costs nothing however large the plot; column x lies at x + origin, less the width past the
// right edge, and the picture in column order is the stored columns from origin on, then those
// before it. Every operation takes columns in picture order and clips to the buffer.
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
    // The stored pixels, column 0 of the picture at column origin() of every row.
    const uint32_t* bits() const { return pixels_.data(); }
    int origin() const { return origin_; }
    uint32_t Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
    // The pixel, or `outside` where (x, y) lies outside the buffer; and setting one, clipped.
    uint32_t PixelOr(int x, int y, uint32_t outside) const {
        return Inside(x, y) ? pixels_[Index(x, y)] : outside;
    }
    void SetPixel(int x, int y, uint32_t color) {
        if (Inside(x, y)) {
            pixels_[Index(x, y)] = color;
        }
    }
    // The picture in column order, width by height.
    void CopyInOrder(uint32_t* out) const;

    // Columns x .. x + count - 1, the full height.
    void FillColumns(int x, int count, uint32_t color);
    // Row y from column x, count pixels.
    void FillRow(int y, int x, int count, uint32_t color);
    // A 1-pixel line from (x0, y0) towards (x1, y1), the end pixel excluded, drawn only in
    // columns clipLeft .. clipRight - 1.
    void Line(int x0, int y0, int x1, int y1, uint32_t color, int clipLeft, int clipRight);
    // Moves the whole picture by `columns` to the left (or to the right); the columns it leaves
    // hold the ones that went out at the other edge, for the caller to draw afresh.
    void ShiftLeft(int columns);
    void ShiftRight(int columns);
    // Blends the colour over the mask's pixels that lie left of column clipRight.
    void Stamp(const std::vector<MaskPixel>& mask, uint32_t color, int clipRight);

private:
    bool Inside(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }
    // The stored column of picture column x (0 <= x < width).
    int Stored(int x) const {
        const int at = x + origin_;
        return at >= width_ ? at - width_ : at;
    }
    std::size_t RowStart(int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }
    uint32_t* Row(int y) { return pixels_.data() + RowStart(y); }
    const uint32_t* Row(int y) const { return pixels_.data() + RowStart(y); }
    std::size_t Index(int x, int y) const {
        return RowStart(y) + static_cast<std::size_t>(Stored(x));
    }
    // Calls fill(first stored column, count) for the stored runs of picture columns
    // left .. right - 1 (at most two).
    template <typename Fill>
    void ForRuns(int left, int right, Fill fill) const;

    int width_ = 0;
    int height_ = 0;
    int origin_ = 0;
    std::vector<uint32_t> pixels_;
};
