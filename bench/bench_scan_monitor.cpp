// Cost of the scan monitor: the strip chart per sample at the page's size with 21 series and a
// full history (auto-scroll on, one shift per sample), and the page's 20 ms scan tick with all
// 21 ports ticked on the simulated bench.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <cmath>
#include <memory>
#include <vector>

#include "chip/chip_device.h"
#include "link/error_text.h"
#include "pvsim.h"
#include "scan/page_timer.h"
#include "scan/scan_chart.h"
#include "scan/scan_page.h"
#include "scan/scan_page_rules.h"
#include "ui/dialog_units.h"

namespace {

constexpr int kSeries = 21;
constexpr int kTableLength = 512;

// Counts paint events of a widget.
class PaintCounter : public QObject {
public:
    long paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Samples that look like a scan: every series near zero with noise, now and then a touch.
std::vector<std::vector<int32_t>> SampleTable() {
    std::vector<std::vector<int32_t>> table(kTableLength, std::vector<int32_t>(kSeries));
    for (int k = 0; k < kTableLength; ++k) {
        for (int i = 0; i < kSeries; ++i) {
            const double touch = std::max(0.0, std::sin((k + 23 * i) * 0.05)) * 250.0;
            table[k][i] = static_cast<int32_t>(touch) + (k * 7 + i * 13) % 9 - 4;
        }
    }
    return table;
}

// The page's chart in a shown window, at the page's size, holding a full history of 20,000
// samples with the view at its end.
struct PageChart {
    QWidget window;
    ScanChart* chart;
    std::vector<std::vector<int32_t>> table = SampleTable();
    long next = 0;

    PageChart() {
        window.setFont(DialogUnits::DialogFont());
        const DialogUnits units(window.font());
        window.resize(units.ToPixels(420, 340));
        chart = new ScanChart(&window);
        chart->setGeometry(units.ToPixels(7, 32, 212, 148));
        chart->Attach();
        chart->SetColors(kSeriesColors, kSeriesColorCount);
        chart->SetRange(-100, 300);
        chart->Reserve(2 * kChartTrimAt, kSeries);
        window.show();
        QCoreApplication::processEvents();
        chart->SetAutoScroll(false);
        while (chart->SampleCount() < kChartTrimAt - 1) {
            Add();
        }
        chart->SetAutoScroll(true);
        Add();  // jumps to the end
        QCoreApplication::processEvents();
    }

    void Add() {
        chart->AddSample(table[static_cast<size_t>(next++ % kTableLength)].data(), kSeries);
    }

    // Keeps the history between 20,000 and 40,000 samples, outside the timing.
    void Bound(benchmark::State& state, int& trims) {
        if (chart->SampleCount() >= 2 * kChartTrimAt) {
            state.PauseTiming();
            chart->RemoveFirst(kChartTrimAt);
            QCoreApplication::processEvents();
            ++trims;
            state.ResumeTiming();
        }
    }

    void Report(benchmark::State& state, int shifts0, int redraws0, int trims) {
        const double samples = static_cast<double>(state.iterations());
        state.counters["shifts_per_sample"] = (chart->shifts() - shifts0) / samples;
        state.counters["full_redraws_per_sample"] =
            (chart->fullRedraws() - redraws0 - trims) / samples;
        state.counters["plot_w"] = chart->plotRect().width();
        state.counters["plot_h"] = chart->plotRect().height();
    }
};

// AddSample alone: the shift, the new column, the label strip, and the scroll bar's new state.
void BM_ChartSample(benchmark::State& state) {
    PageChart page;
    const int shifts0 = page.chart->shifts();
    const int redraws0 = page.chart->fullRedraws();
    int trims = 0;
    for (auto _ : state) {
        page.Add();
        page.Bound(state, trims);
    }
    page.Report(state, shifts0, redraws0, trims);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ChartSample)->Unit(benchmark::kMicrosecond);

// AddSample and what the event loop then does for it: the copy of the back buffer to the
// window and the scroll bar's repaint.
void BM_ChartSampleAndPaint(benchmark::State& state) {
    PageChart page;
    PaintCounter counter;
    page.chart->installEventFilter(&counter);
    const int shifts0 = page.chart->shifts();
    const int redraws0 = page.chart->fullRedraws();
    int trims = 0;
    for (auto _ : state) {
        page.Add();
        QCoreApplication::processEvents();
        page.Bound(state, trims);
    }
    page.chart->removeEventFilter(&counter);
    page.Report(state, shifts0, redraws0, trims);
    state.counters["chart_paints_per_sample"] =
        static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChartSampleAndPaint)->Unit(benchmark::kMicrosecond);

// The same with what the paint draws over the plot at its busiest: a marker every 20 samples
// (about twenty in view) and the pointer over the plot, so the readout lists all 21 series.
void BM_ChartSampleAndPaintOverlays(benchmark::State& state) {
    PageChart page;
    page.chart->SetReadoutSeries((1u << kSeries) - 1);
    page.chart->SetHoverColumn(page.chart->plotRect().width() / 2);
    PaintCounter counter;
    page.chart->installEventFilter(&counter);
    const int shifts0 = page.chart->shifts();
    const int redraws0 = page.chart->fullRedraws();
    int trims = 0;
    for (auto _ : state) {
        if (page.next % 20 == 0) {
            page.chart->AddMarker(MARKER_REGISTER_WRITE);
        }
        page.Add();
        QCoreApplication::processEvents();
        page.Bound(state, trims);
    }
    page.chart->removeEventFilter(&counter);
    page.Report(state, shifts0, redraws0, trims);
    state.counters["chart_paints_per_sample"] =
        static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
    state.counters["markers_in_view"] =
        static_cast<double>(page.chart->markers()
                                .InRange(page.chart->scrollPos(), page.chart->plotRect().width())
                                .second -
                            page.chart->markers()
                                .InRange(page.chart->scrollPos(), page.chart->plotRect().width())
                                .first);
}
BENCHMARK(BM_ChartSampleAndPaintOverlays)->Unit(benchmark::kMicrosecond);

// Timers that never run: the benchmark calls the tick itself.
class IdleTimer : public PageTimer {
public:
    void Start(int periodMs) override { period_ = periodMs; }
    void Stop() override {}
    bool IsActive() const override { return false; }
    int PeriodMs() const override { return period_; }

private:
    int period_ = 0;
};

// The PV9142 of the default bench with all 21 ports scanned, and its page running with every
// port ticked.
struct RunningPage {
    ChipDevice chip;
    std::unique_ptr<ScanPage> page;

    bool Open(benchmark::State& state) {
        pvsim_configure(
            "[Adapter0]\ndescription = FT2232H MiniModule A\n"
            "[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9142\nscan_enable = 0x1FFFFF\n");
        if (!chip.Open(FAMILY_PV914X, 0x2C)) {
            state.SkipWithError(GetErrorText());
            return false;
        }
        page = std::make_unique<ScanPage>(
            chip, nullptr, ScanSettings{}, [](const std::string&) {}, nullptr,
            [](QObject*, Qt::TimerType, std::function<void()>) {
                return std::make_unique<IdleTimer>();
            });
        page->setFont(DialogUnits::DialogFont());
        page->show();
        page->selectEnabledBox()->click();
        page->startButton()->click();
        QCoreApplication::processEvents();
        return true;
    }
};

// One scan tick: the chip's three reads, 21 rows of the list, one chart sample; then the event
// loop paints the list's changed cells and the chart.
void BM_ScanTick(benchmark::State& state) {
    RunningPage running;
    if (!running.Open(state)) {
        return;
    }
    for (auto _ : state) {
        running.page->OnScanTick();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ScanTick)->Unit(benchmark::kMicrosecond);

// The tick without painting.
void BM_ScanTickNoPaint(benchmark::State& state) {
    RunningPage running;
    if (!running.Open(state)) {
        return;
    }
    for (auto _ : state) {
        running.page->OnScanTick();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ScanTickNoPaint)->Unit(benchmark::kMicrosecond);

// The chip's reads of a tick alone, simulator included: the part of the tick the simulated
// bench stands for.
void BM_ScanTickReads(benchmark::State& state) {
    RunningPage running;
    if (!running.Open(state)) {
        return;
    }
    int32_t snr[kMaxPorts], raw[kMaxPorts], threshold[kMaxPorts], reference[kMaxPorts];
    int32_t status[kMaxPorts];
    for (auto _ : state) {
        running.chip.ReadScan(snr, raw, threshold, reference);
        running.chip.ReadButtonStatus(status);
        benchmark::DoNotOptimize(snr);
    }
}
BENCHMARK(BM_ScanTickReads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
