#include "scan/scan_chart.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <chrono>

#include "scan/chart_scroll_bar.h"
#include "scan/chart_scroll_event.h"
#include "scan/chart_scroll_rules.h"
#include "ui/accessible_role.h"
#include "ui/dialog_units.h"

namespace {

// Until the page gives its own: red, green, blue, yellow, magenta, cyan, orange, purple,
// brown, grey (0x00BBGGRR).
constexpr int kDefaultColors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF,
                                  0xFFFF00, 0x0080FF, 0x800080, 0x004080, 0x808080};

constexpr uint32_t kBackground = 0xFFFFFFFFu;
constexpr uint32_t kGridColor = 0xFFDCDCDCu;
constexpr uint32_t kLabelColor = 0xFF505050u;

// Markers: Start green, Re-baseline orange, a register write purple, each with its letter.
struct MarkerLook {
    QRgb color;
    char letter;
};
MarkerLook LookOf(ChartMarkerKind kind) {
    switch (kind) {
        case MARKER_START:
            return {qRgb(0x00, 0x90, 0x00), 'S'};
        case MARKER_REBASELINE:
            return {qRgb(0xE0, 0x70, 0x00), 'B'};
        case MARKER_REGISTER_WRITE:
            return {qRgb(0x90, 0x00, 0xC0), 'W'};
    }
    return {qRgb(0x80, 0x80, 0x80), '?'};
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ScanChart::ScanChart(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // paintEvent covers every pixel: the plot with the back buffer, the rest in white.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // A chart to screen readers, not the border a QFrame is (a "frame", like a window, to AT-SPI).
    SetAccessibleRole(staticMetaObject.className(), QAccessible::Chart);
    SetColors(kDefaultColors, static_cast<int>(std::size(kDefaultColors)));
    sampleClock_ = SteadyMs;
}

ScanChart::~ScanChart() = default;

void ScanChart::Attach() {
    Layout();
    fullRedraws_ = 0;
    shifts_ = 0;
}

void ScanChart::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    // Before Attach the size is not the chart's yet.
    if (!image_.isNull() &&
        contentsRect().size() != QSize(plot_.width(), plot_.height() + kScrollBarHeight)) {
        Layout();
    }
}

void ScanChart::Layout() {
    const QRect client = contentsRect();
    plot_ = QRect(client.left(), client.top(), client.width(),
                  std::max(client.height() - kScrollBarHeight, 0));
    canvas_.Resize(plot_.width(), plot_.height());
    markerLooks_.clear();  // they span the plot's height
    image_ =
        QImage(reinterpret_cast<const uchar*>(canvas_.bits()), canvas_.width(), canvas_.height(),
               canvas_.width() * static_cast<int>(sizeof(uint32_t)), QImage::Format_RGB32);
    scale_.SetHeight(plot_.height());
    MeasureLabels();

    if (scrollBar_ == nullptr) {
        scrollBar_ = new ChartScrollBar(this);
        DialogUnits::SetControlId(scrollBar_, kScrollBarId);
        scrollBar_->SetNotify(this, WM_CHART_SCROLL);
        scrollBar_->installEventFilter(this);  // the pointer on the bar is off the plot
        scrollBar_->setSingleStep(1);
    }
    scrollBar_->setGeometry(client.left(), client.bottom() + 1 - kScrollBarHeight, client.width(),
                            kScrollBarHeight);
    // A plot of another width: the view stays within the history, at its end with auto-scroll.
    const int n = SampleCount();
    const int limit = std::max(n - W(), 0);
    scrollPos_ = autoScroll_ && n > W() ? limit : std::min(scrollPos_, limit);
    SetScrollState(n, scrollPos_);
    scrollBar_->show();

    Redraw();
}

void ScanChart::SetColors(const int* colors, int count) {
    if (count < 1) {
        return;
    }
    if (!std::equal(colors, colors + count, colors_.begin(), colors_.end(),
                    [](int ref, uint32_t c) { return ChartCanvas::FromColorRef(ref) == c; })) {
        bufferAsRedrawn_ = false;  // the columns drawn so far keep the old colours
    }
    colors_.assign(colors, colors + count);
    readoutBox_ = QImage();
    std::transform(colors_.begin(), colors_.end(), colors_.begin(),
                   [](uint32_t ref) { return ChartCanvas::FromColorRef(static_cast<int>(ref)); });
}

void ScanChart::SetRange(int32_t min, int32_t max) {
    if ((min == scale_.min() && max == scale_.max()) || max <= min) {
        return;
    }
    scale_.SetRange(min, max);
    MeasureLabels();
    Redraw();
}

void ScanChart::MeasureLabels() {
    labelWidth_ = 0;
    labelHeight_ = 0;
    labelMask_.clear();
    labelsOnTop_ = false;  // the pixels kept were under the old labels
    // A bitmap-like face, so a label's pixels are the same wherever it is drawn.
    QFont labelFont = font();
    labelFont.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(labelFont);
    for (int i = 0; i < 5; ++i) {
        const QString text = QString::fromStdString(scale_.LabelText(i));
        labelWidth_ = std::max(labelWidth_, metrics.horizontalAdvance(text));
        labelHeight_ = std::max(labelHeight_, metrics.height());
    }
    if (labelWidth_ <= 0 || canvas_.height() <= 0) {
        return;
    }
    // The labels drawn once into a mask; drawing them is then stamping the mask.
    QImage mask(labelWidth_, canvas_.height(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setFont(labelFont);
        painter.setPen(Qt::black);
        for (int i = 0; i < 5; ++i) {
            const QRect place(0, scale_.LabelTop(i, labelHeight_), labelWidth_, labelHeight_);
            painter.drawText(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             QString::fromStdString(scale_.LabelText(i)));
        }
    }
    for (int y = 0; y < mask.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const int alpha = qAlpha(row[x]);
            if (alpha > 0) {
                labelMask_.push_back({x, y, static_cast<uint8_t>(alpha)});
            }
        }
    }
}

void ScanChart::ClearStrip(int x, int width) {
    if (width < 0) {
        x = 0;
        width = W();
    }
    canvas_.FillColumns(x, width, kBackground);
    for (int i = 1; i <= 3; ++i) {
        canvas_.FillRow(scale_.GridRow(i), x, width, kGridColor);
    }
}

void ScanChart::DrawLabels() {
    // What lies under the labels is kept, so that a shift can take them off again and move
    // the data under them without drawing the label strip's data afresh.
    underLabels_.resize(labelMask_.size());
    for (std::size_t i = 0; i < labelMask_.size(); ++i) {
        underLabels_[i] = canvas_.PixelOr(labelMask_[i].x, labelMask_[i].y, 0);
    }
    canvas_.Stamp(labelMask_, kLabelColor, labelWidth_);
    labelsOnTop_ = true;
}

void ScanChart::EraseLabels() {
    for (std::size_t i = 0; i < labelMask_.size(); ++i) {
        canvas_.SetPixel(labelMask_[i].x, labelMask_[i].y, underLabels_[i]);
    }
}

void ScanChart::DrawRange(int x0, int first, int count, int clipLeft, int clipRight) {
    count = std::min(count, SampleCount() - first);
    if (count <= 0) {
        return;
    }
    int k = first;
    int x = x0;
    if (first == 0) {
        k = 1;
        x = x0 + 1;
    }
    const int end = first + count;
    const std::size_t colorCount = colors_.size();
    for (; k < end; ++k, ++x) {
        // The segment of sample k touches columns x - 1 and x.
        if (x < clipLeft || x - 1 >= clipRight) {
            continue;
        }
        const int32_t* before = history_.Values(k - 1);
        const int32_t* now = history_.Values(k);
        const int series = std::min(history_.Length(k - 1), history_.Length(k));
        for (int i = 0; i < series; ++i) {
            if (before[i] == CHART_NO_VALUE || now[i] == CHART_NO_VALUE) {
                continue;
            }
            canvas_.Line(x - 1, scale_.Row(before[i]), x, scale_.Row(now[i]),
                         colors_[static_cast<std::size_t>(i) % colorCount], clipLeft, clipRight);
        }
    }
}

void ScanChart::Redraw() {
    if (scrollBar_ == nullptr) {
        return;
    }
    ClearStrip(0, -1);
    DrawLabels();
    // One sample past the right edge as well: its segment starts in the last column, as it
    // does when the view scrolls there.
    DrawRange(0, scrollPos_, W() + 1, 0, W());
    labelsOnTop_ = false;
    bufferAsRedrawn_ = true;
    ++fullRedraws_;
    CopyToWindow();
}

QImage ScanChart::backBuffer() const {
    if (canvas_.origin() == 0) {
        return image_;
    }
    QImage picture(canvas_.width(), canvas_.height(), QImage::Format_RGB32);
    canvas_.CopyInOrder(reinterpret_cast<uint32_t*>(picture.bits()));
    return picture;
}

void ScanChart::CopyToWindow() {
    AskRepaint(plot_);
}

void ScanChart::CopyColumnsToWindow(int x, int count) {
    // On a real display every pixel asked for goes to the server: a plot that does not move
    // sends only the columns drawn.
    AskRepaint(QRect(plot_.left() + x, plot_.top(), count, plot_.height()).intersected(plot_));
}

void ScanChart::AskRepaint(const QRect& area) {
    if (updatesHeld_) {
        heldArea_ = heldArea_.united(area);
        return;
    }
    update(area);
}

void ScanChart::HoldScreenUpdates(bool hold) {
    updatesHeld_ = hold;
    if (!hold && !heldArea_.isNull()) {
        update(heldArea_);
        heldArea_ = QRect();
    }
}

void ScanChart::SetScrollState(int count, int position) {
    scrollBar_->SetState(count < W() ? 0 : count - W(), std::max(W(), 1), position);
}

void ScanChart::Clear() {
    history_.Clear();
    markers_.Clear();
    scrollPos_ = 0;
    if (scrollBar_ == nullptr) {
        return;
    }
    SetScrollState(0, 0);
    Redraw();
}

void ScanChart::SetHistory(ChartHistory history, ChartMarkers markers) {
    history_ = std::move(history);
    markers_ = std::move(markers);
    const int n = SampleCount();
    scrollPos_ = autoScroll_ ? std::max(n - W(), 0) : 0;
    if (scrollBar_ == nullptr) {
        return;
    }
    SetScrollState(n, scrollPos_);
    Redraw();
}

void ScanChart::SetOverlay(std::function<void(QPainter&)> overlay) {
    overlay_ = std::move(overlay);
    update(plot_);
}

void ScanChart::AddSample(const int32_t* values, int count) {
    history_.Append(values, count, sampleClock_ ? sampleClock_() : 0);
    if (scrollBar_ == nullptr) {
        return;
    }
    if (hoverColumn_ >= 0) {
        AskRepaint(plot_);  // the readout's ages move on with every sample
    }
    const int n = SampleCount();
    if (n > W() && autoScroll_) {
        // The bar shows the new range and the position it then moves to as one change.
        scrollBar_->Hold();
        SetScrollState(n, scrollPos_);
        ScrollBy(scrollBar_->maximum() - scrollPos_);
        scrollBar_->Release();
        return;
    }
    if (n >= W()) {
        SetScrollState(n, scrollPos_);
    }
    // Not following: a sample right of the view only moves the scroll bar, except the first
    // one past the edge, whose segment starts in the last column.
    const int column = n - 1 - scrollPos_;
    if (column <= W()) {
        DrawRange(column, n - 1, 1, 0, W());

        // The sample's segment runs from the column before it.
        CopyColumnsToWindow(column - 1, 2);
    }
}

void ScanChart::RemoveFirst(int k) {
    k = std::max(k, 0);
    if (k >= SampleCount()) {
        Clear();
        return;
    }
    history_.RemoveFirst(k);
    markers_.RemoveFirst(k);
    // The view keeps its samples when none of them went: the back buffer then needs only
    // what sets it apart from a full redraw.
    const bool viewKept = scrollPos_ >= k && bufferAsRedrawn_;
    scrollPos_ = std::max(scrollPos_ - k, 0);
    if (scrollBar_ == nullptr) {
        return;
    }
    SetScrollState(SampleCount(), scrollPos_);
    if (viewKept) {
        RedrawEdges();
    } else {
        Redraw();
    }
}

void ScanChart::RedrawEdges() {
    // The label strip, where a full redraw draws the data over the labels and a shift the
    // labels over the data, and the last column, which holds the segment into the sample
    // right of the view; every other column already is what a full redraw draws there.
    const int w = W();
    const int strip = std::min(labelWidth_, w);
    ClearStrip(0, strip);
    DrawLabels();
    DrawRange(0, scrollPos_, strip + 1, 0, strip);
    labelsOnTop_ = false;
    if (w > strip) {
        ClearStrip(w - 1, 1);
        DrawRange(w - 1, scrollPos_ + w - 1, 2, w - 1, w);
    }
    ++fullRedraws_;
    CopyToWindow();
}

int ScanChart::ScrollBy(int delta) {
    if (delta == 0 || scrollBar_ == nullptr) {
        return 0;
    }
    const int p = scrollBar_->value();
    const int w = W();
    if (delta > 0) {
        const int a = std::min(delta, scrollBar_->maximum() - p);
        if (a <= 0) {
            return 0;
        }
        scrollPos_ = p + a;
        SetScrollState(SampleCount(), scrollPos_);
        if (a >= w) {
            Redraw();
            return a;
        }
        // The labels stay where they are while the data moves under them: with the labels last
        // drawn over the data, taking them off leaves the data alone, which then moves on;
        // otherwise the data under them is drawn afresh.
        const bool dataUnderLabels = labelsOnTop_;
        if (dataUnderLabels) {
            EraseLabels();
        }
        canvas_.ShiftLeft(a);
        ++shifts_;
        // The first new segment starts in the column left of the cleared strip, which does not
        // have it yet when its sample is new; drawn last, it lies on top there as it should.
        ClearStrip(w - a, a);
        DrawRange(w - a, w - a + scrollPos_, a + 1, w - a - 1, w);
        if (!dataUnderLabels) {
            ClearStrip(0, labelWidth_);
            DrawRange(0, scrollPos_, labelWidth_ + 1, 0, labelWidth_);
        }
        DrawLabels();
        CopyToWindow();
        return a;
    }
    const int a = std::min(-delta, p);
    if (a <= 0) {
        return 0;
    }
    scrollPos_ = p - a;
    SetScrollState(SampleCount(), scrollPos_);
    if (a >= w) {
        Redraw();
        return a;
    }
    canvas_.ShiftRight(a);
    ++shifts_;
    const int strip = std::min(a + labelWidth_, w);
    ClearStrip(0, strip);
    DrawRange(0, scrollPos_, strip + 1, 0, strip);
    DrawLabels();
    CopyToWindow();
    return a;
}

void ScanChart::OnScroll(int code, int thumb) {
    if (SampleCount() == 0 || scrollBar_ == nullptr) {
        return;
    }
    const int target = ScrollTarget(code, scrollBar_->value(), scrollBar_->maximum(), W(), thumb);
    if (target >= 0) {
        ScrollBy(target - scrollPos_);
    }
}

bool ScanChart::event(QEvent* e) {
    if (e->type() == static_cast<QEvent::Type>(WM_CHART_SCROLL)) {
        const auto* scroll = static_cast<ChartScrollEvent*>(e);
        OnScroll(scroll->code(), scroll->thumb());
        return true;
    }
    return QFrame::event(e);
}

void ScanChart::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    const QRect plot = image_.isNull() ? QRect() : plot_;
    for (const QRect& rest : e->region() - plot) {
        painter.fillRect(rest, Qt::white);
    }
    if (!contentsRect().contains(e->region().boundingRect())) {
        drawFrame(&painter);
    }
    if (!plot.isNull()) {
        // The back buffer's columns are a ring: from its origin to its right edge, then the rest.
        const int origin = canvas_.origin();
        painter.drawImage(plot.topLeft(), image_, QRect(origin, 0, W() - origin, plot.height()));
        if (origin > 0) {
            painter.drawImage(plot.topLeft() + QPoint(W() - origin, 0), image_,
                              QRect(0, 0, origin, plot.height()));
        }
        painter.setClipRect(plot);
        DrawMarkers(painter);
        if (overlay_) {
            painter.save();
            overlay_(painter);
            painter.restore();
        }
        DrawReadout(painter);
    }
}

int ScanChart::AddMarker(ChartMarkerKind kind) {
    const int sample = SampleCount();
    markers_.Add(sample, kind);
    if (scrollBar_ != nullptr) {
        update(plot_);
    }
    return sample;
}

void ScanChart::SetReadoutSeries(uint32_t mask) {
    if (mask == readoutSeries_) {
        return;
    }
    readoutSeries_ = mask;
    if (hoverColumn_ >= 0) {
        update(plot_);
    }
}

void ScanChart::SetHoverColumn(int column) {
    if (column < 0 || column >= W()) {
        column = -1;
    }
    if (column == hoverColumn_) {
        return;
    }
    hoverColumn_ = column;
    update(plot_);
}

void ScanChart::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    SetHoverColumn(plot_.contains(at) ? at.x() - plot_.left() : -1);
    QFrame::mouseMoveEvent(e);
}

void ScanChart::leaveEvent(QEvent* e) {
    SetHoverColumn(-1);
    QFrame::leaveEvent(e);
}

bool ScanChart::eventFilter(QObject* watched, QEvent* e) {
    if (watched == scrollBar_ && e->type() == QEvent::Enter) {
        SetHoverColumn(-1);
    }
    return QFrame::eventFilter(watched, e);
}

void ScanChart::DrawMarkers(QPainter& painter) {
    const auto [begin, end] = markers_.InRange(scrollPos_, W());
    if (begin == end) {
        return;
    }
    if (markerLooks_.empty()) {
        MakeMarkerLooks();
    }
    // Over the label strip a marker leaves the labels as they are: its tag goes below the top
    // label, and its line is not drawn over a label's box.
    QRegion aside(plot_);
    for (int i = 0; i < 5; ++i) {
        aside -= QRect(plot_.left(), plot_.top() + scale_.LabelTop(i, labelHeight_), labelWidth_,
                       labelHeight_);
    }
    for (std::size_t i = begin; i < end; ++i) {
        const ChartMarker& marker = markers_.all()[i];
        const QImage& look = markerLooks_[static_cast<std::size_t>(marker.kind)];
        const int x = plot_.left() + marker.sample - scrollPos_;
        const bool overLabels = x - look.width() / 2 < plot_.left() + labelWidth_;
        const int top = overLabels ? labelHeight_ : 0;
        const QPoint at(x - look.width() / 2, plot_.top() + top);
        const int tag = std::min(markerTagHeight_, look.height() - top);
        painter.drawImage(at, look, QRect(0, 0, look.width(), tag));
        if (overLabels) {
            painter.setClipRegion(aside);
        }
        painter.drawImage(at + QPoint(0, tag), look,
                          QRect(0, tag, look.width(), look.height() - top - tag));
        if (overLabels) {
            painter.setClipRect(plot_);
        }
    }
}

void ScanChart::MakeMarkerLooks() {
    // Drawn once per kind: a tag with the kind's letter on a dashed line down the plot,
    // centred on the marker's column.
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    small.setBold(true);
    const QFontMetrics metrics(small);
    const int tagWidth = (metrics.horizontalAdvance(QLatin1Char('W')) + 4) | 1;  // odd: centred
    const int tagHeight = metrics.height();
    markerTagHeight_ = tagHeight;
    markerLooks_.clear();
    for (ChartMarkerKind kind : {MARKER_START, MARKER_REBASELINE, MARKER_REGISTER_WRITE}) {
        const MarkerLook look = LookOf(kind);
        QImage image(tagWidth, std::max(plot_.height(), tagHeight),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QColor line(look.color);
        line.setAlpha(170);
        painter.setPen(QPen(line, 1, Qt::DashLine));
        painter.drawLine(tagWidth / 2, tagHeight, tagWidth / 2, image.height() - 1);
        const QRect tag(0, 0, tagWidth, tagHeight);
        painter.fillRect(tag, QColor(look.color));
        painter.setFont(small);
        painter.setPen(Qt::white);
        painter.drawText(tag, Qt::AlignCenter, QString(QLatin1Char(look.letter)));
        markerLooks_.push_back(image);
    }
}

void ScanChart::DrawReadout(QPainter& painter) {
    if (hoverColumn_ < 0) {
        return;
    }
    const int x = plot_.left() + hoverColumn_;
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DotLine));
    painter.drawLine(x, plot_.top(), x, plot_.bottom());
    const ChartReadout readout = Readout();
    if (!readout.valid) {
        return;
    }
    // The box is drawn afresh when the pointer moves, and otherwise at most ten times a
    // second as the data moves on under it: text is the dear part of a paint.
    const int64_t now = SteadyMs();
    const bool moved = readoutColumn_ != hoverColumn_ || readoutBoxSeries_ != readoutSeries_;
    const bool changed = readout.sample != readoutSample_ || readout.ageSeconds != readoutAge_;
    if (readoutBox_.isNull() || moved || (changed && now - readoutAt_ >= kReadoutRefreshMs)) {
        RenderReadout(readout);
        readoutColumn_ = hoverColumn_;
        readoutBoxSeries_ = readoutSeries_;
        readoutSample_ = readout.sample;
        readoutAge_ = readout.ageSeconds;
        readoutAt_ = now;
    }
    QPoint at(x + 6, plot_.top() + 4);
    if (at.x() + readoutBox_.width() > plot_.right()) {
        at.setX(x - 6 - readoutBox_.width());
    }
    painter.drawImage(at, readoutBox_);
}

void ScanChart::RenderReadout(const ChartReadout& readout) {
    const QFont boxFont = font();
    const QFontMetrics metrics(boxFont);
    const int line = metrics.height();
    const int swatch = std::max(line / 2, 4);
    const QString head = QString::fromStdString(ReadoutHeadText(readout, readoutFromStart_));
    std::vector<QString> texts;
    int entryWidth = 0;
    for (const ReadoutEntry& entry : readout.entries) {
        texts.push_back(QStringLiteral("%1: %2")
                            .arg(entry.series)
                            .arg(QString::fromStdString(ReadoutValueText(entry))));
        entryWidth = std::max(entryWidth, swatch + 3 + metrics.horizontalAdvance(texts.back()));
    }
    // The ports flow into as many columns as the plot's height needs.
    const int count = static_cast<int>(texts.size());
    const int rowsFit = std::max((plot_.height() - 6) / line - 1, 1);
    const int columns = std::max((count + rowsFit - 1) / rowsFit, 1);
    const int rows = count == 0 ? 0 : (count + columns - 1) / columns;
    const int width = std::max(metrics.horizontalAdvance(head), columns * (entryWidth + 6) - 6) + 8;
    const int height = (rows + 1) * line + 6;

    readoutBox_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    readoutBox_.fill(Qt::transparent);
    QPainter painter(&readoutBox_);
    painter.setFont(boxFont);
    painter.setPen(QColor(0xA0, 0xA0, 0xA0));
    painter.setBrush(QColor(0xF8, 0xF8, 0xF8, 235));
    painter.drawRect(0, 0, width - 1, height - 1);
    painter.setPen(Qt::black);
    painter.drawText(QRect(4, 3, width - 8, line), Qt::AlignLeft | Qt::AlignVCenter, head);
    for (int i = 0; i < count; ++i) {
        const int series = readout.entries[static_cast<std::size_t>(i)].series;
        const int left = 4 + i / rows * (entryWidth + 6);
        const int top = 3 + (i % rows + 1) * line;
        // The colour in the swatch, the text dark: light series colours are no text on white.
        painter.setPen(QColor(0x60, 0x60, 0x60));
        painter.setBrush(QColor::fromRgb(SeriesColor(series)));
        painter.drawRect(QRect(left, top + (line - swatch) / 2, swatch - 1, swatch - 1));
        painter.setPen(Qt::black);
        painter.drawText(QRect(left + swatch + 3, top, entryWidth, line),
                         Qt::AlignLeft | Qt::AlignVCenter, texts[static_cast<std::size_t>(i)]);
    }
}
