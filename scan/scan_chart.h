#pragma once

#include <QFrame>
#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

#include "scan/chart_canvas.h"
#include "scan/chart_history.h"
#include "scan/chart_markers.h"
#include "scan/chart_readout.h"
#include "scan/chart_scale.h"

class ChartScrollBar;
class QPainter;

// The scan page's strip chart: one coloured polyline per series, one pixel column per sample,
// oldest on the left; a scroll bar below moves the view over the history, and with auto-scroll
// the view follows the newest sample. Everything is drawn into a back buffer of the plot's
// size and copied to the window; a new sample draws one segment per series, or shifts the
// picture by one column and draws the new column and the label strip again. The whole plot is
// drawn afresh only on a range change, Clear, RemoveFirst, or a scroll of a page or more. The
// chart keeps every sample it is given; bounding the history is the owner's task.
//
// Over the plot, and never into the back buffer, the paint draws the markers (thin vertical
// ticks at the samples of events such as a Start or a register write, which scroll with the
// data and go with their samples) and, while the pointer is over the plot, the readout: the
// age of the sample under the pointer and the values of the readout series there.
class ScanChart : public QFrame {
    Q_OBJECT

public:
    // The scroll bar's height below the plot, in pixels, and its control id.
    static constexpr int kScrollBarHeight = 18;
    static constexpr int kScrollBarId = 116;

    explicit ScanChart(QWidget* parent = nullptr);
    ~ScanChart() override;

    // Takes the chart's present size: the plot is the client area less the scroll bar. A later
    // resize (a larger window) takes the new size the same way: a wider plot shows more
    // samples, the view stays at the newest with auto-scroll on, and all is drawn afresh.
    void Attach();

    // Colours as 0x00BBGGRR; series i uses colours[i mod count]. Nothing is redrawn.
    void SetColors(const int* colors, int count);
    // Redraws everything unless both are unchanged; ignored unless max > min.
    void SetRange(int32_t min, int32_t max);
    void SetAutoScroll(bool on) { autoScroll_ = on; }
    // The readout gives a sample's time from the history's first sample, not its age.
    void SetReadoutFromStart(bool on) { readoutFromStart_ = on; }
    bool readoutFromStart() const { return readoutFromStart_; }
    bool autoScroll() const { return autoScroll_; }
    void Clear();
    // Appends a sample, stamped with the sample clock's time.
    void AddSample(const int32_t* values, int count);
    // While held, the samples go into the history and the back buffer but not to the screen;
    // releasing asks once for the repaint of what changed meanwhile.
    void HoldScreenUpdates(bool hold);
    void RemoveFirst(int k);
    int SampleCount() const { return history_.Count(); }
    // Moves the view by delta columns (negative: towards older samples); the columns moved.
    int ScrollBy(int delta);
    // Takes a whole history and its markers at once (a log read back): the view at the newest
    // samples with auto-scroll, else at the oldest; one full redraw.
    void SetHistory(ChartHistory history, ChartMarkers markers);
    // Room for this many samples of this many values, so adding samples allocates nothing.
    void Reserve(int samples, int valuesPerSample) { history_.Reserve(samples, valuesPerSample); }

    const ChartHistory& history() const { return history_; }
    int scrollPos() const { return scrollPos_; }
    int32_t min() const { return scale_.min(); }
    int32_t max() const { return scale_.max(); }
    QRect plotRect() const { return plot_; }
    int labelWidth() const { return labelWidth_; }
    int labelHeight() const { return labelHeight_; }
    ChartScrollBar* scrollBar() const { return scrollBar_; }
    // The back buffer as it stands, in column order (may share the pixels: copy it to keep it).
    QImage backBuffer() const;
    // The back buffer's pixels themselves (a test plants a pixel to see what a redraw covers).
    ChartCanvas& backCanvas() { return canvas_; }
    // How often the back buffer was made what a full redraw gives (by drawing the whole plot,
    // or after a trim that kept the view's samples, its label strip and last column), and how
    // often it was shifted, since Attach.
    int fullRedraws() const { return fullRedraws_; }
    int shifts() const { return shifts_; }

    // Milliseconds of a steady clock for the samples' times; the steady clock unless replaced.
    void SetSampleClock(std::function<int64_t()> clock) { sampleClock_ = std::move(clock); }
    // Marks the event that happened just now: before the next sample (whose index it returns).
    int AddMarker(ChartMarkerKind kind);
    const ChartMarkers& markers() const { return markers_; }
    // The series the readout lists, bit i for series i.
    void SetReadoutSeries(uint32_t mask);
    uint32_t readoutSeries() const { return readoutSeries_; }
    // The plot column under the pointer, -1 when it is not over the plot.
    int hoverColumn() const { return hoverColumn_; }
    void SetHoverColumn(int column);
    // What the readout shows for the column under the pointer.
    ChartReadout Readout() const {
        return ReadoutAt(history_, scrollPos_, W(), hoverColumn_, readoutSeries_);
    }
    // The colour series i is drawn in, as 0xFFRRGGBB.
    uint32_t SeriesColor(int i) const {
        return colors_[static_cast<std::size_t>(i) % colors_.size()];
    }

    // Drawn by the paint over the plot after the markers and before the readout, never into
    // the back buffer (the painter is clipped to the plot); empty: nothing.
    void SetOverlay(std::function<void(QPainter&)> overlay);

    // The text of label i (0 at the bottom to 4 at the top) for the present range.
    std::string LabelText(int i) const { return scale_.LabelText(i); }

    // Draws the whole plot afresh and copies it to the window.
    void Redraw();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int W() const { return canvas_.width(); }
    // Plot, back buffer and scroll bar for the present size; a full redraw.
    void Layout();
    void MeasureLabels();
    void ClearStrip(int x, int width);
    // Draws the labels over what the label strip holds, keeping the pixels under them.
    void DrawLabels();
    // Puts back what DrawLabels found under the labels.
    void EraseLabels();
    // A full redraw's pixels when the view shows the samples it showed.
    void RedrawEdges();
    // Samples first .. first + count - 1, the first of them at column x0, drawn only inside
    // columns clipLeft .. clipRight - 1.
    void DrawRange(int x0, int first, int count, int clipLeft, int clipRight);
    void OnScroll(int code, int thumb);
    // The scroll bar for count samples with the view at position.
    void SetScrollState(int count, int position);
    void CopyToWindow();
    // Only columns x .. x + count - 1 of the plot changed in the back buffer.
    void CopyColumnsToWindow(int x, int count);
    void AskRepaint(const QRect& area);
    void DrawMarkers(QPainter& painter);
    void MakeMarkerLooks();
    void DrawReadout(QPainter& painter);
    void RenderReadout(const ChartReadout& readout);

    ChartHistory history_;
    ChartScale scale_;
    QRect plot_;
    bool updatesHeld_ = false;
    QRect heldArea_;  // what the held samples changed, in widget pixels
    int scrollPos_ = 0;
    bool autoScroll_ = true;
    std::vector<uint32_t> colors_;
    ChartCanvas canvas_;
    QImage image_;  // over canvas_'s pixels, as stored
    std::vector<MaskPixel> labelMask_;
    std::vector<uint32_t> underLabels_;  // per pixel of the mask
    // The labels were drawn last in the label strip, over the pixels in underLabels_.
    bool labelsOnTop_ = false;
    ChartScrollBar* scrollBar_ = nullptr;
    int labelWidth_ = 0;
    int labelHeight_ = 0;
    int fullRedraws_ = 0;
    // The back buffer is what a full redraw gives but for the label strip and the last column:
    // true from the first full redraw on, until the colours change without one.
    bool bufferAsRedrawn_ = false;
    int shifts_ = 0;
    std::function<int64_t()> sampleClock_;
    std::function<void(QPainter&)> overlay_;
    ChartMarkers markers_;
    uint32_t readoutSeries_ = 0;
    bool readoutFromStart_ = false;
    int hoverColumn_ = -1;
    // What the paint draws over the plot, drawn ahead: a look per marker kind, and the
    // readout's box with what it was drawn for.
    static constexpr int kReadoutRefreshMs = 100;
    std::vector<QImage> markerLooks_;
    int markerTagHeight_ = 0;  // the tag's rows at the top of each look
    QImage readoutBox_;
    int readoutColumn_ = -1;
    uint32_t readoutBoxSeries_ = 0;
    int readoutSample_ = -1;
    double readoutAge_ = -1;
    int64_t readoutAt_ = 0;
};
