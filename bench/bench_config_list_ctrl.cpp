// Cost of the scan page's list work per 20 ms tick, side by side: ConfigListCtrl, a plain
// QTableWidget, a QTableView on a model that announces each tick once, and a bare QPainter
// drawing of the same table into a QImage (the limit). One tick
// is, for each of 21 ports, three cell texts and two text colours, then the event loop paints
// what changed. Paint events are counted so that nothing left unpainted looks fast.

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTableWidget>
#include <QWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "bench/paint_counter.h"
#include "bench/qt_bench_app.h"
#include "ui/config_list_ctrl.h"

namespace {

constexpr int kPorts = 21;
constexpr int kColumns = 7;
constexpr const char* kScanColumns =
    " ,18,1;#, 30, 1;cnt, 55, 1;snr, 43, 1;max, 43, 1;min, 43, 1;delta,43,1;";
constexpr std::array<int, kColumns> kWidths = {18, 30, 55, 43, 43, 43, 43};
constexpr int kCnt = 2;
constexpr int kSnr = 3;
constexpr int kMax = 4;
// 0x00BBGGRR, as the list takes them.
constexpr int kRed = 0x0000FF;
constexpr int kBlack = 0x000000;
constexpr int kWhite = 0xFFFFFF;
constexpr int kPortBlue = 0x5A5AFF;

QColor ToQColor(int ref) {
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// One port's figures in one tick, the same for every contender.
struct PortTick {
    QString cnt;
    QString snr;
    QString max;
    int colour;  // of "snr" and "max"
};

PortTick MakePortTick(int tick, int port) {
    const int snr = (tick * 7 + port * 13) % 400 - 50;
    return {QString::number(20000 + snr), QString::number(snr), QString::number(snr + 10),
            snr > 200 ? kRed : kBlack};
}

// The scan page's list in a shown window, filled and ticked as the page does it.
struct ListTable {
    QWidget window;
    ConfigListCtrl* list;

    ListTable() {
        window.resize(420, 560);
        list = new ConfigListCtrl(&window);
        list->setGeometry(0, 0, 300, 540);
        list->SetColumns(kScanColumns);
        for (int i = 0; i < kPorts; ++i) {
            list->InsertRow(i, "");
            list->SetCellText(i, 1, QString::number(i));
            list->SetCellTextColor(i, 1, kWhite, false);
            list->SetCellBkColor(i, 1, kPortBlue, false);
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
    QWidget* Painted() { return list->viewport(); }

    void Tick(int tick) {
        for (int i = 0; i < kPorts; ++i) {
            const PortTick t = MakePortTick(tick, i);
            list->SetCellTextColor(i, kSnr, t.colour, false);
            list->SetCellText(i, kSnr, t.snr);
            list->SetCellText(i, kCnt, t.cnt);
            list->SetCellTextColor(i, kMax, t.colour, false);
            list->SetCellText(i, kMax, t.max);
        }
    }
};

// The same table as a QTableWidget used plainly: an item per cell, every setter signals.
struct TableWidgetTable {
    QWidget window;
    QTableWidget* table;

    TableWidgetTable() {
        window.resize(420, 560);
        table = new QTableWidget(kPorts, kColumns, &window);
        table->setGeometry(0, 0, 300, 540);
        table->setHorizontalHeaderLabels({" ", "#", "cnt", "snr", "max", "min", "delta"});
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
        table->setShowGrid(true);
        table->setWordWrap(false);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (int c = 0; c < kColumns; ++c) {
            table->horizontalHeader()->resizeSection(c, kWidths[c]);
        }
        for (int i = 0; i < kPorts; ++i) {
            for (int c = 0; c < kColumns; ++c) {
                auto* item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignCenter);
                table->setItem(i, c, item);
            }
            table->item(i, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                                        Qt::ItemIsUserCheckable);
            table->item(i, 0)->setCheckState(Qt::Checked);
            table->item(i, 1)->setText(QString::number(i));
            table->item(i, 1)->setForeground(ToQColor(kWhite));
            table->item(i, 1)->setBackground(ToQColor(kPortBlue));
            table->item(i, 6)->setText(QString::number(80));
        }
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget* Painted() { return table->viewport(); }

    void Tick(int tick) {
        for (int i = 0; i < kPorts; ++i) {
            const PortTick t = MakePortTick(tick, i);
            const QColor colour = ToQColor(t.colour);
            table->item(i, kSnr)->setForeground(colour);
            table->item(i, kSnr)->setText(t.snr);
            table->item(i, kCnt)->setText(t.cnt);
            table->item(i, kMax)->setForeground(colour);
            table->item(i, kMax)->setText(t.max);
        }
    }
};

// The table as a model that keeps its cells in an array and announces a tick once: one
// dataChanged over the block of cells the tick wrote. The fair use of Qt's item views for a
// table that changes as a whole.
class ScanTableModel : public QAbstractTableModel {
public:
    ScanTableModel() {
        for (int i = 0; i < kPorts; ++i) {
            Cell(i, 1) = {QString::number(i), kWhite, kPortBlue};
            Cell(i, 6).text = QString::number(80);
        }
    }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kPorts; }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const CellData& cell = cells_[static_cast<size_t>(index.row() * kColumns + index.column())];
        switch (role) {
            case Qt::DisplayRole:
                return cell.text.isEmpty() ? QVariant() : QVariant(cell.text);
            case Qt::ForegroundRole:
                return QBrush(ToQColor(cell.colour));
            case Qt::BackgroundRole:
                return QBrush(ToQColor(cell.background));
            case Qt::TextAlignmentRole:
                return QVariant(Qt::AlignCenter);
            case Qt::CheckStateRole:
                return index.column() == 0 ? QVariant(Qt::Checked) : QVariant();
            default:
                return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable |
               (index.column() == 0 ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const names[] = {" ", "#", "cnt", "snr", "max", "min", "delta"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            return QString::fromLatin1(names[section]);
        }
        return {};
    }

    void Tick(int tick) {
        for (int i = 0; i < kPorts; ++i) {
            const PortTick t = MakePortTick(tick, i);
            Cell(i, kSnr).colour = t.colour;
            Cell(i, kSnr).text = t.snr;
            Cell(i, kCnt).text = t.cnt;
            Cell(i, kMax).colour = t.colour;
            Cell(i, kMax).text = t.max;
        }
        emit dataChanged(index(0, kCnt), index(kPorts - 1, kMax),
                         {Qt::DisplayRole, Qt::ForegroundRole});
    }

private:
    struct CellData {
        QString text;
        int colour = kBlack;
        int background = kWhite;
    };
    CellData& Cell(int row, int column) {
        return cells_[static_cast<size_t>(row * kColumns + column)];
    }
    std::array<CellData, kPorts * kColumns> cells_;
};

// A QTableView on that model, set up as the QTableWidget.
struct ModelViewTable {
    QWidget window;
    ScanTableModel model;
    QTableView* table;

    ModelViewTable() {
        window.resize(420, 560);
        table = new QTableView(&window);
        table->setModel(&model);
        table->setGeometry(0, 0, 300, 540);
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
        table->setShowGrid(true);
        table->setWordWrap(false);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (int c = 0; c < kColumns; ++c) {
            table->horizontalHeader()->resizeSection(c, kWidths[c]);
        }
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget* Painted() { return table->viewport(); }
    void Tick(int tick) { model.Tick(tick); }
};

// The limit: the same cells drawn straight into an image, no item view and no style on the
// way: per cell a fill and one line of text, then the grid, check boxes from one pixmap drawn
// by the style beforehand. Texts mark their cell dirty, and the paint event draws the cells
// of its rectangle only, as the list does.
class BareDrawing : public QWidget {
public:
    BareDrawing() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        rowHeight_ = fontMetrics().height() + 4;
        int x = 0;
        for (int c = 0; c < kColumns; ++c) {
            left_[c] = x;
            x += kWidths[c];
        }
        resize(x, rowHeight_ * kPorts);
        image_ = QImage(size(), QImage::Format_RGB32);
        image_.fill(palette().color(QPalette::Base));
        for (Cell& cell : cells_) {
            cell.text = kBlack;
            cell.background = kWhite;
        }
        for (int i = 0; i < kPorts; ++i) {
            Set(i, 1, QString::number(i), kWhite).background = kPortBlue;
            Set(i, 6, QString::number(80), kBlack);
        }
        QStyleOption option;
        option.initFrom(this);
        gridColour_ = QColor::fromRgba(
            static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
        margin_ = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
        MakeCheckBox();
    }

    void Tick(int tick) {
        for (int i = 0; i < kPorts; ++i) {
            const PortTick t = MakePortTick(tick, i);
            cells_[i * kColumns + kSnr].text = t.colour;
            SetText(i, kSnr, t.snr);
            SetText(i, kCnt, t.cnt);
            cells_[i * kColumns + kMax].text = t.colour;
            SetText(i, kMax, t.max);
        }
    }
    const QImage& Image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* e) override {
        const QRect area = e->rect();
        dirty_ = QRect();
        QPainter painter(&image_);
        painter.setClipRect(area);
        painter.setFont(font());
        const int firstRow = std::max(area.top() / rowHeight_, 0);
        const int lastRow = std::min(area.bottom() / rowHeight_, kPorts - 1);
        int firstColumn = kColumns;
        int lastColumn = -1;
        for (int c = 0; c < kColumns; ++c) {
            if (left_[c] <= area.right() && left_[c] + kWidths[c] > area.left()) {
                firstColumn = std::min(firstColumn, c);
                lastColumn = c;
            }
        }
        for (int r = firstRow; r <= lastRow; ++r) {
            for (int c = firstColumn; c <= lastColumn; ++c) {
                const Cell& cell = cells_[r * kColumns + c];
                const QRect rect(left_[c], r * rowHeight_, kWidths[c] - 1, rowHeight_ - 1);
                painter.fillRect(rect, ToQColor(cell.background));
                QRect textRect = rect;
                if (c == 0) {
                    const QRect box(checkBox_.rect().translated(rect.left() + checkOffset_.x(),
                                                                rect.top() + checkOffset_.y()));
                    painter.drawImage(box.topLeft(), checkBox_);
                    textRect.setLeft(box.right() + 1);
                }
                if (!cell.value.isEmpty()) {
                    painter.setPen(ToQColor(cell.text));
                    painter.drawText(textRect.adjusted(margin_, 0, -margin_, 0), Qt::AlignCenter,
                                     cell.value);
                }
            }
        }
        painter.setPen(gridColour_);
        for (int r = firstRow; r <= lastRow; ++r) {
            const int y = (r + 1) * rowHeight_ - 1;
            painter.drawLine(area.left(), y, area.right(), y);
        }
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const int x = left_[c] + kWidths[c] - 1;
            painter.drawLine(x, area.top(), x, area.bottom());
        }
    }

private:
    struct Cell {
        QString value;
        int text;
        int background;
    };
    Cell& Set(int row, int column, const QString& text, int colour) {
        Cell& cell = cells_[row * kColumns + column];
        cell.value = text;
        cell.text = colour;
        return cell;
    }
    void SetText(int row, int column, const QString& text) {
        cells_[row * kColumns + column].value = text;
        dirty_ = dirty_.united(QRect(left_[column], row * rowHeight_, kWidths[column], rowHeight_));
        update(dirty_);
    }
    // A checked box as the style draws it in a white cell of column 0.
    void MakeCheckBox() {
        QStyleOptionViewItem option;
        option.initFrom(this);
        option.rect = QRect(0, 0, kWidths[0] - 1, rowHeight_ - 1);
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        option.state |= QStyle::State_On;
        const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option);
        checkOffset_ = box.topLeft();
        checkBox_ = QImage(box.size(), QImage::Format_RGB32);
        checkBox_.fill(ToQColor(kWhite));
        QPainter painter(&checkBox_);
        option.rect = checkBox_.rect();
        style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, &painter);
    }

    std::array<Cell, kPorts * kColumns> cells_;
    std::array<int, kColumns> left_{};
    int rowHeight_ = 0;
    int margin_ = 0;
    QColor gridColour_;
    QImage image_;
    QImage checkBox_;
    QPoint checkOffset_;
    QRect dirty_;
};

struct BareTable {
    QWidget window;
    BareDrawing* drawing;

    BareTable() {
        window.resize(420, 560);
        drawing = new BareDrawing;
        drawing->setParent(&window);
        window.show();
        QCoreApplication::processEvents();
    }
    QWidget* Painted() { return drawing; }
    void Tick(int tick) { drawing->Tick(tick); }
};

// Runs one iteration per benchmark loop and reports the paints per iteration.
template <typename Iteration>
void CountPaints(benchmark::State& state, QWidget* painted, Iteration iteration) {
    PaintCounter counter;
    painted->installEventFilter(&counter);
    for (auto _ : state) {
        iteration();
    }
    painted->removeEventFilter(&counter);
    state.counters["paints_per_tick"] =
        static_cast<double>(counter.paints) / static_cast<double>(state.iterations());
}

// The tick, then the event loop paints what changed, as on the scan page.
template <typename Table>
void BM_TickThenEventLoopPaint(benchmark::State& state) {
    Table table;
    int tick = 0;
    CountPaints(state, table.Painted(), [&] {
        table.Tick(tick++);
        QCoreApplication::processEvents();
    });
}
BENCHMARK_TEMPLATE(BM_TickThenEventLoopPaint, ListTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TickThenEventLoopPaint, TableWidgetTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TickThenEventLoopPaint, ModelViewTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TickThenEventLoopPaint, BareTable)->Unit(benchmark::kMicrosecond);

// The tick's setters alone; what they queued is painted outside the timing.
template <typename Table>
void BM_TickUpdatesOnly(benchmark::State& state) {
    Table table;
    int tick = 0;
    for (auto _ : state) {
        table.Tick(tick++);
    }
    QCoreApplication::processEvents();
}
BENCHMARK_TEMPLATE(BM_TickUpdatesOnly, ListTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TickUpdatesOnly, TableWidgetTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TickUpdatesOnly, ModelViewTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TickUpdatesOnly, BareTable)->Unit(benchmark::kMicrosecond);

// One synchronous repaint of the whole table with nothing changed: check boxes included.
template <typename Table>
void BM_RepaintAll(benchmark::State& state) {
    Table table;
    table.Tick(1);
    QCoreApplication::processEvents();
    QWidget* painted = table.Painted();
    CountPaints(state, painted, [&] { painted->repaint(); });
}
BENCHMARK_TEMPLATE(BM_RepaintAll, ListTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RepaintAll, TableWidgetTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RepaintAll, ModelViewTable)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RepaintAll, BareTable)->Unit(benchmark::kMicrosecond);

// This thread's processor time: unlike the wall clock it does not count the time other
// programs on a shared machine take the processor away.
std::chrono::nanoseconds ThreadTime() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
#else
    return std::chrono::steady_clock::now().time_since_epoch();
#endif
}

// The three contenders in one loop, one step of each per iteration, so that a busy machine
// slows them alike: counters give each one's processor time and paints per step and its ratio
// to the bare drawing.
template <typename Step>
void SideBySide(benchmark::State& state, Step step) {
    ListTable list;
    TableWidgetTable widget;
    ModelViewTable view;
    BareTable bare;
    // Every cell filled, as on the scan page after its first tick.
    list.Tick(1);
    widget.Tick(1);
    view.Tick(1);
    bare.Tick(1);
    QCoreApplication::processEvents();
    constexpr int kContenders = 4;
    constexpr int kBare = kContenders - 1;
    QWidget* painted[] = {list.Painted(), widget.Painted(), view.Painted(), bare.Painted()};
    std::array<PaintCounter, kContenders> paints;
    std::array<std::chrono::nanoseconds, kContenders> spent{};
    for (int i = 0; i < kContenders; ++i) {
        painted[i]->installEventFilter(&paints[i]);
    }
    int tick = 2;
    const auto timed = [&](int i, auto& table) {
        const auto start = ThreadTime();
        step(table, tick);
        spent[i] += ThreadTime() - start;
    };
    for (auto _ : state) {
        timed(0, list);
        timed(1, widget);
        timed(2, view);
        timed(3, bare);
        ++tick;
    }
    const char* names[] = {"list", "table_widget", "model_view", "bare"};
    const double steps = static_cast<double>(state.iterations());
    for (int i = 0; i < kContenders; ++i) {
        painted[i]->removeEventFilter(&paints[i]);
        const std::string name = names[i];
        state.counters[name + "_us"] =
            std::chrono::duration<double, std::micro>(spent[i]).count() / steps;
        state.counters[name + "_paints"] = static_cast<double>(paints[i].paints) / steps;
        if (i < kBare) {
            state.counters[name + "_ratio"] = std::chrono::duration<double>(spent[i]).count() /
                                              std::chrono::duration<double>(spent[kBare]).count();
        }
    }
}

void BM_TickSideBySide(benchmark::State& state) {
    SideBySide(state, [](auto& table, int tick) {
        table.Tick(tick);
        QCoreApplication::processEvents();
    });
}
BENCHMARK(BM_TickSideBySide)->Unit(benchmark::kMicrosecond);

void BM_RepaintAllSideBySide(benchmark::State& state) {
    SideBySide(state, [](auto& table, int) { table.Painted()->repaint(); });
}
BENCHMARK(BM_RepaintAllSideBySide)->Unit(benchmark::kMicrosecond);

void BM_SortNumberColumn(benchmark::State& state) {
    ListTable table;
    table.Tick(3);
    bool ascending = true;
    for (auto _ : state) {
        table.list->SortByColumn(kSnr, ascending);
        ascending = !ascending;
    }
}
BENCHMARK(BM_SortNumberColumn)->Unit(benchmark::kMicrosecond);

// The console output, then each contender's CPU time over the bare drawing's for the same job
// (medians when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (single || median)) {
                cpu_[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::string bare = "<BareTable>";
        for (const auto& [name, cpu] : cpu_) {
            const size_t open = name.find('<');
            if (open == std::string::npos || name.compare(open, std::string::npos, bare) == 0) {
                continue;
            }
            const auto limit = cpu_.find(name.substr(0, open) + bare);
            if (limit != cpu_.end() && limit->second > 0) {
                std::printf("%-48s %6.2fx the bare drawing\n", name.c_str(), cpu / limit->second);
            }
        }
    }

private:
    std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return RunQtBenchmarks(argc, argv, &reporter);
}
