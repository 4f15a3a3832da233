// The scan page's tuning aids on the simulated chip: markers, "Save chart...", the loop's
// health line and the noise and SNR measurement, beside the page's own controls.

#include <QImage>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <fstream>

#include "files/replace_file.h"
#include "link/format_text.h"
#include "scan/chart_history_csv.h"
#include "scan/snr_measure_dialog.h"
#include "scan/snr_table.h"
#include "tests/scan/scan_page_fixture.h"

namespace {

// What the saves of a test did: each file as it was put in place. The other window, when set,
// saves its chart under the name a save is about to take, once its bytes are written.
std::vector<std::string> g_placed;
std::string g_otherWindowsChart;
void RecordSave(SaveStep step, const std::string& path) {
    if (step == SaveStep::Placed) {
        g_placed.push_back(path);
    }
    if (step == SaveStep::Written && path == g_otherWindowsChart) {
        std::ofstream(path) << "the other window's";
        std::ofstream(path.substr(0, path.size() - 4) + ".csv") << "the other window's";
        g_otherWindowsChart.clear();
    }
}

class ScanTuningTest : public ScanPageTest {
protected:
    // Ticks only these rows and starts the scan.
    void RunWith(const std::vector<int>& ports) {
        for (int port : ports) {
            List().SetRowCheck(port, true);
        }
        Page().startButton()->click();
        ASSERT_TRUE(scanTimer_->IsActive());
    }
};

TEST_F(ScanTuningTest, NewControlsLeaveThePagesOwnInPlace) {
    ScanPage& page = Page();
    EXPECT_EQ(page.saveChartButton()->text(), "Save chart...");
    EXPECT_EQ(page.measureButton()->text(), "Measure...");
    EXPECT_EQ(DialogUnits::FindControl(&page, ScanPage::kLoopHealthId), page.loopHealthLine());
    // Nothing new overlaps a control of the page's own layout.
    const std::vector<QWidget*> added = {page.saveChartButton(), page.measureButton(),
                                         page.loopHealthLine()};
    for (int id :
         {ScanPage::kChartId, ScanPage::kStartId, ScanPage::kAutoScrollId, ScanPage::kMaxScaleId,
          ScanPage::kListId, ScanPage::kSelectEnabledId, ScanPage::kLogToFileId,
          ScanPage::kFileNameId, ScanPage::kRebaselineId, ScanPage::kLogPeriodId}) {
        const QWidget* own = DialogUnits::FindControl(&page, id);
        ASSERT_NE(own, nullptr) << id;
        for (const QWidget* widget : added) {
            EXPECT_FALSE(widget->geometry().intersects(own->geometry()))
                << widget->objectName().toStdString() << " over control " << id;
        }
    }
    // "Measure..." needs the running scan.
    EXPECT_FALSE(page.measureButton()->isEnabled());
    page.startButton()->click();
    EXPECT_TRUE(page.measureButton()->isEnabled());
    page.startButton()->click();
    EXPECT_FALSE(page.measureButton()->isEnabled());
}

TEST_F(ScanTuningTest, MarkersOfARunOnTheChartAndInTheLog) {
    ScanPage& page = Page();
    page.rebaselineButton()->click();
    page.MarkRegisterWrite("edit");
    EXPECT_TRUE(log_.markers.empty()) << "nothing runs: nothing to mark";
    RunWith({0, 3});
    Tick(5);
    page.rebaselineButton()->click();
    Tick(3);
    page.MarkRegisterWrite("INI load");
    Tick();
    EXPECT_EQ(log_.markers, (std::vector<std::string>{
                                "Marker at sample 0: Start", "Marker at sample 5: Re-baseline",
                                "Marker at sample 8: Register write (INI load)"}));
    const std::vector<ChartMarker>& markers = page.chart()->markers().all();
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[1].sample, 5);
    EXPECT_EQ(markers[1].kind, MARKER_REBASELINE);
    EXPECT_EQ(markers[2].kind, MARKER_REGISTER_WRITE);
    // A re-baseline the chip refuses marks nothing.
    pvsim_chip_fault(kChipA, "nack_address", 1);
    page.rebaselineButton()->click();
    pvsim_chip_fault(kChipA, "nack_address", 0);
    ClearErrorText();
    EXPECT_EQ(page.chart()->markers().all().size(), 3u);
    // A new Start clears the chart and its markers.
    page.startButton()->click();
    page.startButton()->click();
    ASSERT_EQ(page.chart()->markers().all().size(), 1u);
    EXPECT_EQ(log_.markers.back(), "Marker at sample 0: Start");
}

TEST_F(ScanTuningTest, LoopHealthLineOnceASecondCountsLateTicksAndFailedReads) {
    ScanPage& page = Page();
    tickMs_ = 5000;
    RunWith({0});
    EXPECT_TRUE(page.loopHealthLine()->text().isEmpty());
    Tick(49);
    EXPECT_TRUE(page.loopHealthLine()->text().isEmpty()) << "not a second yet";
    Tick();
    EXPECT_EQ(page.loopHealthLine()->text(),
              "Scan rate 50.0 Hz, late ticks 0 (0.0 %), failed reads 0");

    // The loop stalls: the ticks due at 6020 .. 6080 never come, the one at 6100 is late.
    tickMs_ += 80;
    pvsim_advance_ms(80);
    Tick();
    // Two ticks whose reads fail: the line says so at once, and again at the first good one.
    pvsim_chip_fault(kChipA, "nack_address", 1);
    Tick(2);
    EXPECT_EQ(page.loopHealthLine()->text().toStdString(),
              "Scan reads failing since " + FormatLocalTime(ExampleTime(), "%H:%M:%S") +
                  ", failed reads 1");
    pvsim_chip_fault(kChipA, "nack_address", 0);
    Tick();
    const QString again = page.loopHealthLine()->text();
    EXPECT_TRUE(again.startsWith("Scan rate ")) << again.toStdString();
    EXPECT_TRUE(again.endsWith(", failed reads 2")) << again.toStdString();
    Tick(39);
    EXPECT_EQ(page.loopHealthLine()->text(), again) << "the line waits for its second";
    Tick(5);
    // The line of the second ending at 7000: 46 ticks from 6100 to 7000, measured from the
    // one at 6000.
    EXPECT_EQ(page.loopHealthLine()->text(),
              "Scan rate 46.0 Hz, late ticks 1 (1.0 %), failed reads 2");
    EXPECT_EQ(page.loopHealth().lateTicks(), 1);

    // Stop keeps the last figures, marked as stopped; Start counts afresh.
    page.startButton()->click();
    EXPECT_EQ(page.loopHealthLine()->text(),
              "Stopped: Scan rate 46.0 Hz, late ticks 1 (1.0 %), failed reads 2");
    page.startButton()->click();
    EXPECT_TRUE(page.loopHealthLine()->text().isEmpty());
    Tick(50);
    EXPECT_EQ(page.loopHealthLine()->text(),
              "Scan rate 50.0 Hz, late ticks 0 (0.0 %), failed reads 0");
}

// A stall (an adapter gone between a write and its replies) brings two scanning windows' timers
// together, each now ticking in the other's phase: late by the other's tick at every tick.
// After the Reconnect that ends it, each takes a phase apart again on a timer started then,
// and its late ticks are counted from that timer's schedule, not the one before the stall.
TEST_F(ScanTuningTest, AfterAReconnectTheWindowsTicksAreApartAgainAndCountedFromTheNewTimer) {
    tickMs_ = 1000;
    RunWith({0});
    ChipDevice chipB;
    ASSERT_EQ(chipB.Open(FAMILY_PV914X, kChipB), 1) << GetErrorText();
    std::unique_ptr<ScanPage> second = MakePage(chipB);
    auto* secondTimer = static_cast<ManualTimer*>(second->scanTimer());
    tickMs_ = 1020;
    second->startButton()->click();
    tickMs_ = 1050;
    secondTimer->Fire();  // due at 1050: on time, the phase half a period from the first's
    const int lateBefore = second->loopHealth().lateTicks();

    // The stall ends at 7003: the timers fire in a new phase, 13 ms off the old schedule.
    tickMs_ = 7003;
    secondTimer->Fire();
    second->RestartTimerAfterReconnect();
    Page().RestartTimerAfterReconnect();
    EXPECT_TRUE(secondTimer->IsActive());
    // The second, first to rejoin, goes between the first's ticks as they were due (7000,
    // 7020): its ticks from 7030; the first then half a period from those: from 7040.
    EXPECT_EQ(secondTimer->PeriodMs(), 27);
    EXPECT_EQ(scanTimer_->PeriodMs(), 37);
    // The second window's ticks on its new timer, none late.
    for (int k = 0; k < 50; ++k) {
        tickMs_ = 7030 + 20 * k;
        secondTimer->Fire();
    }
    EXPECT_EQ(secondTimer->PeriodMs(), 20);
    EXPECT_EQ(second->loopHealth().lateTicks(), lateBefore + 1) << "only the stalled tick";
    second->startButton()->click();
    Page().startButton()->click();
    second.reset();
    chipB.Close();
}

// A second window's tick that comes a whole period late (the loop held up) would start its
// schedule afresh wherever it fell, here 1 ms behind the first window's ticks, so that every
// tick of one would wait for the other's reads. It is placed again half a period from the
// first's: the next tick comes at the first such moment, and that shift is no lateness.
TEST_F(ScanTuningTest, ATickAWholePeriodLatePlacesTheScheduleApartAgain) {
    tickMs_ = 1000;
    RunWith({0});
    ChipDevice chipB;
    ASSERT_EQ(chipB.Open(FAMILY_PV914X, kChipB), 1) << GetErrorText();
    std::unique_ptr<ScanPage> second = MakePage(chipB);
    auto* secondTimer = static_cast<ManualTimer*>(second->scanTimer());
    tickMs_ = 1020;
    second->startButton()->click();
    for (const int64_t t : {1050, 1070}) {
        tickMs_ = t;
        secondTimer->Fire();
    }
    // Due at 1090, it comes at 1121: in the first window's phase (1120 + 20k).
    tickMs_ = 1121;
    secondTimer->Fire();
    EXPECT_EQ(second->loopHealth().lateTicks(), 1);
    EXPECT_EQ(secondTimer->PeriodMs(), 9) << "to 1130, half a period from the first's ticks";
    for (int k = 0; k < 10; ++k) {
        tickMs_ = 1130 + 20 * k;
        secondTimer->Fire();
        EXPECT_EQ(secondTimer->PeriodMs(), 20) << k;
    }
    EXPECT_EQ(second->loopHealth().lateTicks(), 1) << "only the tick that came late";
    EXPECT_EQ(second->loopHealth().ticks(), 13);
    // Lateness is counted from the new schedule: due at 1330, a tick at 1337 is late.
    tickMs_ = 1337;
    secondTimer->Fire();
    EXPECT_EQ(second->loopHealth().lateTicks(), 2);

    // Scanning alone, a window keeps the schedule its timer starts afresh.
    Page().startButton()->click();
    tickMs_ = 1380;
    secondTimer->Fire();
    EXPECT_EQ(secondTimer->PeriodMs(), 20);
    EXPECT_EQ(second->loopHealth().lateTicks(), 3);
    second->startButton()->click();
    second.reset();
    chipB.Close();
}

// A second window that starts while the first scans begins its schedule half a period from
// the first's, on its own timer: a first period of 30 ms here, then 20 ms in that phase.
// After a Stop of both, a Start is at once again.
TEST_F(ScanTuningTest, SecondScanningWindowKeepsItsTicksApart) {
    tickMs_ = 1000;
    RunWith({0});
    EXPECT_EQ(scanTimer_->PeriodMs(), 20);
    ChipDevice chipB;
    ASSERT_EQ(chipB.Open(FAMILY_PV914X, kChipB), 1) << GetErrorText();
    std::unique_ptr<ScanPage> second = MakePage(chipB);
    auto* secondTimer = static_cast<ManualTimer*>(second->scanTimer());
    tickMs_ = 1020;  // the first window's tick time
    second->startButton()->click();
    EXPECT_EQ(secondTimer->PeriodMs(), 30);
    // Its first tick, due at 1050, comes 4 ms late (the first window's tick ran long): the
    // next period is 4 ms shorter, so the phase holds; the next, on time, sets 20 ms.
    tickMs_ = 1054;
    secondTimer->Fire();
    EXPECT_EQ(secondTimer->PeriodMs(), 16);
    tickMs_ = 1070;
    secondTimer->Fire();
    EXPECT_EQ(secondTimer->PeriodMs(), 20);
    // Its schedule: ticks due at 1050 + 20k, none late.
    for (int k = 2; k <= 61; ++k) {
        tickMs_ = 1050 + 20 * k;
        secondTimer->Fire();
        EXPECT_EQ(secondTimer->PeriodMs(), 20);
    }
    EXPECT_EQ(second->loopHealth().lateTicks(), 0);
    EXPECT_EQ(second->loopHealth().ticks(), 62);
    second->startButton()->click();
    Page().startButton()->click();
    // Off the first window's old phase, where a leftover of it would give a delay of 0 as well.
    tickMs_ += 5;
    second->startButton()->click();
    EXPECT_EQ(secondTimer->PeriodMs(), 20) << "no other window scans";
    second.reset();
    chipB.Close();
}

// A second window's first tick, due at 1050, comes late by each of these: the next period is
// shortened by the lateness while the tick is less than a period late; a tick a whole period
// late or more starts the schedule afresh, placed again half a period from the first window's
// ticks (1000 + 20k): the next tick at the first such moment after it, never a period of 0.
TEST_F(ScanTuningTest, LateFirstTickShortensTheNextPeriodByLessThanAPeriodOnly) {
    const struct {
        int lateMs;
        int nextPeriodMs;
    } cases[] = {{0, 20}, {1, 19}, {19, 1}, {20, 20}, {21, 19}, {45, 15}};
    for (const auto& c : cases) {
        tickMs_ = 1000;
        RunWith({0});
        ChipDevice chipB;
        ASSERT_EQ(chipB.Open(FAMILY_PV914X, kChipB), 1) << GetErrorText();
        std::unique_ptr<ScanPage> second = MakePage(chipB);
        auto* secondTimer = static_cast<ManualTimer*>(second->scanTimer());
        tickMs_ = 1020;
        second->startButton()->click();
        ASSERT_EQ(secondTimer->PeriodMs(), 30);
        tickMs_ = 1050 + c.lateMs;
        secondTimer->Fire();
        EXPECT_EQ(secondTimer->PeriodMs(), c.nextPeriodMs) << c.lateMs << " ms late";
        second.reset();
        chipB.Close();
        Page().startButton()->click();  // stop, for the next case
    }
}

TEST_F(ScanTuningTest, SaveChartWritesThePlotAsPngAndTheHistoryAsCsv) {
    ScanPage& page = Page();
    RunWith({1, 4});
    // What the list showed at every tick, against which the history is checked.
    std::vector<std::vector<std::string>> shown;
    for (int k = 0; k < 30; ++k) {
        if (k == 20) {
            List().SetRowCheck(4, false);  // port 4 leaves the chart: empty from here on
        }
        Tick();
        shown.push_back({Cell(1, COL_SNR), k < 20 ? Cell(4, COL_SNR) : std::string()});
    }
    List().SetRowCheck(4, true);
    saveAnswer_ = QString::fromStdString((dir_ / "run.png").string());
    g_placed.clear();
    SetSaveStepHook(RecordSave);
    page.saveChartButton()->click();
    SetSaveStepHook(nullptr);
    // The data first: the picture's rename ends the save.
    EXPECT_EQ(g_placed,
              (std::vector<std::string>{(dir_ / "run.csv").string(), (dir_ / "run.png").string()}));
    ASSERT_EQ(saveRequests_.size(), 1u);
    EXPECT_EQ(saveRequests_[0].filter, "PNG Files (*.png);;All Files (*)");
    EXPECT_EQ(saveRequests_[0].defaultSuffix, "png");
    EXPECT_EQ(saveRequests_[0].proposedName, "chart_0307_142501.png");

    const QImage png(saveAnswer_);
    const QImage& buffer = page.chart()->backBuffer();
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32).copy(0, 0, buffer.width(), buffer.height()),
              buffer);

    const std::string csv = File("run.csv");
    EXPECT_EQ(csv, ChartHistoryCsv(page.chart()->history(), {1, 4}));
    std::istringstream rows(csv);
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row, "sample,seconds,port 1,port 4\r");
    for (int k = 0; k < 30; ++k) {
        ASSERT_TRUE(std::getline(rows, row));
        EXPECT_EQ(row, FormatText("%d,%.3f,%s,%s\r", k, k * 0.02, shown[k][0].c_str(),
                                  shown[k][1].c_str()));
    }
    EXPECT_EQ(messages_, std::vector<std::string>{});
    ASSERT_FALSE(log_.lines.empty());
    EXPECT_EQ(log_.lines.back(), "Chart saved to " + (dir_ / "run.png").string() +
                                     ", its history to " + (dir_ / "run.csv").string());

    // A name that was free when chosen and that another window took meanwhile: the pair gets
    // a number of its own, and the log says which.
    const std::string other = (dir_ / "same_second.png").string();
    g_otherWindowsChart = other;
    saveAnswer_ = QString::fromStdString(other);
    SetSaveStepHook(RecordSave);
    page.saveChartButton()->click();
    SetSaveStepHook(nullptr);
    EXPECT_EQ(File("same_second.png"), "the other window's");
    EXPECT_EQ(File("same_second.csv"), "the other window's");
    EXPECT_EQ(File("same_second_2.csv"), csv);
    EXPECT_EQ(log_.lines.back(), "Chart saved to " + (dir_ / "same_second_2.png").string() +
                                     ", its history to " + (dir_ / "same_second_2.csv").string());
    // Chosen again, the name exists: the dialog asked, and the pair is replaced.
    page.saveChartButton()->click();
    EXPECT_EQ(File("same_second.csv"), csv);
    EXPECT_EQ(log_.lines.back(), "Chart saved to " + other + ", its history to " +
                                     (dir_ / "same_second.csv").string());

    // Cancelled: nothing; an impossible place: a message, no log line.
    saveAnswer_.clear();
    page.saveChartButton()->click();
    saveAnswer_ = QString::fromStdString((dir_ / "none" / "x.png").string());
    const std::size_t lines = log_.lines.size();
    page.saveChartButton()->click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("Failed to save " + (dir_ / "none" / "x.png").string(), 0), 0u)
        << messages_[0];
    EXPECT_EQ(log_.lines.size(), lines);
}

// --- the noise and SNR measurement on the simulated chip -------------------------------------

struct BenchCase {
    int noise;        // the bench's noise, in counts (standard deviation)
    int deepTouch;    // the touch held on the first port, in counts
    int lightTouch;   // and on the second
    bool sameSecond;  // another window saved its table in the same second already
};

class SnrMeasureTest : public ScanTuningTest, public testing::WithParamInterface<BenchCase> {
protected:
    void SetUp() override {
        ScanTuningTest::SetUp();
        const std::string bench =
            "[Adapter0]\ndescription = FT2232H MiniModule A\n"
            "[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9142\nscan_enable = 0x07FFFF\n"
            "touches = 0\nnoise = " +
            std::to_string(GetParam().noise) + "\n";
        chip_.Close();
        ASSERT_EQ(pvsim_configure(bench.c_str()), 1);
        pvsim_freeze_time(1);
        pvsim_seed(11);
        ASSERT_EQ(chip_.Open(FAMILY_PV914X, kChipA), 1) << GetErrorText();
        pvsim_advance_ms(100);
        store_["SnrNoTouchSec"] = kNoTouchSec;
        store_["SnrTouchSec"] = kTouchSec;
    }
    // Holds a simulated finger on the port for the touch window asked of it.
    void Touch(SnrMeasureDialog& dialog, int port, int counts) {
        ASSERT_EQ(dialog.measurement().phase(), SnrMeasurement::WAIT_TOUCH);
        ASSERT_EQ(dialog.measurement().currentPort(), port);
        ASSERT_EQ(pvsim_touch(kChipA, port, counts), 1);
        Tick(2);  // the finger is on
        dialog.recordTouchButton()->click();
        Tick(kTouchSec * 50);
        ASSERT_EQ(pvsim_touch(kChipA, port, 0), 1);
    }

    static constexpr int kNoTouchSec = 2;
    static constexpr int kTouchSec = 1;
};

TEST_P(SnrMeasureTest, TableMatchesTheBenchsNoiseAndTouchDepth) {
    const BenchCase& bench = GetParam();
    if (bench.sameSecond) {
        std::ofstream((dir_ / "0307_142501_snr.csv").string()) << "the other window's";
    }
    const std::string tableFile =
        bench.sameSecond ? "0307_142501_snr_2.csv" : "0307_142501_snr.csv";
    ScanPage& page = Page();
    RunWith({2, 7});
    Tick(5);
    page.measureButton()->click();
    SnrMeasureDialog* dialog = page.measureDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->beginButton()->click();
    EXPECT_EQ(store_["SnrPassLimit"], 5);
    Tick(kNoTouchSec * 50);
    EXPECT_FALSE(dialog->recordTouchButton()->isEnabled()) << "the window ends with the next";
    Tick();
    Touch(*dialog, 2, bench.deepTouch);
    Tick();
    Touch(*dialog, 7, bench.lightTouch);
    Tick();
    ASSERT_EQ(dialog->measurement().phase(), SnrMeasurement::DONE);

    // The noise of the bench is a sum of uniform values, within +-3.46 sigma; over a few
    // seconds the rest level drifts by up to 0.0063 counts per ms; raw counts are whole.
    const double sigma = bench.noise;
    const double drift = 0.0063 * (kNoTouchSec + 2 * kTouchSec + 1) * 1000;
    const std::vector<SnrPortResult>& results = dialog->measurement().results();
    ASSERT_EQ(results.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const SnrPortResult& result = results[static_cast<std::size_t>(i)];
        const int depth = i == 0 ? bench.deepTouch : bench.lightTouch;
        EXPECT_EQ(result.samples, kNoTouchSec * 50);
        EXPECT_EQ(result.touchSamples, kTouchSec * 50);
        EXPECT_GE(result.NoisePeakToPeak(), 3 * sigma) << result.port;
        EXPECT_LE(result.NoisePeakToPeak(), 6.93 * sigma + drift + 1) << result.port;
        EXPECT_NEAR(result.Signal(), depth, drift + sigma) << result.port;
        const double snr = result.Signal() / result.NoisePeakToPeak();
        EXPECT_DOUBLE_EQ(result.Snr(), snr);
        EXPECT_EQ(result.Pass(5), snr >= 5) << result.port;
    }
    EXPECT_TRUE(results[0].Pass(5)) << "the deep touch";
    EXPECT_FALSE(results[1].Pass(5)) << "the light one";

    // The table, its file beside the log, and one log line per port.
    QTableWidget* table = dialog->table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "2");
    EXPECT_EQ(table->item(0, 6)->text(), "PASS");
    EXPECT_EQ(table->item(1, 6)->text(), "FAIL");
    EXPECT_EQ(File(tableFile), SnrTableCsv(results, 5));
    if (bench.sameSecond) {
        EXPECT_EQ(File("0307_142501_snr.csv"), "the other window's");
    }
    ASSERT_GE(log_.lines.size(), 3u);
    const std::size_t n = log_.lines.size();
    EXPECT_EQ(log_.lines[n - 3], SnrLogLine(results[0], 5));
    EXPECT_EQ(log_.lines[n - 2], SnrLogLine(results[1], 5));
    EXPECT_EQ(log_.lines[n - 1], "SNR table saved to " + (dir_ / tableFile).string());
}

INSTANTIATE_TEST_SUITE_P(Benches, SnrMeasureTest,
                         testing::Values(BenchCase{3, 300, 40, false},
                                         BenchCase{8, 500, 120, true}));

TEST_F(ScanTuningTest, MeasurementNeedsTickedPortsAndEndsWhenTheScanStops) {
    ScanPage& page = Page();
    page.startButton()->click();
    page.measureButton()->click();
    EXPECT_EQ(messages_, std::vector<std::string>{"Tick the ports to measure first."});
    EXPECT_EQ(page.measureDialog(), nullptr);
    List().SetRowCheck(3, true);
    page.measureButton()->click();
    SnrMeasureDialog* dialog = page.measureDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->beginButton()->click();
    Tick(10);
    page.measureButton()->click();
    EXPECT_EQ(page.measureDialog(), dialog) << "the measurement under way is kept";
    page.startButton()->click();
    EXPECT_EQ(dialog->measurement().phase(), SnrMeasurement::STOPPED);
    EXPECT_FALSE(dialog->skipButton()->isEnabled());
    EXPECT_EQ(File("0307_142501_snr.csv"), "") << "no table for a measurement cut short";
}

// A port per normal row: all of the largest chip's ports in view at once.
TEST(SnrMeasureDialogLook, EveryPortInViewInARowOfText) {
    std::vector<int> ports;
    for (int i = 0; i < 21; ++i) {
        ports.push_back(i);
    }
    SnrMeasureDialog dialog(ports, SnrMeasureDialog::Windows{}, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.table();
    const int text = table->fontMetrics().height();
    for (int row = 0; row < table->rowCount(); ++row) {
        EXPECT_LE(table->rowHeight(row), text + 8) << row;
    }
    const QRect last = table->visualRect(table->model()->index(20, 0));
    EXPECT_LE(last.bottom(), table->viewport()->height()) << "port 20 in view";
}

}  // namespace
