// A long log reviewed: an hour of 21 ports at 50 Hz (180,000 data lines, as the SNR page
// writes them with a Log period of 20 ms), read back, opened in a review window (read, chart,
// the whole file's statistics, the first paint), and its chart scrolled column by column with
// and without a second log dashed over it, beside the live chart's own scroll at the page's
// largest history (20,000 samples) in a plot of the same size.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/paint_counter.h"
#include "bench/qt_bench_app.h"
#include "scan/log_statistics.h"
#include "scan/review_log.h"
#include "scan/review_window.h"
#include "scan/scan_chart.h"
#include "scan/scan_csv_lines.h"
#include "scan/scan_page_rules.h"

namespace {

constexpr int kPorts = 21;
constexpr int kLines = 180000;  // 1 hour at 50 lines a second
constexpr int kLinesPerSecond = 50;

// The SNR of port i in line k: noise, and now and then a touch.
int32_t Value(long k, int i) {
    const double touch = std::max(0.0, std::sin((k + 23 * i) * 0.01) - 0.6) * 600.0;
    return static_cast<int32_t>(touch) + static_cast<int32_t>((k * 7 + i * 13) % 9) - 4;
}

std::string MakeLog(int shift) {
    std::vector<int> ports;
    for (int i = 0; i < kPorts; ++i) {
        ports.push_back(i);
    }
    std::string text = CsvHeaderLine(ports);
    text.reserve(static_cast<std::size_t>(kLines) * 200);
    std::vector<CsvPortValues> values(kPorts);
    const std::time_t start = 1700000000;
    for (long k = 0; k < kLines; ++k) {
        for (int i = 0; i < kPorts; ++i) {
            const int32_t snr = Value(k + shift, i);
            values[static_cast<std::size_t>(i)] = {snr > 150 ? 1 : 0, snr, 1200 + snr, 1200};
        }
        text += CsvDataLine(start + k / kLinesPerSecond, values);
    }
    return text;
}

// The two logs, written once into the temporary folder.
const std::string& LogPath(int which) {
    static std::string paths[2];
    if (paths[which].empty()) {
        paths[which] = (std::filesystem::temp_directory_path() /
                        ("pvtool_bench_review_" + std::to_string(::getpid()) + "_" +
                         std::to_string(which) + ".csv"))
                           .string();
        std::ofstream(paths[which], std::ios::binary) << MakeLog(which * 37);
    }
    return paths[which];
}

void RemoveLogs() {
    for (int which = 0; which < 2; ++which) {
        std::remove(LogPath(which).c_str());
    }
}

void BM_ReviewLogRead(benchmark::State& state) {
    const std::string& path = LogPath(0);
    for (auto _ : state) {
        ReviewLog log;
        if (log.Load(path) != ReviewLogStatus::Ok || log.Count() != kLines) {
            state.SkipWithError("the log did not read back whole");
            return;
        }
        benchmark::DoNotOptimize(log.Count());
    }
    state.counters["lines"] = kLines;
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_ReviewLogRead)->Unit(benchmark::kMillisecond);

void BM_ReviewLogStatistics(benchmark::State& state) {
    ReviewLog log;
    log.Load(LogPath(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(LogStatistics(log, WholeLog(log)));
    }
}
BENCHMARK(BM_ReviewLogStatistics)->Unit(benchmark::kMillisecond);

// "Open log..." as the page does it: read, the window with its chart and list, the statistics
// of the whole file, shown and painted once. Arg 1: and a second log compared.
void BM_ReviewWindowOpen(benchmark::State& state) {
    const bool compare = state.range(0) != 0;
    PaintCounter paints;
    for (auto _ : state) {
        ReviewWindow* window = OpenReviewWindow(QString::fromStdString(LogPath(0)), 0, nullptr, {});
        if (window == nullptr) {
            state.SkipWithError("refused");
            return;
        }
        if (compare) {
            window->CompareWithFile(QString::fromStdString(LogPath(1)));
        }
        window->chart()->installEventFilter(&paints);
        window->chart()->repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete window;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["chart_paints"] =
        static_cast<double>(paints.paints) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReviewWindowOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// One column on and its paint, turning at the ends of the history.
void ScrollColumns(benchmark::State& state, ScanChart* chart) {
    PaintCounter paints;
    chart->installEventFilter(&paints);
    const int shifts0 = chart->shifts();
    int direction = 1;
    for (auto _ : state) {
        if (chart->ScrollBy(direction) == 0) {
            direction = -direction;
            chart->ScrollBy(direction);
        }
        chart->repaint();
    }
    chart->removeEventFilter(&paints);
    const double n = static_cast<double>(state.iterations());
    state.counters["paints_per_column"] = static_cast<double>(paints.paints) / n;
    state.counters["shifts_per_column"] = (chart->shifts() - shifts0) / n;
    state.counters["plot_w"] = chart->plotRect().width();
    state.counters["samples"] = chart->SampleCount();
}

// The review chart over the hour's log; Arg 1: with the second log dashed over it.
void BM_ReviewScrollColumn(benchmark::State& state) {
    ReviewWindow* window = OpenReviewWindow(QString::fromStdString(LogPath(0)), 0, nullptr, {});
    if (state.range(0) != 0) {
        window->CompareWithFile(QString::fromStdString(LogPath(1)));
    }
    QCoreApplication::processEvents();
    window->chart()->ScrollBy(kLines / 2);
    ScrollColumns(state, window->chart());
    delete window;
}
BENCHMARK(BM_ReviewScrollColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The live chart's scroll: the page's largest history in a plot of the review chart's size.
void BM_LiveChartScrollColumn(benchmark::State& state) {
    ReviewWindow* window = OpenReviewWindow(QString::fromStdString(LogPath(0)), 0, nullptr, {});
    QCoreApplication::processEvents();
    const QSize size = window->chart()->size();
    delete window;
    ScanChart chart;
    chart.resize(size);
    chart.SetColors(kSeriesColors, kSeriesColorCount);
    chart.SetAutoScroll(false);
    chart.Attach();
    const ChartRange range = RangeForMaxScale(kMaxScaleChoices[0].value);
    chart.SetRange(range.min, range.max);
    int32_t values[kPorts];
    for (long k = 0; k < kChartTrimAt; ++k) {
        for (int i = 0; i < kPorts; ++i) {
            values[i] = Value(k, i);
        }
        chart.AddSample(values, kPorts);
    }
    chart.show();
    QCoreApplication::processEvents();
    chart.ScrollBy(kChartTrimAt / 2);
    ScrollColumns(state, &chart);
}
BENCHMARK(BM_LiveChartScrollColumn)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const int status = RunQtBenchmarks(argc, argv);
    RemoveLogs();
    return status;
}
