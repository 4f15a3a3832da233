// The strip chart's pixels, read from its back buffer on small plots.

#include "scan/scan_chart.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "scan/chart_scroll_bar.h"
#include "scan/chart_scroll_event.h"
#include "scan/chart_scroll_rules.h"
#include "scan/scan_page_rules.h"

namespace {

constexpr int kRed = 0x0000FF;  // 0x00BBGGRR
constexpr int kBlue = 0xFF0000;
constexpr QRgb kRedPixel = 0xFFFF0000u;
constexpr QRgb kBluePixel = 0xFF0000FFu;
constexpr QRgb kWhitePixel = 0xFFFFFFFFu;
constexpr QRgb kGridPixel = 0xFFDCDCDCu;

// A chart whose plot is w by h pixels, attached, in the range -100..300.
std::unique_ptr<ScanChart> MakeChart(int w, int h) {
    auto chart = std::make_unique<ScanChart>();
    const int frame = chart->frameWidth();
    chart->resize(w + 2 * frame, h + ScanChart::kScrollBarHeight + 2 * frame);
    chart->Attach();
    chart->SetRange(-100, 300);
    EXPECT_EQ(chart->plotRect().size(), QSize(w, h));
    return chart;
}

void Add(ScanChart& chart, std::vector<int32_t> values) {
    chart.AddSample(values.data(), static_cast<int>(values.size()));
}

// The rows of column x in the colour.
std::vector<int> RowsIn(const QImage& image, int x, QRgb color) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixel(x, y) == color) {
            rows.push_back(y);
        }
    }
    return rows;
}

// The label pixels of a chart of this size and range: what an empty plot holds besides the
// background and the grid. A shift draws the labels over the data, a full redraw the data over
// the labels, so only these pixels may differ between the two.
std::set<std::pair<int, int>> LabelPixels(int w, int h) {
    const std::unique_ptr<ScanChart> empty = MakeChart(w, h);
    const QImage& image = empty->backBuffer();
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p != kWhitePixel && p != kGridPixel) {
                pixels.insert({x, y});
            }
        }
    }
    return pixels;
}

// The back buffer as it stands equals what a full redraw gives, outside the label pixels.
void ExpectSameAsFullRedraw(ScanChart& chart, const std::set<std::pair<int, int>>& labels,
                            const char* what) {
    const QImage incremental = chart.backBuffer().copy();
    chart.Redraw();
    const QImage& full = chart.backBuffer();
    int differences = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            if (incremental.pixel(x, y) != full.pixel(x, y) && labels.count({x, y}) == 0) {
                if (differences++ == 0) {
                    ADD_FAILURE() << what << ": first difference at " << x << "," << y << std::hex
                                  << " incremental " << incremental.pixel(x, y) << " full "
                                  << full.pixel(x, y);
                }
            }
        }
    }
    EXPECT_EQ(differences, 0) << what;
}

// Sample k of a busy chart: 21 series crossing each other and the range's edges, gaps, and now
// and then a shorter sample.
std::vector<int32_t> BusySample(int k) {
    const int length = k % 13 == 5 ? 15 : 21;
    std::vector<int32_t> values(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        const int phase = (k * (i + 3) * 7 + i * 31) % 520;
        values[static_cast<size_t>(i)] = (i + k) % 17 == 0
                                             ? CHART_NO_VALUE
                                             : -160 + (phase < 260 ? phase * 2 : (520 - phase) * 2);
    }
    return values;
}

TEST(ScanChartTest, ValuesAtAndBeyondTheRange) {
    const std::unique_ptr<ScanChart> chart = MakeChart(40, 40);
    const int colors[] = {kRed};
    chart->SetColors(colors, 1);
    const struct {
        int32_t value;
        int row;
    } cases[] = {{300, 0}, {5000, 0}, {-100, 39}, {-5000, 39}, {100, 19}, {0, 29}};
    for (const auto& c : cases) {
        chart->Clear();
        Add(*chart, {c.value});
        Add(*chart, {c.value});
        // A flat segment is its start pixel: sample 1 draws column 0, not its own column.
        EXPECT_EQ(RowsIn(chart->backBuffer(), 0, kRedPixel), std::vector<int>{c.row}) << c.value;
        EXPECT_TRUE(RowsIn(chart->backBuffer(), 1, kRedPixel).empty()) << c.value;
    }
}

TEST(ScanChartTest, NoValueLeavesAGapIntoAndOutOfTheSample) {
    const std::unique_ptr<ScanChart> chart = MakeChart(40, 40);
    const int colors[] = {kRed, kBlue};
    chart->SetColors(colors, 2);
    for (int32_t first : {50, CHART_NO_VALUE, 50, 50, 50}) {
        Add(*chart, {first, 200});
    }
    const QImage& image = chart->backBuffer();
    const int red = 40 - 1 - (150 * 40 / 400);
    const int blue = 40 - 1 - (300 * 40 / 400);
    for (int x = 0; x < 4; ++x) {
        // Segments into sample 1 (column 0) and out of it (column 1) are missing.
        EXPECT_EQ(RowsIn(image, x, kRedPixel).size(), x < 2 ? 0u : 1u) << x;
        EXPECT_EQ(RowsIn(image, x, kBluePixel), std::vector<int>{blue}) << "other series go on";
    }
    EXPECT_EQ(RowsIn(image, 2, kRedPixel), std::vector<int>{red});
}

TEST(ScanChartTest, OnlySeriesInBothNeighboursGetASegment) {
    const std::unique_ptr<ScanChart> chart = MakeChart(40, 40);
    const int colors[] = {kRed, kBlue};
    chart->SetColors(colors, 2);
    Add(*chart, {0, 200});
    Add(*chart, {0});
    Add(*chart, {0, 200});
    Add(*chart, {0, 200});
    const QImage& image = chart->backBuffer();
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(RowsIn(image, x, kRedPixel).size(), 1u) << x;
        EXPECT_EQ(RowsIn(image, x, kBluePixel).size(), x == 2 ? 1u : 0u) << x;
    }
}

TEST(ScanChartTest, SeriesPastTheColourCountShareColours) {
    const std::unique_ptr<ScanChart> chart = MakeChart(40, 40);
    const int colors[] = {kRed, kBlue};
    chart->SetColors(colors, 2);
    Add(*chart, {0, 100, 200});
    Add(*chart, {0, 100, 200});
    const QImage& image = chart->backBuffer();
    EXPECT_EQ(RowsIn(image, 0, kRedPixel), (std::vector<int>{40 - 1 - 30, 40 - 1 - 10}));
    EXPECT_EQ(RowsIn(image, 0, kBluePixel), std::vector<int>{40 - 1 - 20});
}

TEST(ScanChartTest, LabelsOfTheRangeStayAtTheLeftEdge) {
    const std::unique_ptr<ScanChart> chart = MakeChart(80, 100);
    const char* expected[] = {"-100", "0", "100", "200", "300"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(chart->LabelText(i), expected[i]);
    }
    ASSERT_GT(chart->labelWidth(), 0);
    ASSERT_GT(chart->labelHeight(), 0);
    // Label pixels only in the label strip: the top label touches the top edge, the bottom
    // one stands above the bottom edge.
    const QImage& image = chart->backBuffer();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == 0xFF505050u) {
                EXPECT_LT(x, chart->labelWidth());
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    }
    EXPECT_GE(top, 0);
    EXPECT_LT(top, chart->labelHeight());
    EXPECT_GT(bottom, 100 - chart->labelHeight());
    // Grid lines at a quarter, half and three quarters, right of the labels.
    for (int y : {75, 50, 25}) {
        EXPECT_EQ(image.pixel(79, y), kGridPixel) << y;
    }
    EXPECT_EQ(image.pixel(79, 99), kWhitePixel);
    EXPECT_EQ(image.pixel(79, 0), kWhitePixel);
}

TEST(ScanChartTest, UnchangedRangeDrawsNothing) {
    const std::unique_ptr<ScanChart> chart = MakeChart(40, 40);
    Add(*chart, {0});
    const int before = chart->fullRedraws();
    chart->SetRange(-100, 300);
    EXPECT_EQ(chart->fullRedraws(), before);
    chart->SetRange(-200, 600);
    EXPECT_EQ(chart->fullRedraws(), before + 1);
    EXPECT_EQ(chart->LabelText(4), "600");
    chart->SetRange(600, 600);  // not a range: ignored
    EXPECT_EQ(chart->fullRedraws(), before + 1);
    EXPECT_EQ(chart->min(), -200);
}

TEST(ScanChartTest, ScrollBarFollowsTheSampleCount) {
    const std::unique_ptr<ScanChart> chart = MakeChart(20, 40);
    ChartScrollBar* bar = chart->scrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry().height(), ScanChart::kScrollBarHeight);
    EXPECT_EQ(bar->geometry().top(), chart->plotRect().bottom() + 1);
    for (int k = 0; k < 19; ++k) {
        Add(*chart, {0});
    }
    EXPECT_EQ(bar->maximum(), 0);
    Add(*chart, {0});
    EXPECT_EQ(bar->maximum(), 0);  // n = W: a full page, nothing to scroll
    EXPECT_EQ(bar->pageStep(), 20);
    Add(*chart, {0});
    EXPECT_EQ(bar->maximum(), 1);
    EXPECT_EQ(bar->value(), 1) << "auto-scroll follows";
    EXPECT_EQ(chart->scrollPos(), 1);
}

TEST(ScanChartTest, AutoScrollOffKeepsTheViewOnAgainJumpsToTheEnd) {
    const std::set<std::pair<int, int>> labels = LabelPixels(20, 40);
    for (const int held : {30, 60}) {
        const std::unique_ptr<ScanChart> chart = MakeChart(20, 40);
        chart->SetAutoScroll(false);
        const int initial = chart->fullRedraws();
        for (int k = 0; k < held; ++k) {
            const std::vector<int32_t> sample = BusySample(k);
            chart->AddSample(sample.data(), static_cast<int>(sample.size()));
        }
        EXPECT_EQ(chart->scrollPos(), 0);
        EXPECT_EQ(chart->scrollBar()->maximum(), held - 20) << "reachable with the scroll bar";
        EXPECT_EQ(chart->fullRedraws(), initial);
        ExpectSameAsFullRedraw(*chart, labels, "view held");
        chart->SetAutoScroll(true);
        const int redraws = chart->fullRedraws();
        const std::vector<int32_t> sample = BusySample(held);
        chart->AddSample(sample.data(), static_cast<int>(sample.size()));
        EXPECT_EQ(chart->scrollPos(), held + 1 - 20);
        // A jump of a page or more is a full redraw, a shorter one a shift.
        EXPECT_EQ(chart->fullRedraws(), redraws + (held + 1 - 20 >= 20 ? 1 : 0)) << held;
        ExpectSameAsFullRedraw(*chart, labels, "after the jump");
    }
}

TEST(ScanChartTest, IncrementalDrawingGivesTheFullRedrawsPixels) {
    constexpr int kW = 60;
    constexpr int kH = 50;
    const std::set<std::pair<int, int>> labels = LabelPixels(kW, kH);
    const std::unique_ptr<ScanChart> chart = MakeChart(kW, kH);
    int k = 0;
    const auto add = [&] {
        const std::vector<int32_t> sample = BusySample(k++);
        chart->AddSample(sample.data(), static_cast<int>(sample.size()));
    };
    // One sample at a time while the plot fills: data over labels, as a full redraw has it.
    for (int i = 0; i < kW - 10; ++i) {
        add();
        const QImage incremental = chart->backBuffer().copy();
        chart->Redraw();
        EXPECT_EQ(incremental, chart->backBuffer()) << "sample " << k;
    }
    for (int i = 0; i < 10; ++i) {
        add();
    }
    const QImage filled = chart->backBuffer().copy();
    chart->Redraw();
    EXPECT_EQ(filled, chart->backBuffer()) << "samples drawn one by one";
    // Full: every sample shifts by one column.
    EXPECT_EQ(chart->shifts(), 0);
    for (int i = 0; i < 40; ++i) {
        add();
        ExpectSameAsFullRedraw(*chart, labels, "a shift by one");
    }
    EXPECT_EQ(chart->shifts(), 40);
    for (int i = 0; i < 35; ++i) {
        add();
    }
    ExpectSameAsFullRedraw(*chart, labels, "35 shifts in a row");
    // Back and forth, by less than a page.
    for (int delta : {-1, -7, 3, -20, 1, 5, -(kW - 1), kW - 2, 30}) {
        const int before = chart->scrollPos();
        const int moved = chart->ScrollBy(delta);
        EXPECT_EQ(chart->scrollPos(), before + (delta < 0 ? -moved : moved)) << delta;
        ExpectSameAsFullRedraw(*chart, labels, delta < 0 ? "a scroll back" : "a scroll on");
    }
    // New samples while the view stands back (auto-scroll off): the first one past the right
    // edge starts its segment in the last column.
    chart->SetAutoScroll(false);
    chart->ScrollBy(-chart->scrollPos());
    chart->ScrollBy(chart->SampleCount() - kW - 1 - chart->scrollPos());
    add();
    ExpectSameAsFullRedraw(*chart, labels, "a sample just right of the view");
    add();
    ExpectSameAsFullRedraw(*chart, labels, "a sample further right");
}

// A plot narrower than its labels, whose every column lies under them, scrolled back and on,
// with a sample drawn into the last column while the view stands still and shifts after it:
// the labels come off and go on again over the data a full redraw has.
TEST(ScanChartTest, PlotNarrowerThanItsLabelsKeepsItsDataUnderThem) {
    constexpr int kW = 12;
    constexpr int kH = 50;
    const std::set<std::pair<int, int>> labels = LabelPixels(kW, kH);
    const std::unique_ptr<ScanChart> chart = MakeChart(kW, kH);
    ASSERT_GT(chart->labelWidth(), kW);
    int k = 0;
    const auto add = [&] {
        const std::vector<int32_t> sample = BusySample(k++);
        chart->AddSample(sample.data(), static_cast<int>(sample.size()));
    };
    for (int i = 0; i < 30; ++i) {
        add();
    }
    chart->SetAutoScroll(false);
    for (int round = 0; round < 20; ++round) {
        chart->ScrollBy(-3);
        chart->ScrollBy(chart->SampleCount() - kW - chart->scrollPos());  // labels drawn last
        add();  // its segment ends in the last column
        chart->SetAutoScroll(true);
        add();
        add();
        chart->SetAutoScroll(false);
    }
    ExpectSameAsFullRedraw(*chart, labels, "shifts after samples drawn over the labels");
}

// A trim that keeps the view's samples redraws only the label strip and the last column, and
// the back buffer is then what a full redraw gives, label pixels included: following the newest
// sample, standing back with samples right of the view, and when the view loses samples.
TEST(ScanChartTest, TrimGivesTheFullRedrawsPixelsWithoutDrawingThePlot) {
    constexpr int kW = 60;
    constexpr int kH = 50;
    const struct {
        const char* what;
        bool follow;
        int standBack;  // columns the view stands back from the end
        int trim;
        bool drawsThePlot;
    } cases[] = {
        {"following", true, 0, 40, false},
        {"standing back", false, 25, 40, false},
        {"all but the view", true, 0, 150 - kW, false},
        {"into the view", false, 25, 150 - kW, true},  // the view loses samples: it moves
    };
    for (const auto& c : cases) {
        const std::unique_ptr<ScanChart> chart = MakeChart(kW, kH);
        chart->SetColors(kSeriesColors, kSeriesColorCount);
        chart->Redraw();
        chart->SetAutoScroll(c.follow);
        for (int k = 0; k < 150; ++k) {
            const std::vector<int32_t> sample = BusySample(k);
            chart->AddSample(sample.data(), static_cast<int>(sample.size()));
        }
        if (!c.follow) {
            chart->ScrollBy(chart->SampleCount() - kW - c.standBack - chart->scrollPos());
        }
        // A pixel no drawing of this history puts there: only a whole plot drawn covers it.
        ChartCanvas& buffer = chart->backCanvas();
        const uint32_t original = buffer.Pixel(kW / 2, 1);
        buffer.FillRow(1, kW / 2, 1, 0xFF123456u);
        const int redraws = chart->fullRedraws();
        chart->RemoveFirst(c.trim);
        EXPECT_EQ(chart->fullRedraws(), redraws + 1) << c.what;
        const bool covered = buffer.Pixel(kW / 2, 1) != 0xFF123456u;
        EXPECT_EQ(covered, c.drawsThePlot) << c.what;
        if (!covered) {
            buffer.FillRow(1, kW / 2, 1, original);
        }
        const QImage trimmed = chart->backBuffer().copy();
        chart->Redraw();
        EXPECT_EQ(trimmed, chart->backBuffer()) << c.what;
    }
}

TEST(ScanChartTest, PaintCopiesTheBackBuffer) {
    const std::unique_ptr<ScanChart> chart = MakeChart(60, 50);
    for (int k = 0; k < 90; ++k) {
        const std::vector<int32_t> sample = BusySample(k);
        chart->AddSample(sample.data(), static_cast<int>(sample.size()));
    }
    const QImage shown =
        chart->grab(chart->plotRect()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, chart->backBuffer());
}

// The plot as the screen has it: the window's pixels, not a fresh paint of the widget.
QImage OnScreen(const ScanChart& chart) {
    const QRect plot = chart.plotRect();
    const QPoint at = chart.mapTo(chart.window(), plot.topLeft());
    return chart.screen()
        ->grabWindow(chart.window()->winId(), at.x(), at.y(), plot.width(), plot.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// What a sample asks the window to repaint: while the plot does not move, only the two columns
// its segment touches; once the view follows the newest sample, the whole plot, which moved;
// and the screen shows the back buffer in column order wherever the ring's origin lies.
TEST(ScanChartTest, ASampleRepaintsOnlyTheColumnsItDrew) {
    const std::unique_ptr<ScanChart> chart = MakeChart(60, 50);
    chart->show();
    for (int k = 0; k < 10; ++k) {
        Add(*chart, BusySample(k));
    }
    QCoreApplication::processEvents();
    struct Regions : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(e)->region();
            }
            return false;
        }
    } regions;
    chart->installEventFilter(&regions);
    const QRect plot = chart->plotRect();
    Add(*chart, BusySample(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(regions.painted.boundingRect(), QRect(plot.left() + 9, plot.top(), 2, plot.height()));
    for (int k = 11; k < 70; ++k) {
        Add(*chart, BusySample(k));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(OnScreen(*chart), chart->backBuffer());
    for (int k = 70; k < 100; ++k) {
        regions.painted = QRegion();
        Add(*chart, BusySample(k));
        QCoreApplication::processEvents();
        EXPECT_EQ(regions.painted & plot, QRegion(plot)) << k;
        ASSERT_EQ(OnScreen(*chart), chart->backBuffer()) << k;
    }
    chart->removeEventFilter(&regions);
}

// Held, samples go into the history and the back buffer, not to the screen; released, one
// paint shows what they changed.
TEST(ScanChartTest, HeldSamplesArePaintedOnceWhenReleased) {
    const std::unique_ptr<ScanChart> chart = MakeChart(60, 50);
    chart->show();
    QCoreApplication::processEvents();
    // Paints of the plot (the scroll bar's own, when its thumb moves, show its parent too).
    struct Paints : QObject {
        QRect plot;
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::Paint &&
                             static_cast<QPaintEvent*>(e)->region().intersects(plot)
                         ? 1
                         : 0;
            return false;
        }
    } paints;
    paints.plot = chart->plotRect();
    for (int k = 0; k < 70; ++k) {
        Add(*chart, BusySample(k));
    }
    QCoreApplication::processEvents();
    chart->installEventFilter(&paints);
    chart->HoldScreenUpdates(true);
    for (int k = 70; k < 80; ++k) {
        Add(*chart, BusySample(k));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(paints.count, 0);
    EXPECT_EQ(chart->SampleCount(), 80);
    chart->HoldScreenUpdates(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 1);
    chart->HoldScreenUpdates(true);
    chart->HoldScreenUpdates(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 1) << "nothing held";
    chart->removeEventFilter(&paints);
    EXPECT_EQ(OnScreen(*chart), chart->backBuffer());
    // Held over a whole plot's width of shifts and more, released: the screen is right.
    chart->HoldScreenUpdates(true);
    for (int k = 80; k < 150; ++k) {
        Add(*chart, BusySample(k));
    }
    chart->HoldScreenUpdates(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(OnScreen(*chart), chart->backBuffer());
}

class ScanChartScrollTest : public ::testing::Test {
protected:
    // 120 samples on a plot of 20 columns: scroll limit 100; the view at 30.
    void Fill() {
        chart_->SetAutoScroll(false);
        for (int k = 0; k < 120; ++k) {
            Add(*chart_, {k});
        }
        ASSERT_EQ(chart_->ScrollBy(30), 30);
    }
    void Post(int code, int thumb) {
        QCoreApplication::postEvent(chart_.get(),
                                    new ChartScrollEvent(WM_CHART_SCROLL, code, thumb));
        QCoreApplication::sendPostedEvents(chart_.get());
    }

    std::unique_ptr<ScanChart> chart_ = MakeChart(20, 40);
};

TEST_F(ScanChartScrollTest, EachCodeOnAFullHistory) {
    const struct {
        int code;
        int thumb;
        int position;
    } cases[] = {
        {SB_LINELEFT, 0, 29},  {SB_LINERIGHT, 0, 31},   {SB_PAGELEFT, 0, 10},
        {SB_PAGERIGHT, 0, 50}, {SB_THUMBTRACK, 64, 64}, {SB_THUMBPOSITION, 64, 30},
        {SB_LEFT, 0, 0},       {SB_RIGHT, 0, 100},      {SB_ENDSCROLL, 0, 30},
        {42, 0, 30},
    };
    Fill();
    for (const auto& c : cases) {
        chart_->ScrollBy(30 - chart_->scrollPos());
        ASSERT_EQ(chart_->scrollPos(), 30);
        Post(c.code, c.thumb);
        EXPECT_EQ(chart_->scrollPos(), c.position) << c.code;
        EXPECT_EQ(chart_->scrollBar()->value(), c.position) << c.code;
    }
    // At the ends nothing moves further.
    Post(SB_LEFT, 0);
    Post(SB_LINELEFT, 0);
    EXPECT_EQ(chart_->scrollPos(), 0);
    Post(SB_RIGHT, 0);
    Post(SB_PAGERIGHT, 0);
    EXPECT_EQ(chart_->scrollPos(), 100);
}

TEST_F(ScanChartScrollTest, EachCodeOnAnEmptyHistoryDoesNothing) {
    const int redraws = chart_->fullRedraws();
    for (int code = 0; code <= 8; ++code) {
        Post(code, 5);
        EXPECT_EQ(chart_->scrollPos(), 0) << code;
    }
    EXPECT_EQ(chart_->fullRedraws(), redraws);
    EXPECT_EQ(chart_->shifts(), 0);
}

TEST_F(ScanChartScrollTest, TheBarPostsAndWaitsForTheChart) {
    Fill();
    ChartScrollBar* bar = chart_->scrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), 30) << "the bar does not move itself";
    QCoreApplication::sendPostedEvents(chart_.get());
    EXPECT_EQ(chart_->scrollPos(), 31);
    EXPECT_EQ(bar->value(), 31);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCoreApplication::sendPostedEvents(chart_.get());
    EXPECT_EQ(chart_->scrollPos(), 11);
    // Dragging: the thumb is tracked live; it cannot go past the limit.
    bar->setSliderPosition(70);
    QCoreApplication::sendPostedEvents(chart_.get());
    EXPECT_EQ(chart_->scrollPos(), 70);
    bar->setSliderPosition(500);
    QCoreApplication::sendPostedEvents(chart_.get());
    EXPECT_EQ(chart_->scrollPos(), 100);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCoreApplication::sendPostedEvents(chart_.get());
    EXPECT_EQ(chart_->scrollPos(), 0);
}

TEST(ScanChartBarTest, RepaintsOnlyWhenItLooksDifferent) {
    const std::unique_ptr<ScanChart> chart = MakeChart(60, 40);
    chart->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
    ChartScrollBar* bar = chart->scrollBar();
    // What the window shows of the bar is what the bar draws for its present state.
    const auto expectShownAsDrawn = [&](const char* what) {
        QCoreApplication::processEvents();
        const QImage screen = chart->screen()
                                  ->grabWindow(chart->winId())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        const QImage drawn = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(screen.copy(bar->geometry()), drawn) << what;
    };
    // Just past a page of samples the thumb shrinks and moves with every sample; only where
    // it was and is is repainted.
    for (int k = 0; k < 70; ++k) {
        Add(*chart, {k % 300});
        if (k >= 60) {
            expectShownAsDrawn("a history just past a page");
        }
    }
    for (int k = 70; k < 3000; ++k) {
        Add(*chart, {k % 300});
    }
    expectShownAsDrawn("a long history");
    // Following the newest sample, the thumb stands still for many samples.
    const int asked = bar->repaintsAsked();
    for (int k = 0; k < 20; ++k) {
        Add(*chart, {0});
    }
    EXPECT_LE(bar->repaintsAsked(), asked + 1);
    expectShownAsDrawn("20 samples more");
    // A move the thumb shows is repainted.
    chart->ScrollBy(-1500);
    expectShownAsDrawn("scrolled back");
    chart->ScrollBy(1);
    expectShownAsDrawn("one column on");
    // A trim: the thumb grows and moves at once.
    chart->SetAutoScroll(true);
    Add(*chart, {0});
    chart->RemoveFirst(1500);
    expectShownAsDrawn("after a trim");
}

// The bar paints from pictures the style drew once; what it shows must be what the style
// draws for the same state, pixel for pixel: thumbs of many lengths at both ends and between,
// one bar object throughout (the pictures kept from one state to the next), narrow and wide,
// disabled and right to left, the arrows' look at either end.
TEST(ChartScrollBarTest, PaintsAsTheStyleDoes) {
    struct Look {
        int width;
        bool enabled;
        Qt::LayoutDirection direction;
    };
    const Look looks[] = {{369, true, Qt::LeftToRight},
                          {120, true, Qt::LeftToRight},
                          {2000, true, Qt::LeftToRight},
                          {369, false, Qt::LeftToRight},
                          {369, true, Qt::RightToLeft}};
    // limit and page: a thumb of nearly the whole groove down to the style's shortest.
    const std::pair<int, int> ranges[] = {{1, 300},     {50, 300},     {700, 300},
                                          {19700, 300}, {200000, 300}, {0, 300}};
    int compared = 0;
    for (const Look& look : looks) {
        ChartScrollBar bar;
        QScrollBar plain(Qt::Horizontal);
        for (QScrollBar* each : {static_cast<QScrollBar*>(&bar), &plain}) {
            each->resize(look.width, 17);
            each->setEnabled(look.enabled);
            each->setLayoutDirection(look.direction);
        }
        for (const auto& [limit, page] : ranges) {
            for (const int position : {0, 1, limit / 3, limit / 2, limit - 1, limit}) {
                if (position < 0 || position > limit) {
                    continue;
                }
                bar.SetState(limit, page, position);
                plain.setRange(0, limit);
                plain.setPageStep(page);
                plain.setValue(position);
                const QImage shown = bar.grab().toImage().convertToFormat(QImage::Format_ARGB32);
                const QImage drawn = plain.grab().toImage().convertToFormat(QImage::Format_ARGB32);
                ASSERT_EQ(shown, drawn)
                    << "width " << look.width << " enabled " << look.enabled << " direction "
                    << look.direction << " limit " << limit << " position " << position;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 100);
}

TEST_F(ScanChartScrollTest, RemoveFirst) {
    Fill();
    const std::set<std::pair<int, int>> labels = LabelPixels(20, 40);
    const int redraws = chart_->fullRedraws();
    chart_->RemoveFirst(10);
    EXPECT_EQ(chart_->SampleCount(), 110);
    EXPECT_EQ(chart_->history().Values(0)[0], 10);
    EXPECT_EQ(chart_->scrollPos(), 20) << "the view keeps its samples";
    EXPECT_EQ(chart_->scrollBar()->maximum(), 90);
    EXPECT_EQ(chart_->fullRedraws(), redraws + 1);
    ExpectSameAsFullRedraw(*chart_, labels, "after RemoveFirst");
    chart_->RemoveFirst(25);
    EXPECT_EQ(chart_->scrollPos(), 0);
    chart_->RemoveFirst(80);  // leaves fewer than a page
    EXPECT_EQ(chart_->SampleCount(), 5);
    EXPECT_EQ(chart_->scrollBar()->maximum(), 0);
    // Past the history: the same as Clear.
    chart_->RemoveFirst(6);
    EXPECT_EQ(chart_->SampleCount(), 0);
    EXPECT_EQ(chart_->scrollPos(), 0);
    EXPECT_EQ(chart_->scrollBar()->maximum(), 0);
    ExpectSameAsFullRedraw(*chart_, labels, "after RemoveFirst of everything");
}

}  // namespace
