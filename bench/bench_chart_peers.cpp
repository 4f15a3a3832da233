// The scan page's strip chart beside the plotting widgets one would pick instead, on the same
// job: 21 series of the same deterministic samples, a history of 20,000 samples, a plot of the
// page's size and one 1,000 columns wide, pen width 1, no antialiasing, a fixed value range,
// the newest sample at the right edge. One step is one sample added and one repaint through
// the event loop. Each widget is used the way its documentation recommends for a live plot:
// QCustomPlot appending, dropping the oldest with removeBefore and adaptive sampling on; Qt
// Charts with replace() of the visible window. After the timed steps the newest column of the
// window is checked pixel by pixel against each widget's own mapping of the values.
//
// QCustomPlot and Qt Charts are benchmark dependencies only; without their packages their
// benchmarks are not built (PV_BENCH_QCUSTOMPLOT, PV_BENCH_QTCHARTS).

#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/paint_counter.h"
#include "scan/chart_scale.h"
#include "scan/scan_chart.h"
#include "scan/scan_page_rules.h"
#include "ui/dialog_units.h"

#if defined(PV_BENCH_QCUSTOMPLOT)
#include <qcustomplot.h>
#endif
#if defined(PV_BENCH_QTCHARTS)
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#endif

namespace {

constexpr int kSeries = 21;
constexpr int kHistory = 20000;
constexpr int32_t kMin = -100;  // the page's range for a maximum scale of 300
constexpr int32_t kMax = 300;
constexpr int kSteps = 500;  // timed steps per run, the same for every widget
constexpr int kWarmUp = 20;
constexpr int kWideColumns = 1000;
constexpr double kRateHz = 50;  // the page's 20 ms scan period

// The value of series i in sample k: near zero with noise, now and then a touch.
int32_t Value(long k, int i) {
    const double touch = std::max(0.0, std::sin((k + 23 * i) * 0.05)) * 250.0;
    return static_cast<int32_t>(touch) + static_cast<int32_t>((k * 7 + i * 13) % 9) - 4;
}

void Sample(long k, int32_t* values) {
    for (int i = 0; i < kSeries; ++i) {
        values[i] = Value(k, i);
    }
}

QColor SeriesColor(int i) {
    const int ref = kSeriesColors[i % kSeriesColorCount];  // 0x00BBGGRR
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

double ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The plot of the scan page's chart: its place on the page (212 by 148 dialog units) less the
// frame and the scroll bar, in pixels with the dialog font.
QSize PagePlotSize() {
    QWidget window;
    window.setFont(DialogUnits::DialogFont());
    ScanChart chart(&window);
    chart.setGeometry(DialogUnits(window.font()).ToPixels(7, 32, 212, 148));
    chart.Attach();
    return chart.plotRect().size();
}

// One widget on the job. The window is shown; Add puts sample k on it and asks for its repaint.
class Contender {
public:
    virtual ~Contender() = default;
    virtual QWidget* window() = 0;
    // The widget whose paint events are the plot's repaint.
    virtual QWidget* painted() = 0;
    virtual void Add(long k, const int32_t* values) = 0;
    // Where the newest sample's value of series i stands, in window pixels, by the widget's
    // own mapping.
    virtual QPoint NewestPixel(int series, int32_t value) = 0;
    // Times the whole plot was drawn afresh so far, where the widget tells.
    virtual int FullRedraws() const { return -1; }
};

class OnScanChart : public Contender {
public:
    explicit OnScanChart(QSize plot) {
        window_.setFont(DialogUnits::DialogFont());
        chart_ = new ScanChart(&window_);
        // The page's place, widened or narrowed so that the plot has plot.width() columns.
        QRect place = DialogUnits(window_.font()).ToPixels(7, 32, 212, 148);
        ScanChart probe(&window_);
        probe.setGeometry(place);
        probe.Attach();
        place.setWidth(place.width() + plot.width() - probe.plotRect().width());
        place.setHeight(place.height() + plot.height() - probe.plotRect().height());
        chart_->setGeometry(place);
        window_.resize(place.right() + 20, place.bottom() + 20);
        chart_->Attach();
        chart_->SetColors(kSeriesColors, kSeriesColorCount);
        chart_->SetRange(kMin, kMax);
        chart_->Reserve(kHistory + kWarmUp + kSteps + 1, kSeries);
        window_.show();
        QCoreApplication::processEvents();
        chart_->SetAutoScroll(false);
        int32_t values[kSeries];
        for (long k = 0; k < kHistory - 1; ++k) {
            Sample(k, values);
            chart_->AddSample(values, kSeries);
        }
        chart_->SetAutoScroll(true);
    }
    QWidget* window() override { return &window_; }
    QWidget* painted() override { return chart_; }
    void Add(long, const int32_t* values) override { chart_->AddSample(values, kSeries); }
    QPoint NewestPixel(int, int32_t value) override {
        const QRect plot = chart_->plotRect();
        const int column = chart_->SampleCount() - 1 - chart_->scrollPos();
        const ChartScale scale(chart_->min(), chart_->max(), plot.height());
        return chart_->mapTo(&window_, plot.topLeft() + QPoint(column, scale.Row(value)));
    }
    int FullRedraws() const override { return chart_->fullRedraws(); }

private:
    QWidget window_;
    ScanChart* chart_;
};

#if defined(PV_BENCH_QCUSTOMPLOT)
class OnQCustomPlot : public Contender {
public:
    explicit OnQCustomPlot(QSize plot) : columns_(plot.width()) {
        plot_.resize(plot);
        plot_.setNotAntialiasedElements(QCP::aeAll);
        plot_.setPlottingHint(QCP::phFastPolylines, true);
        QCPAxisRect* rect = plot_.axisRect();
        rect->setAutoMargins(QCP::msNone);
        rect->setMargins(QMargins(0, 0, 0, 0));  // the data area is the whole widget
        plot_.xAxis->setTickLabels(false);
        plot_.yAxis->setTickLabelSide(QCPAxis::lsInside);
        plot_.yAxis->ticker()->setTickCount(4);
        plot_.yAxis->setRange(kMin, kMax);
        for (int i = 0; i < kSeries; ++i) {
            QCPGraph* graph = plot_.addGraph();
            graph->setPen(QPen(SeriesColor(i), 1));
            graph->setAdaptiveSampling(true);
        }
        // The history, handed over sorted in one go per series.
        QVector<double> keys(kHistory - 1);
        QVector<double> values(kHistory - 1);
        for (int i = 0; i < kSeries; ++i) {
            for (int k = 0; k < kHistory - 1; ++k) {
                keys[k] = k;
                values[k] = Value(k, i);
            }
            plot_.graph(i)->setData(keys, values, true);
        }
        plot_.show();
        QCoreApplication::processEvents();
    }
    QWidget* window() override { return &plot_; }
    QWidget* painted() override { return &plot_; }
    void Add(long k, const int32_t* values) override {
        const double key = static_cast<double>(k);
        for (int i = 0; i < kSeries; ++i) {
            plot_.graph(i)->addData(key, values[i]);
            plot_.graph(i)->data()->removeBefore(key - (kHistory - 1));
        }
        // One column per sample: key k centred in the last column.
        plot_.xAxis->setRange(key - columns_ + 0.5, key + 0.5);
        plot_.replot();
        newest_ = key;
    }
    QPoint NewestPixel(int, int32_t value) override {
        return QPoint(static_cast<int>(plot_.xAxis->coordToPixel(newest_)),
                      static_cast<int>(std::lround(plot_.yAxis->coordToPixel(value))));
    }

private:
    QCustomPlot plot_;
    int columns_;
    double newest_ = 0;
};
#endif

#if defined(PV_BENCH_QTCHARTS)
class OnQtCharts : public Contender {
public:
    explicit OnQtCharts(QSize plot) : columns_(plot.width()) {
        chart_ = new QChart;
        chart_->legend()->hide();
        chart_->setAnimationOptions(QChart::NoAnimation);
        chart_->setBackgroundRoundness(0);
        chart_->setMargins(QMargins(0, 0, 0, 0));
        auto* x = new QValueAxis;
        x->setRange(0, columns_ - 1);
        x->setLabelsVisible(false);
        auto* y = new QValueAxis;
        y->setRange(kMin, kMax);
        y->setTickCount(5);
        chart_->addAxis(x, Qt::AlignBottom);
        chart_->addAxis(y, Qt::AlignLeft);
        for (int i = 0; i < kSeries; ++i) {
            auto* series = new QLineSeries;
            series->setPen(QPen(SeriesColor(i), 1));
            chart_->addSeries(series);
            series->attachAxis(x);
            series->attachAxis(y);
            series_.push_back(series);
        }
        view_ = std::make_unique<QChartView>(chart_);
        view_->setRenderHint(QPainter::Antialiasing, false);
        view_->setFrameShape(QFrame::NoFrame);
        // The data area plot wide and high, the value labels left of it.
        constexpr int kLabelRoom = 40;
        view_->resize(plot.width() + kLabelRoom, plot.height());
        chart_->setPlotArea(QRectF(kLabelRoom, 0, plot.width(), plot.height()));
        history_.assign(static_cast<size_t>(kHistory) * kSeries, 0);
        for (long k = 0; k < kHistory - 1; ++k) {
            int32_t values[kSeries];
            Sample(k, values);
            Store(k, values);
        }
        visible_.resize(columns_);
        view_->show();
        QCoreApplication::processEvents();
    }
    QWidget* window() override { return view_.get(); }
    QWidget* painted() override { return view_->viewport(); }
    void Add(long k, const int32_t* values) override {
        Store(k, values);
        // The visible window of each series, x = 0 .. columns - 1, the newest at the right.
        const long first = k - columns_ + 1;
        for (int i = 0; i < kSeries; ++i) {
            for (int c = 0; c < columns_; ++c) {
                const long sample = std::max(first + c, 0L);
                visible_[c] = QPointF(c, Stored(sample, i));
            }
            series_[static_cast<size_t>(i)]->replace(visible_);
        }
    }
    QPoint NewestPixel(int series, int32_t value) override {
        const QPointF at = chart_->mapToPosition(QPointF(columns_ - 1, value),
                                                 series_[static_cast<size_t>(series)]);
        const QPoint inView = view_->mapFromScene(chart_->mapToScene(at));
        return view_->viewport()->mapTo(view_.get(), inView);
    }

private:
    void Store(long k, const int32_t* values) {
        std::copy(values, values + kSeries, history_.begin() + (k % kHistory) * kSeries);
    }
    int32_t Stored(long k, int i) const {
        return history_[static_cast<size_t>((k % kHistory) * kSeries + i)];
    }

    QChart* chart_;
    std::unique_ptr<QChartView> view_;
    std::vector<QLineSeries*> series_;
    std::vector<int32_t> history_;  // a ring of kHistory samples
    QList<QPointF> visible_;
    int columns_;
};
#endif

// Series whose newest sample shows in its colour within a pixel of where the widget maps its
// value, or in the colour of a series drawn after it whose last segment passes there.
int NewestPixelsRight(Contender& contender, const int32_t* before, const int32_t* values) {
    const QImage image = contender.window()->grab().toImage();
    std::vector<QPoint> at(kSeries);
    std::vector<std::pair<int, int>> span(kSeries);  // rows of each series' last segment
    for (int i = 0; i < kSeries; ++i) {
        at[static_cast<size_t>(i)] = contender.NewestPixel(i, values[i]);
        const int from = contender.NewestPixel(i, before[i]).y();
        span[static_cast<size_t>(i)] = std::minmax(from, at[static_cast<size_t>(i)].y());
    }
    int right = 0;
    for (int i = 0; i < kSeries; ++i) {
        const QPoint p = at[static_cast<size_t>(i)];
        bool found = false;
        for (int dx = -1; dx <= 1 && !found; ++dx) {
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                const QPoint q = p + QPoint(dx, dy);
                if (!image.rect().contains(q)) {
                    continue;
                }
                const QRgb pixel = image.pixel(q) | 0xFF000000u;
                for (int j = i; j < kSeries && !found; ++j) {
                    const auto [top, bottom] = span[static_cast<size_t>(j)];
                    const bool over = j == i || (q.y() >= top - 1 && q.y() <= bottom + 1);
                    found = over && pixel == SeriesColor(j).rgb();
                }
            }
        }
        right += found ? 1 : 0;
    }
    return right;
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

// kSteps steps, each one sample and the event loop's repaint; time per step by the wall clock
// (the benchmark's time), the thread's CPU time beside it.
void Run(benchmark::State& state, Contender& contender, QSize plot) {
    PaintCounter paints;
    int32_t values[kSeries];
    long k = kHistory - 1;
    for (int i = 0; i < kWarmUp; ++i, ++k) {
        Sample(k, values);
        contender.Add(k, values);
        QCoreApplication::processEvents();
    }
    contender.painted()->installEventFilter(&paints);
    const int redraws = contender.FullRedraws();
    std::vector<double> wallUs;
    std::vector<double> cpuUs;
    for (auto _ : state) {
        Sample(k, values);
        const double cpu0 = ThreadCpuUs();
        const auto wall0 = std::chrono::steady_clock::now();
        contender.Add(k, values);
        QCoreApplication::processEvents();
        const double wall =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall0)
                .count();
        cpuUs.push_back(ThreadCpuUs() - cpu0);
        wallUs.push_back(wall);
        state.SetIterationTime(wall / 1e6);
        ++k;
    }
    contender.painted()->removeEventFilter(&paints);
    int32_t before[kSeries];
    Sample(k - 2, before);
    const int right = NewestPixelsRight(contender, before, values);
    if (right != kSeries) {
        state.SkipWithError(
            (std::to_string(kSeries - right) + " series not where the mapping puts them").c_str());
        return;
    }
    double cpuTotal = 0;
    for (const double us : cpuUs) {
        cpuTotal += us;
    }
    const double steps = static_cast<double>(wallUs.size());
    state.counters["median_us"] = Percentile(wallUs, 0.5);
    state.counters["p95_us"] = Percentile(wallUs, 0.95);
    state.counters["max_us"] = *std::max_element(wallUs.begin(), wallUs.end());
    state.counters["cpu_us"] = cpuTotal / steps;
    // CPU time per second of a 50 Hz scan, in milliseconds.
    state.counters["cpu_ms_per_s"] = cpuTotal / steps * kRateHz / 1000.0;
    state.counters["paints"] = static_cast<double>(paints.paints) / steps;
    state.counters["plot_w"] = plot.width();
    state.counters["plot_h"] = plot.height();
    state.counters["pixels_ok"] = right;
    // The step's median per thousand plot pixels: the same at every size for a cost linear in
    // the plot's area.
    state.counters["median_us_per_kpixel"] =
        Percentile(wallUs, 0.5) / (plot.width() * plot.height() / 1e3);
    state.counters["cpu_us_per_kpixel"] = cpuTotal / steps / (plot.width() * plot.height() / 1e3);
    if (redraws >= 0) {
        state.counters["full_redraws"] = contender.FullRedraws() - redraws;
    }
}

// Arg 0: the page's plot; otherwise the plot's width in columns, at the page's height.
QSize PlotSize(benchmark::State& state) {
    const QSize page = PagePlotSize();
    return state.range(0) == 0 ? page : QSize(static_cast<int>(state.range(0)), page.height());
}

// One widget on the job, at the plot size of the argument.
template <typename OnWidget>
void BM_Chart(benchmark::State& state) {
    const QSize plot = PlotSize(state);
    OnWidget contender(plot);
    Run(state, contender, plot);
}

// The contenders in one process, sample by sample: each step adds the same sample to every
// widget in turn (the first of the turn moving on each step, so that none always follows the
// same one) and times each one's add and repaint. A busy machine thus slows them alike, and
// the ratios hold still from run to run where separate runs swing with the load. Per widget:
// the median, 95th percentile and worst step, its mean CPU time, and the ratios of the
// medians and of the CPU times to ScanChart's.
void BM_ChartsInterleaved(benchmark::State& state) {
    const QSize plot = PlotSize(state);
    std::vector<std::pair<std::string, std::unique_ptr<Contender>>> contenders;
    contenders.emplace_back("scan_chart", std::make_unique<OnScanChart>(plot));
#if defined(PV_BENCH_QCUSTOMPLOT)
    contenders.emplace_back("qcustomplot", std::make_unique<OnQCustomPlot>(plot));
#endif
#if defined(PV_BENCH_QTCHARTS)
    contenders.emplace_back("qt_charts", std::make_unique<OnQtCharts>(plot));
#endif
    const std::size_t n = contenders.size();
    int32_t values[kSeries];
    long k = kHistory - 1;
    for (int i = 0; i < kWarmUp; ++i, ++k) {
        Sample(k, values);
        for (auto& [name, contender] : contenders) {
            contender->Add(k, values);
            QCoreApplication::processEvents();
        }
    }
    std::vector<std::vector<double>> wallUs(n);
    std::vector<double> cpuUs(n, 0.0);
    std::size_t turn = 0;
    for (auto _ : state) {
        Sample(k, values);
        double stepUs = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t c = (turn + j) % n;
            const double cpu0 = ThreadCpuUs();
            const auto wall0 = std::chrono::steady_clock::now();
            contenders[c].second->Add(k, values);
            QCoreApplication::processEvents();
            const double wall =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall0)
                    .count();
            cpuUs[c] += ThreadCpuUs() - cpu0;
            wallUs[c].push_back(wall);
            stepUs += wall;
        }
        state.SetIterationTime(stepUs / 1e6);
        ++turn;
        ++k;
    }
    int32_t before[kSeries];
    Sample(k - 2, before);
    const double steps = static_cast<double>(state.iterations());
    const double ourMedian = Percentile(wallUs[0], 0.5);
    const double ourCpu = cpuUs[0] / steps;
    for (std::size_t c = 0; c < n; ++c) {
        const std::string& name = contenders[c].first;
        const int right = NewestPixelsRight(*contenders[c].second, before, values);
        if (right != kSeries) {
            state.SkipWithError((name + ": " + std::to_string(kSeries - right) +
                                 " series not where the mapping puts them")
                                    .c_str());
            return;
        }
        const double median = Percentile(wallUs[c], 0.5);
        state.counters[name + "_median_us"] = median;
        state.counters[name + "_p95_us"] = Percentile(wallUs[c], 0.95);
        state.counters[name + "_max_us"] = *std::max_element(wallUs[c].begin(), wallUs[c].end());
        state.counters[name + "_cpu_us"] = cpuUs[c] / steps;
        if (c > 0) {
            state.counters[name + "_ratio"] = median / ourMedian;
            state.counters[name + "_cpu_ratio"] = cpuUs[c] / steps / ourCpu;
        }
    }
    state.counters["plot_w"] = plot.width();
}
BENCHMARK(BM_ChartsInterleaved)
    ->ArgName("columns")
    ->Arg(0)
    ->Arg(kWideColumns)
    ->Iterations(kSteps)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// ScanChart alone on plots of about 1, 2 and 4 million pixels (16 by 10), beside the page's:
// what a sample costs as the plot grows.
void BM_ChartArea(benchmark::State& state) {
    const QSize plot(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    OnScanChart contender(plot);
    Run(state, contender, plot);
}
BENCHMARK(BM_ChartArea)
    ->ArgNames({"w", "h"})
    ->Args({369, 239})
    ->Args({1265, 790})
    ->Args({1789, 1118})
    ->Args({2530, 1581})
    ->Iterations(kSteps)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void Shapes(benchmark::internal::Benchmark* b) {
    b->ArgName("columns")->Arg(0)->Arg(kWideColumns);
    b->Iterations(kSteps)->UseManualTime()->Unit(benchmark::kMicrosecond);
}
BENCHMARK_TEMPLATE(BM_Chart, OnScanChart)->Apply(Shapes);
#if defined(PV_BENCH_QCUSTOMPLOT)
BENCHMARK_TEMPLATE(BM_Chart, OnQCustomPlot)->Apply(Shapes);
#endif
#if defined(PV_BENCH_QTCHARTS)
BENCHMARK_TEMPLATE(BM_Chart, OnQtCharts)->Apply(Shapes);
#endif

}  // namespace
