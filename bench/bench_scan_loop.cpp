// The scan loop as a user runs it: one or two chip windows' "SNR" pages scanning all 21 ports
// on their own precise 20 ms timers in the event loop, for a stretch of real time on the
// simulated bench with its reply timing on. Per run: the processor time the process took (per
// cent of a core, and per window), the share of ticks that began more than 5 ms after their
// time and the worst lateness (as the page's loop health counts them), and the mean tick. With
// the busy and the resting reply wait, and for two windows with their schedules kept apart (a
// window started while another scans begins half a period from it) or falling due together.
//
// The stretch is PV_LOOP_SECONDS seconds (20 unless set), one iteration per run.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/timed_bench.h"
#include "chip/chip_device.h"
#include "link/error_text.h"
#include "link/my_ft_spi.h"
#include "scan/page_timer.h"
#include "scan/scan_page.h"
#include "scan/scan_page_rules.h"
#include "scan/scan_phases.h"
#include "sim/pvsim.h"
#include "ui/dialog_units.h"

namespace {

constexpr const char* kAllPortsBench =
    "[Adapter0]\ndescription = FT2232H MiniModule A\n"
    "[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9142\nscan_enable = 0x1FFFFF\n"
    "[Chip1]\nadapter = 0\naddress = 0x2E\nmodel = 9146\nscan_enable = 0x1FFFFF\n";
constexpr uint8_t kSlaves[] = {0x2C, 0x2E};

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

int LoopSeconds() {
    const char* text = std::getenv("PV_LOOP_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 20;
}

// Wall time of the page's ticks, measured around the tick the timer calls.
struct TickTimes {
    double totalUs = 0;
    double cpuUs = 0;  // processor time of the ticks, reply waits and simulator included
    long ticks = 0;
};

struct LoopPage {
    ChipDevice chip;
    TickTimes times;
    std::unique_ptr<ScanPage> page;

    bool Open(benchmark::State& state, uint8_t slave) {
        if (!chip.Open(FAMILY_PV914X, slave)) {
            state.SkipWithError(GetErrorText());
            return false;
        }
        page = std::make_unique<ScanPage>(
            chip, nullptr, ScanSettings{}, [](const std::string&) {}, nullptr,
            [this](QObject* owner, Qt::TimerType type, std::function<void()> tick) {
                return MakeQtPageTimer(owner, type, [this, tick = std::move(tick)] {
                    const auto start = std::chrono::steady_clock::now();
                    const double cpuStart = ThreadCpuUs();
                    tick();
                    times.cpuUs += ThreadCpuUs() - cpuStart;
                    times.totalUs += timedbench::MicrosecondsSince(start);
                    ++times.ticks;
                });
            });
        page->setFont(DialogUnits::DialogFont());
        page->show();
        page->selectEnabledBox()->click();
        QCoreApplication::processEvents();
        return true;
    }
};

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// range(0): windows; range(1): USB latency in us; range(2): resting wait; range(3): schedules
// kept apart (0: the second window started as if the first were not scanning).
void BM_ScanLoop(benchmark::State& state) {
    const int windows = static_cast<int>(state.range(0));
    const long latencyUs = static_cast<long>(state.range(1));
    const bool apart = state.range(3) != 0;
    CMyFtSpi::SetRestingWait(static_cast<int>(state.range(2)));
    if (!timedbench::ResetBench(latencyUs, kAllPortsBench)) {
        state.SkipWithError("the bench was refused");
        return;
    }
    std::vector<std::unique_ptr<LoopPage>> pages;
    for (int i = 0; i < windows; ++i) {
        pages.push_back(std::make_unique<LoopPage>());
        if (!pages.back()->Open(state, kSlaves[i])) {
            return;
        }
    }
    const int seconds = LoopSeconds();
    for (auto _ : state) {
        // All windows started at one moment: kept apart, the second begins half a period
        // after the first; otherwise their ticks fall due together and the second waits for
        // the first's, its worst case.
        pages.front()->page->startButton()->click();
        for (std::size_t i = 1; i < pages.size(); ++i) {
            if (!apart) {
                ScanPhases::Shared().Leave(pages.front()->page.get());
            }
            pages[i]->page->startButton()->click();
        }
        for (auto& page : pages) {
            page->times = {};
        }
        const double cpu0 = ProcessCpuSeconds();
        const double simCpu0 = pvsim_write_cpu_us();
        const auto start = std::chrono::steady_clock::now();
        // The loop health counts from each Start.
        RunFor(seconds * 1000);
        const double wallS = timedbench::MicrosecondsSince(start) / 1e6;
        const double cpuS = ProcessCpuSeconds() - cpu0;
        const double simCpuS = (pvsim_write_cpu_us() - simCpu0) / 1e6;
        state.SetIterationTime(wallS);
        long ticks = 0;
        long late = 0;
        int64_t worst = 0;
        double lateMs = 0;
        double tickUs = 0;
        double tickCpuUs = 0;
        long timed = 0;
        for (auto& page : pages) {
            const LoopHealth& health = page->page->loopHealth();
            ticks += health.ticks();
            late += health.lateTicks();
            worst = std::max(worst, health.worstLateMs());
            lateMs += health.MeanLateMs() * health.ticks();
            tickUs += page->times.totalUs;
            tickCpuUs += page->times.cpuUs;

            timed += page->times.ticks;
            page->page->startButton()->click();
        }
        state.counters["cpu_pct"] = 100.0 * cpuS / wallS;
        state.counters["cpu_pct_per_window"] = 100.0 * cpuS / wallS / windows;
        // Where the processor time goes: the simulator's writes (a real adapter's engine does
        // that work outside the host), the rest of the ticks (the reads with their waits, the
        // list's cells, the chart sample), and everything else (the paints, the event loop).
        state.counters["sim_cpu_pct_per_window"] = 100.0 * simCpuS / wallS / windows;
        state.counters["net_cpu_pct_per_window"] = 100.0 * (cpuS - simCpuS) / wallS / windows;
        // per tick: the tick net of the simulator's writes (all of which fall in ticks)
        state.counters["tick_cpu_us"] = timed > 0 ? (tickCpuUs - simCpuS * 1e6) / timed : 0;
        state.counters["other_cpu_us"] = timed > 0 ? (cpuS * 1e6 - tickCpuUs) / timed : 0;
        state.counters["sim_cpu_us"] = timed > 0 ? simCpuS * 1e6 / timed : 0;
        state.counters["ticks"] = static_cast<double>(ticks);
        state.counters["rate_hz_per_window"] = static_cast<double>(timed) / wallS / windows;
        state.counters["late_pct"] = ticks > 0 ? 100.0 * late / ticks : 0;
        state.counters["late_ticks"] = static_cast<double>(late);
        state.counters["worst_late_ms"] = static_cast<double>(worst);
        state.counters["mean_late_ms"] = ticks > 0 ? lateMs / ticks : 0;
        state.counters["mean_tick_us"] = timed > 0 ? tickUs / timed : 0;
    }
    pages.clear();
    CMyFtSpi::SetRestingWait(0);
}
BENCHMARK(BM_ScanLoop)
    ->ArgNames({"windows", "usb_us", "resting", "apart"})
    ->Args({1, 125, 0, 1})
    ->Args({1, 125, 1, 1})
    ->Args({1, 1000, 0, 1})
    ->Args({1, 1000, 1, 1})
    ->Args({2, 125, 0, 0})
    ->Args({2, 125, 0, 1})
    ->Args({2, 125, 1, 1})
    ->Args({2, 1000, 0, 0})
    ->Args({2, 1000, 0, 1})
    ->Args({2, 1000, 1, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
