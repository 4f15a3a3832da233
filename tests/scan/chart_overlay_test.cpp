// What the chart draws over its plot, never into the back buffer: markers that scroll with the
// data and go with their samples, and the readout under the pointer; and the chart's picture
// for "Save chart...".

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <memory>
#include <set>
#include <vector>

#include "scan/chart_picture.h"
#include "scan/scan_chart.h"

namespace {

constexpr int kColors[] = {0x0000FF, 0xFF0000, 0x008000};  // red, blue, green (0x00BBGGRR)

// A shown chart with a w by h plot in -100..300, its samples stamped 20 ms apart by the test's
// clock.
class ChartOverlayTest : public testing::Test {
protected:
    void Make(int w, int h) {
        chart_ = std::make_unique<ScanChart>();
        const int frame = chart_->frameWidth();
        chart_->resize(w + 2 * frame, h + ScanChart::kScrollBarHeight + 2 * frame);
        chart_->Attach();
        chart_->SetRange(-100, 300);
        chart_->SetColors(kColors, 3);
        chart_->SetSampleClock([this] { return nowMs_ += 20; });
        chart_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart_.get()));
    }
    // Sample k: series 0 rises with k, series 1 falls, series 2 has a gap every fifth sample.
    static std::vector<int32_t> SampleValues(int k) {
        return {k % 300, 200 - k % 300, k % 5 == 0 ? CHART_NO_VALUE : 50};
    }
    void AddSamples(int count) {
        for (int i = 0; i < count; ++i) {
            const std::vector<int32_t> values = SampleValues(next_++);
            chart_->AddSample(values.data(), 3);
        }
    }
    // The plot as the window shows it (overlays included).
    QImage Shown() const {
        return chart_->grab(chart_->plotRect()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The plot columns where the window differs from the back buffer.
    std::set<int> OverlayColumns() const {
        const QImage shown = Shown();
        const QImage& buffer = chart_->backBuffer();
        std::set<int> columns;
        for (int y = 0; y < buffer.height(); ++y) {
            for (int x = 0; x < buffer.width(); ++x) {
                if (shown.pixel(x, y) != buffer.pixel(x, y)) {
                    columns.insert(x);
                }
            }
        }
        return columns;
    }
    // Whether every overlay column lies within a few pixels of column x (a marker's tag is a
    // letter wide), and column x itself is drawn over.
    static bool Around(const std::set<int>& columns, int x) {
        return columns.count(x) == 1 && *columns.begin() >= x - 8 && *columns.rbegin() <= x + 8;
    }

    std::unique_ptr<ScanChart> chart_;
    int64_t nowMs_ = 0;
    int next_ = 0;
};

TEST_F(ChartOverlayTest, MarkersScrollWithTheDataAndLeaveTheBackBufferAlone) {
    Make(60, 40);
    AddSamples(10);
    const QImage before = chart_->backBuffer().copy();
    EXPECT_EQ(chart_->AddMarker(MARKER_REBASELINE), 10) << "before the next sample";
    EXPECT_EQ(chart_->backBuffer(), before) << "drawn over the plot, not into the buffer";
    AddSamples(5);
    EXPECT_TRUE(Around(OverlayColumns(), 10));

    // The view follows the newest sample: the marker moves left with its sample.
    AddSamples(55);  // 70 samples, view at 10
    ASSERT_EQ(chart_->scrollPos(), 10);
    EXPECT_TRUE(Around(OverlayColumns(), 0));
    AddSamples(1);
    EXPECT_TRUE(OverlayColumns().empty()) << "scrolled out of the view";

    // Scrolled back by hand, it is there again.
    chart_->ScrollBy(-5);
    EXPECT_TRUE(Around(OverlayColumns(), 4));
}

TEST_F(ChartOverlayTest, MarkersSurviveATrimAndVanishWithTheirSamples) {
    Make(60, 40);
    AddSamples(3);
    chart_->AddMarker(MARKER_START);  // sample 3
    AddSamples(7);
    chart_->AddMarker(MARKER_REGISTER_WRITE);  // sample 10
    AddSamples(10);
    chart_->RemoveFirst(5);
    ASSERT_EQ(chart_->markers().all().size(), 1u);
    EXPECT_EQ(chart_->markers().all()[0].sample, 5);
    EXPECT_EQ(chart_->markers().all()[0].kind, MARKER_REGISTER_WRITE);
    EXPECT_TRUE(Around(OverlayColumns(), 5));
    chart_->RemoveFirst(6);
    EXPECT_TRUE(chart_->markers().all().empty());
    EXPECT_TRUE(OverlayColumns().empty());
    chart_->AddMarker(MARKER_REBASELINE);
    chart_->Clear();
    EXPECT_TRUE(chart_->markers().all().empty());
}

TEST_F(ChartOverlayTest, ReadoutAtThePlotsEdgesAndAcrossAGap) {
    Make(40, 60);
    chart_->SetReadoutSeries(0b101);
    AddSamples(100);  // view at 60 .. 99
    ASSERT_EQ(chart_->scrollPos(), 60);
    const QImage buffer = chart_->backBuffer().copy();
    const QPoint origin = chart_->plotRect().topLeft();
    const struct {
        int column;
        int sample;
    } cases[] = {{0, 60}, {39, 99}, {5, 65}};  // left edge, right edge, a gap of series 2
    for (const auto& c : cases) {
        QTest::mouseMove(chart_.get(), origin + QPoint(c.column, 30));
        ASSERT_EQ(chart_->hoverColumn(), c.column);
        const ChartReadout readout = chart_->Readout();
        ASSERT_TRUE(readout.valid);
        EXPECT_EQ(readout.sample, c.sample);
        EXPECT_DOUBLE_EQ(readout.ageSeconds, (99 - c.sample) * 0.02);
        ASSERT_EQ(readout.entries.size(), 2u);
        const std::vector<int32_t> values = SampleValues(c.sample);
        EXPECT_EQ(readout.entries[0].series, 0);
        EXPECT_EQ(readout.entries[0].value, values[0]);
        EXPECT_EQ(readout.entries[1].series, 2);
        EXPECT_EQ(readout.entries[1].hasValue, values[2] != CHART_NO_VALUE) << c.sample;
        EXPECT_FALSE(OverlayColumns().empty()) << "the readout is shown";
    }
    EXPECT_EQ(chart_->backBuffer(), buffer);
    // Off the plot: the scroll bar below it, then gone.
    QTest::mouseMove(chart_.get(), origin + QPoint(10, 60 + 5));
    EXPECT_EQ(chart_->hoverColumn(), -1);
    EXPECT_TRUE(OverlayColumns().empty());
}

TEST_F(ChartOverlayTest, ReadoutWithAutoScrollOffFollowsItsSampleAsItAges) {
    Make(40, 60);
    chart_->SetReadoutSeries(0b1);
    AddSamples(50);
    chart_->SetAutoScroll(false);
    chart_->SetHoverColumn(0);
    const int sample = chart_->Readout().sample;
    EXPECT_EQ(sample, 10);
    const double age = chart_->Readout().ageSeconds;
    AddSamples(25);  // right of the view: only the scroll bar moves
    EXPECT_EQ(chart_->Readout().sample, sample);
    EXPECT_DOUBLE_EQ(chart_->Readout().ageSeconds, age + 25 * 0.02);
    chart_->SetHoverColumn(39);
    EXPECT_EQ(chart_->Readout().sample, 49) << "the view stays where it was";
}

TEST_F(ChartOverlayTest, PictureHoldsTheBackBuffersPixelsAndALegend) {
    Make(80, 50);
    AddSamples(120);
    chart_->AddMarker(MARKER_START);
    chart_->SetHoverColumn(20);
    const QImage picture = ChartPicture(*chart_, {0, 2});
    const QImage& buffer = chart_->backBuffer();
    ASSERT_EQ(picture.width(), buffer.width());
    ASSERT_GT(picture.height(), buffer.height());
    EXPECT_EQ(picture.copy(0, 0, buffer.width(), buffer.height()),
              buffer.convertToFormat(picture.format()))
        << "the plot's pixels, without markers or readout";
    // The legend shows port 0 in red and port 2 in green, and not port 1's blue.
    std::set<QRgb> legend;
    for (int y = buffer.height(); y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            legend.insert(picture.pixel(x, y));
        }
    }
    EXPECT_EQ(legend.count(qRgb(0xFF, 0, 0)), 1u);
    EXPECT_EQ(legend.count(qRgb(0, 0x80, 0)), 1u);
    EXPECT_EQ(legend.count(qRgb(0, 0, 0xFF)), 0u);
}

// Markers over the label strip, the Start at sample 0 and another a few columns on, leave
// every label's box as the back buffer has it.
TEST_F(ChartOverlayTest, MarkersLeaveTheLabelsReadable) {
    Make(80, 120);
    chart_->AddMarker(MARKER_START);  // sample 0, under the labels
    AddSamples(6);
    chart_->AddMarker(MARKER_REBASELINE);  // sample 6, still under them
    AddSamples(10);
    const QImage shown = Shown();
    const QImage& buffer = chart_->backBuffer();
    ASSERT_GT(chart_->labelWidth(), 8);
    const int h = buffer.height();
    const int lh = chart_->labelHeight();
    // Label i's top: the top label at 0, the bottom one above the edge, the others below their
    // grid lines.
    const int tops[] = {h - lh, h * 3 / 4, h / 2, h / 4, 0};
    for (int top : tops) {
        for (int y = top; y < top + lh; ++y) {
            for (int x = 0; x < chart_->labelWidth(); ++x) {
                ASSERT_EQ(shown.pixel(x, y), buffer.pixel(x, y))
                    << "label box at " << x << "," << y;
            }
        }
    }
    const std::set<int> columns = OverlayColumns();
    EXPECT_EQ(columns.count(0), 1u) << "the Start marker is still shown at its column";
    EXPECT_EQ(columns.count(6), 1u) << "the Re-baseline marker too";
}

// Light series colours are no text on white: the colour goes into a swatch beside dark text,
// so each colour's pixels in the legend and the readout form one small square.
TEST_F(ChartOverlayTest, ColouredEntriesAreSwatchesBesideDarkText) {
    Make(200, 120);
    const int light[] = {0xFFFF00, 0x80FF80, 0x00FFFF};  // cyan, light green, yellow
    chart_->SetColors(light, 3);
    const int32_t bottom[] = {-100, -100, -100};  // the data on the bottom row only
    for (int i = 0; i < 40; ++i) {
        chart_->AddSample(bottom, 3);
    }
    chart_->SetReadoutSeries(0b111);
    chart_->SetHoverColumn(10);
    const QImage shown = Shown();
    const QImage picture = ChartPicture(*chart_, {0, 1, 2});
    const int plotHeight = chart_->backBuffer().height();
    const auto squareOf = [](const QImage& image, int top, int bottom, QRgb colour) {
        QRect box;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    };
    for (int c : light) {
        const QRgb colour = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        const QRect readout = squareOf(shown, 0, plotHeight - 2, colour);
        ASSERT_FALSE(readout.isEmpty()) << std::hex << c;
        EXPECT_EQ(readout.width(), readout.height()) << "readout " << std::hex << c;
        EXPECT_LE(readout.width(), 12);
        const QRect legend = squareOf(picture, plotHeight, picture.height(), colour);
        ASSERT_FALSE(legend.isEmpty()) << std::hex << c;
        EXPECT_EQ(legend.width(), legend.height()) << "legend " << std::hex << c;
        EXPECT_LE(legend.width(), 12);
    }
}

}  // namespace
