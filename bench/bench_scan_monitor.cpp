// Cost of the scan monitor: the strip chart per sample at the page's size with 21 series and a
// full history (auto-scroll on, one shift per sample), and the page's 20 ms scan tick with all
// 21 ports ticked on the simulated bench, for one and two chip windows, with the bench's reply
// timing on (the reply wait shown apart) and with replies at once.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/paint_counter.h"
#include "bench/timed_bench.h"
#include "chip/chip_device.h"
#include "link/error_text.h"
#include "scan/chart_scroll_bar.h"
#include "scan/page_timer.h"
#include "scan/scan_chart.h"
#include "scan/scan_page.h"
#include "scan/scan_page_rules.h"
#include "sim/pvsim.h"
#include "ui/config_list_ctrl.h"
#include "ui/dialog_units.h"

namespace {

double ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

constexpr int kSeries = 21;
constexpr int kTableLength = 512;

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

// The page's chart in a shown window, at the page's size (or grown by extra pixels, as a larger
// chip window grows it), holding a full history of 20,000 samples with the view at its end.
struct PageChart {
    QWidget window;
    ScanChart* chart;
    std::vector<std::vector<int32_t>> table = SampleTable();
    long next = 0;

    explicit PageChart(QSize extra = QSize(0, 0)) {
        window.setFont(DialogUnits::DialogFont());
        const DialogUnits units(window.font());
        window.resize(units.ToPixels(420, 340) + extra);
        chart = new ScanChart(&window);
        chart->setGeometry(
            units.ToPixels(7, 32, 212, 148).adjusted(0, 0, extra.width(), extra.height()));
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

// Per iteration: beforeSample(), AddSample, and what the event loop then does for it.
template <typename BeforeSample>
void SampleAndPaint(benchmark::State& state, PageChart& page, BeforeSample beforeSample) {
    PaintCounter counter;
    page.chart->installEventFilter(&counter);
    const int shifts0 = page.chart->shifts();
    const int redraws0 = page.chart->fullRedraws();
    int trims = 0;
    for (auto _ : state) {
        beforeSample();
        page.Add();
        QCoreApplication::processEvents();
        page.Bound(state, trims);
    }
    page.chart->removeEventFilter(&counter);
    page.Report(state, shifts0, redraws0, trims);
    state.counters["chart_paints_per_sample"] =
        static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
}

// AddSample and what the event loop then does for it: the copy of the back buffer to the
// window and the scroll bar's repaint.
void BM_ChartSampleAndPaint(benchmark::State& state) {
    PageChart page;
    SampleAndPaint(state, page, [] {});
}
BENCHMARK(BM_ChartSampleAndPaint)->Unit(benchmark::kMicrosecond);

// The chart's cost per sample in a chip window of its default size (argument 0), in one of
// 1,920 by 1,080 pixels (1) and in one of 3,000 by 1,900 (2, a plot of about 4 Mpx), where the
// chart takes all the extra room: per sample, and per thousand pixels of plot (a cost linear in
// the plot's area stays the same there).
void BM_ChartSampleAndPaintWindowSize(benchmark::State& state) {
    QSize extra(0, 0);
    if (state.range(0) > 0) {
        QWidget probe;
        probe.setFont(DialogUnits::DialogFont());
        const QSize window = state.range(0) == 1 ? QSize(1920, 1080) : QSize(3000, 1900);
        extra = window - DialogUnits(probe.font()).ToPixels(440, 333);
    }
    PageChart page(extra);
    SampleAndPaint(state, page, [] {});
    const QRect plot = page.chart->plotRect();
    // Seconds per sample and thousand plot pixels.
    state.counters["plot_kpixels"] = plot.width() * plot.height() / 1e3;
    state.counters["s_per_kpixel"] = benchmark::Counter(
        plot.width() * plot.height() / 1e3,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChartSampleAndPaintWindowSize)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The same with what the paint draws over the plot at its busiest: a marker every 20 samples
// (about twenty in view) and the pointer over the plot, so the readout lists all 21 series.
void BM_ChartSampleAndPaintOverlays(benchmark::State& state) {
    PageChart page;
    page.chart->SetReadoutSeries((1u << kSeries) - 1);
    page.chart->SetHoverColumn(page.chart->plotRect().width() / 2);
    SampleAndPaint(state, page, [&page] {
        if (page.next % 20 == 0) {
            page.chart->AddMarker(MARKER_REGISTER_WRITE);
        }
    });
    const auto [first, last] =
        page.chart->markers().InRange(page.chart->scrollPos(), page.chart->plotRect().width());
    state.counters["markers_in_view"] = static_cast<double>(last - first);
}
BENCHMARK(BM_ChartSampleAndPaintOverlays)->Unit(benchmark::kMicrosecond);

// The chart's work of every tick over a scan's first 50,000 samples, as the page does it: the
// sample, the trim when the history reaches 20,000 (RemoveFirst of 10,000), and the event
// loop's paint of the chart and its scroll bar. Arg: the plot's width (0: the page's). Each
// tick is timed in the thread's processor time, which a busy machine does not inflate as it
// does the wall time. Reported: the median tick, the 99th percentile, the worst tick and its
// ratio to the median, the worst tick that trimmed, and apart the ticks in which the scroll
// bar repainted (its thumb moved a pixel): how many, over the first 1,000 samples and over
// all, their median and worst, and the worst of the other ticks.
void BM_ChartTicksWithTrims(benchmark::State& state) {
    PaintCounter barPaints;
    for (auto _ : state) {
        QWidget window;
        window.setFont(DialogUnits::DialogFont());
        const DialogUnits units(window.font());
        QRect place = units.ToPixels(7, 32, 212, 148);
        if (state.range(0) > 0) {
            place.setWidth(static_cast<int>(state.range(0)) + 4);
        }
        window.resize(place.right() + 20,
                      std::max(units.ToPixels(420, 340).height(), place.bottom() + 20));
        auto* chart = new ScanChart(&window);
        chart->setGeometry(place);
        chart->Attach();
        chart->SetColors(kSeriesColors, kSeriesColorCount);
        chart->SetRange(-100, 300);
        chart->Reserve(kChartTrimAt, kSeries);
        window.show();
        QCoreApplication::processEvents();
        chart->scrollBar()->installEventFilter(&barPaints);
        const std::vector<std::vector<int32_t>> table = SampleTable();
        constexpr int kTicks = 50000;
        std::vector<double> tickUs;
        std::vector<double> barTickUs;
        std::vector<double> otherTickUs;
        tickUs.reserve(kTicks);
        double worstTrimUs = 0;
        long barPaintsEarly = 0;
        for (int k = 0; k < kTicks; ++k) {
            const long paints0 = barPaints.paints;
            const double start = ThreadCpuUs();
            chart->AddSample(table[static_cast<size_t>(k % kTableLength)].data(), kSeries);
            const bool trim = chart->SampleCount() >= kChartTrimAt;
            if (trim) {
                chart->RemoveFirst(kChartTrimBy);
            }
            QCoreApplication::processEvents();
            const double us = ThreadCpuUs() - start;
            tickUs.push_back(us);
            (barPaints.paints != paints0 ? barTickUs : otherTickUs).push_back(us);
            if (trim) {
                worstTrimUs = std::max(worstTrimUs, us);
            }
            if (k == 999) {
                barPaintsEarly = barPaints.paints;
            }
        }
        chart->scrollBar()->removeEventFilter(&barPaints);
        const auto sorted = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            if (v.empty()) {
                v.push_back(0);
            }
            return v;
        };
        const std::vector<double> all = sorted(tickUs);
        const std::vector<double> bar = sorted(barTickUs);
        const std::vector<double> other = sorted(otherTickUs);
        const double median = all[all.size() / 2];
        state.counters["median_us"] = median;
        state.counters["p99_us"] = all[all.size() * 99 / 100];
        state.counters["max_us"] = all.back();
        state.counters["max_over_median"] = all.back() / median;
        state.counters["trim_us"] = worstTrimUs;
        state.counters["trim_over_median"] = worstTrimUs / median;
        state.counters["over_3x_median"] = static_cast<double>(std::count_if(
            tickUs.begin(), tickUs.end(), [&](double us) { return us > 3 * median; }));
        state.counters["bar_ticks"] = static_cast<double>(barTickUs.size());
        state.counters["bar_paints_first_1000"] = static_cast<double>(barPaintsEarly) / 1000.0;
        state.counters["bar_paints_per_sample"] = static_cast<double>(barPaints.paints) / kTicks;
        state.counters["bar_tick_median_us"] = bar[bar.size() / 2];
        state.counters["bar_tick_max_us"] = bar.back();
        state.counters["other_max_us"] = other.back();
        state.counters["other_max_over_median"] = other.back() / median;
        state.counters["plot_w"] = chart->plotRect().width();
        barPaints.paints = 0;
    }
}
BENCHMARK(BM_ChartTicksWithTrims)
    ->ArgName("columns")
    ->Arg(0)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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

// Both chips of the default bench with all 21 ports scanned.
constexpr const char* kAllPortsBench =
    "[Adapter0]\ndescription = FT2232H MiniModule A\n"
    "[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9142\nscan_enable = 0x1FFFFF\n"
    "[Chip1]\nadapter = 0\naddress = 0x2E\nmodel = 9146\nscan_enable = 0x1FFFFF\n";
constexpr uint8_t kSlaves[] = {0x2C, 0x2E};

// One chip window's scan page, in a shown window: its chip open, every port ticked, started
// with its timers replaced by idle ones, and its chart's history as the page leaves it after
// trimming (10,000 samples, growing to 20,000 before the next trim), the view at its end.
struct RunningPage {
    ChipDevice chip;
    std::unique_ptr<ScanPage> page;

    bool Open(benchmark::State& state, uint8_t slave) {
        if (!chip.Open(FAMILY_PV914X, slave)) {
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
        ScanChart* chart = page->chart();
        const std::vector<std::vector<int32_t>> table = SampleTable();
        chart->SetAutoScroll(false);
        for (long k = chart->SampleCount(); k < kChartTrimAt - kChartTrimBy - 1; ++k) {
            chart->AddSample(table[static_cast<size_t>(k % kTableLength)].data(), kSeries);
        }
        chart->SetAutoScroll(true);
        chart->AddSample(table[0].data(), kSeries);  // jumps to the end
        QCoreApplication::processEvents();
        return true;
    }
};

// The pages of one or two chip windows on a fresh bench (reply timing at latencyUs, or off).
struct RunningPages {
    std::vector<std::unique_ptr<RunningPage>> pages;

    bool Open(benchmark::State& state, int windows, long latencyUs) {
        if (!timedbench::ResetBench(latencyUs, kAllPortsBench)) {
            state.SkipWithError("the bench was refused");
            return false;
        }
        for (int i = 0; i < windows; ++i) {
            pages.push_back(std::make_unique<RunningPage>());
            if (!pages.back()->Open(state, kSlaves[i])) {
                return false;
            }
        }
        return true;
    }

    // Every window's tick, one after the other as their timers would run them, after the 20 ms
    // of scanning a period brings: the chips have new values each time, as on a real bench,
    // however fast the ticks follow each other here.
    void Tick() {
        pvsim_advance_ms(kScanPeriodMs);
        for (auto& running : pages) {
            running->page->OnScanTick();
        }
    }
};

// One 20 ms period of one or two chip windows: each page's tick (the chip's three reads, 21
// rows of the list, one chart sample), then the event loop paints the lists' changed cells and
// the charts. wait_us is the time the reads polled for replies on their way; host_us the rest.
void BM_ScanTick(benchmark::State& state) {
    RunningPages running;
    if (!running.Open(state, static_cast<int>(state.range(0)), static_cast<long>(state.range(1)))) {
        return;
    }
    PaintCounter listPaints;
    PaintCounter chartPaints;
    for (auto& page : running.pages) {
        page->page->list()->viewport()->installEventFilter(&listPaints);
        page->page->chart()->installEventFilter(&chartPaints);
    }
    pvsim_clear_records();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        running.Tick();
        QCoreApplication::processEvents();
    }
    const double wallUs = timedbench::MicrosecondsSince(start);
    for (auto& page : running.pages) {
        page->page->list()->viewport()->removeEventFilter(&listPaints);
        page->page->chart()->removeEventFilter(&chartPaints);
    }
    using timedbench::PerIteration;
    state.counters["wait_us"] = PerIteration(pvsim_reply_wait_us());
    state.counters["host_us"] = PerIteration(wallUs - pvsim_reply_wait_us());
    state.counters["bus_us"] = PerIteration(pvsim_bus_time_us());
    state.counters["usb_writes"] = PerIteration(static_cast<double>(pvsim_calls("FT_Write")));
    state.counters["list_paints"] = PerIteration(static_cast<double>(listPaints.paints));
    state.counters["chart_paints"] = PerIteration(static_cast<double>(chartPaints.paints));
    state.counters["history"] = running.pages.front()->page->chart()->SampleCount();
}
BENCHMARK(BM_ScanTick)
    ->ArgNames({"windows", "usb_us"})
    ->Args({1, timedbench::kRepliesAtOnce})
    ->Args({1, 125})
    ->Args({2, timedbench::kRepliesAtOnce})
    ->Args({2, 125})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// One window's tick without painting, replies at once.
void BM_ScanTickNoPaint(benchmark::State& state) {
    RunningPages running;
    if (!running.Open(state, 1, timedbench::kRepliesAtOnce)) {
        return;
    }
    for (auto _ : state) {
        running.Tick();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ScanTickNoPaint)->Unit(benchmark::kMicrosecond);

// The chip's reads of a tick alone, simulator included, replies at once: the part of the tick
// the simulated bench stands for.
void BM_ScanTickReads(benchmark::State& state) {
    RunningPages running;
    if (!running.Open(state, 1, timedbench::kRepliesAtOnce)) {
        return;
    }
    ChipDevice& chip = running.pages.front()->chip;
    int32_t snr[kMaxPorts], raw[kMaxPorts], threshold[kMaxPorts], reference[kMaxPorts];
    int32_t status[kMaxPorts];
    for (auto _ : state) {
        chip.ReadScan(snr, raw, threshold, reference);
        chip.ReadButtonStatus(status);
        benchmark::DoNotOptimize(snr);
    }
}
BENCHMARK(BM_ScanTickReads)->Unit(benchmark::kMicrosecond);

}  // namespace
