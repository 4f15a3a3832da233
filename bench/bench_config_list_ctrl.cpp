// Cost of the scan page's list work per 20 ms tick: for each of 21 ports three cell texts and
// two text colours (set without redraw), then one repaint of the whole list.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "ui/config_list_ctrl.h"

namespace {

constexpr int kPorts = 21;
constexpr int kRed = 0x0000FF;
constexpr int kBlack = 0x000000;

// Counts the paints of the list's cell area, to show one repaint draws it once.
class PaintCounter : public QObject {
public:
    long paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The scan page's list in a shown window, filled as the page fills it.
struct ScanList {
    QWidget window;
    ConfigListCtrl* list;

    ScanList() {
        window.resize(420, 560);
        list = new ConfigListCtrl(&window);
        list->setGeometry(0, 0, 300, 540);
        list->SetColumns(" ,18,1;#, 30, 1;cnt, 55, 1;snr, 43, 1;max, 43, 1;min, 43, 1;delta,43,1;");
        for (int i = 0; i < kPorts; ++i) {
            list->InsertRow(i, "");
            list->SetCellText(i, 1, QString::number(i));
            list->SetCellTextColor(i, 1, 0xFFFFFF, false);
            list->SetCellBkColor(i, 1, 0x5A5AFF, false);
            list->SetCellText(i, 6, QString::number(80));
        }
        list->SetCheckMode(4);
        list->SetGridLines(true);
        list->EnableEditing(false);
        for (int i = 0; i < kPorts; ++i) {
            list->SetRowCheck(i, true);
        }
        window.show();
        QCoreApplication::processEvents();
    }

    // One tick's updates: snr, raw count and max texts, snr and max colours.
    void Tick(int tick) {
        for (int i = 0; i < kPorts; ++i) {
            const int snr = (tick * 7 + i * 13) % 400 - 50;
            const bool over = snr > 200;
            list->SetCellTextColor(i, 3, over ? kRed : kBlack, false);
            list->SetCellText(i, 3, QString::number(snr));
            list->SetCellText(i, 2, QString::number(20000 + snr));
            list->SetCellTextColor(i, 4, over ? kRed : kBlack, false);
            list->SetCellText(i, 4, QString::number(snr + 10));
        }
    }
};

// Runs one iteration per benchmark loop and reports the viewport's paints per iteration.
template <typename Iteration>
void CountPaints(benchmark::State& state, ScanList& scan, Iteration iteration) {
    PaintCounter counter;
    scan.list->viewport()->installEventFilter(&counter);
    for (auto _ : state) {
        iteration();
    }
    scan.list->viewport()->removeEventFilter(&counter);
    state.counters["viewport_paints_per_tick"] =
        static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
}

// The tick, then one synchronous repaint of the whole cell area.
void BM_ScanTickThenRepaint(benchmark::State& state) {
    ScanList scan;
    int tick = 0;
    CountPaints(state, scan, [&] {
        scan.Tick(tick++);
        scan.list->viewport()->repaint();
    });
}
BENCHMARK(BM_ScanTickThenRepaint)->Unit(benchmark::kMicrosecond);

// The same tick left to the event loop, as the scan page does: the cells whose text changed
// were marked dirty, and one paint draws their union.
void BM_ScanTickThenEventLoopPaint(benchmark::State& state) {
    ScanList scan;
    int tick = 0;
    CountPaints(state, scan, [&] {
        scan.Tick(tick++);
        QCoreApplication::processEvents();
    });
}
BENCHMARK(BM_ScanTickThenEventLoopPaint)->Unit(benchmark::kMicrosecond);

void BM_ScanTickUpdatesOnly(benchmark::State& state) {
    ScanList scan;
    int tick = 0;
    for (auto _ : state) {
        scan.Tick(tick++);
    }
    // The update requests queued meanwhile are merged into one paint here, outside the timing.
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ScanTickUpdatesOnly)->Unit(benchmark::kMicrosecond);

// One repaint of the whole cell area with nothing changed.
void BM_RepaintOnly(benchmark::State& state) {
    ScanList scan;
    scan.Tick(1);
    CountPaints(state, scan, [&] { scan.list->viewport()->repaint(); });
}
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMicrosecond);

void BM_SortNumberColumn(benchmark::State& state) {
    ScanList scan;
    scan.Tick(3);
    bool ascending = true;
    for (auto _ : state) {
        scan.list->SortByColumn(3, ascending);
        ascending = !ascending;
    }
}
BENCHMARK(BM_SortNumberColumn)->Unit(benchmark::kMicrosecond);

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
