// The scan page against the simulated chip, through the real adapter binding: simulated time
// stepped by hand, timers that fire when the test says so, settings in a map.

#include "scan/scan_page.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

#include "link/format_text.h"
#include "scan/scan_csv_log.h"
#include "scan/scan_page_rules.h"
#include "tests/files/full_disk.h"
#include "tests/scan/scan_page_fixture.h"

namespace {

TEST_F(ScanPageTest, ControlsAndStartUpState) {
    // Page() builds the page on its first call and sets scanTimer_ and logTimer_ with it. Both are
    // null before that, so a test calls Page() before it ticks or looks at a timer.
    ScanPage& page = Page();
    for (const auto& [id, text] : std::vector<std::pair<int, const char*>>{
             {ScanPage::kStartId, "Start"},
             {ScanPage::kAutoScrollId, "Auto scroll"},
             {ScanPage::kSelectEnabledId, "Select enabled ports"},
             {ScanPage::kLogToFileId, "Log to File"},
             {ScanPage::kRebaselineId, "Re-baseline"}}) {
        auto* button = qobject_cast<QAbstractButton*>(DialogUnits::FindControl(&page, id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->text().toStdString(), text);
    }
    EXPECT_EQ(DialogUnits::FindControl(&page, ScanPage::kChartId), page.chart());
    EXPECT_EQ(DialogUnits::FindControl(&page, ScanPage::kListId), page.list());
    EXPECT_EQ(DialogUnits::FindControl(&page, ScanPage::kFileNameId), page.fileNameField());
    // The layout is given in dialog units, which follow the font, so the expected pixels are
    // computed from the page's own font instead of being written out.
    const DialogUnits units(page.font());
    EXPECT_EQ(page.chart()->geometry(), units.ToPixels(7, 32, 212, 148));
    EXPECT_EQ(page.list()->geometry(), units.ToPixels(222, 35, 191, 261));

    EXPECT_TRUE(page.startButton()->isCheckable());
    EXPECT_FALSE(page.startButton()->isChecked());
    EXPECT_TRUE(page.autoScrollBox()->isChecked());
    EXPECT_TRUE(page.chart()->autoScroll());
    EXPECT_FALSE(page.selectEnabledBox()->isChecked());
    EXPECT_FALSE(page.logToFileBox()->isChecked());
    EXPECT_FALSE(page.fileNameField()->isEnabled());
    EXPECT_EQ(page.fileNameField()->alignment(), Qt::AlignCenter);
    ASSERT_EQ(page.maxScaleBox()->count(), 8);
    EXPECT_EQ(page.maxScaleBox()->itemText(7), "60000");
    // Nothing is stored in this test, so both combo boxes show what the page picks by default.
    EXPECT_EQ(page.maxScaleBox()->currentIndex(), 0);
    EXPECT_FALSE(page.maxScaleBox()->isEditable());
    EXPECT_EQ(page.chart()->min(), -100);
    EXPECT_EQ(page.chart()->max(), 300);
    ASSERT_EQ(page.logPeriodBox()->count(), 6);
    EXPECT_EQ(page.logPeriodBox()->itemText(5), "1 min");
    EXPECT_EQ(page.logPeriodBox()->currentText(), "20 ms");
    EXPECT_TRUE(page.logPeriodBox()->isEditable());
    EXPECT_EQ(scanTimer_->type, Qt::PreciseTimer);
    EXPECT_EQ(logTimer_->type, Qt::PreciseTimer);
    EXPECT_FALSE(scanTimer_->IsActive());
    EXPECT_FALSE(logTimer_->IsActive());

    ConfigListCtrl& list = List();
    ASSERT_EQ(list.GetRowCount(), 21);
    ASSERT_EQ(list.GetColumnCount(), 7);
    EXPECT_FALSE(list.horizontalHeader()->sectionsClickable()) << "ticks address rows by port";
    // The grey of a disabled cell is derived from the button colour of the palette in use, which
    // differs between styles, so the expected value is derived the same way.
    const int disabled = DisabledCellColor(ToColorRef(page.palette().color(QPalette::Button)));
    for (int i = 0; i < 21; ++i) {
        // No row is ticked, so a run shows nothing until rows are ticked.
        EXPECT_FALSE(list.GetRowCheck(i)) << i;
        EXPECT_EQ(Cell(i, COL_PORT), std::to_string(i));
        // Black or white, whichever reads better on the port's colour: at least 4.5:1.
        const int portText = list.GetCellTextColor(i, COL_PORT);
        EXPECT_TRUE(portText == kWhite || portText == kBlackText) << i;
        EXPECT_GE(ContrastRatio(portText, kSeriesColors[i]), 4.5) << i;
        EXPECT_EQ(list.GetCellBkColor(i, COL_PORT), kSeriesColors[i]);
        // The bench gives this chip the scan mask 0x07FFFF, 19 bits set: ports 0 to 18 are
        // scanned, and rows 19 and 20 read "disable".
        const bool enabled = i < 19;
        EXPECT_EQ(Cell(i, COL_COUNT), enabled ? "" : "disable") << i;
        // The Delta words start at 0x54, two bytes a port, so port 3 is at 0x5A. The expected text
        // comes straight from the simulated chip, not through the page's link.
        EXPECT_EQ(Cell(i, COL_DELTA), enabled ? std::to_string(Word(kChipA, 0x54 + 2 * i)) : "");
        // This loop relies on the column numbers running without a gap from COL_COUNT to
        // COL_DELTA.
        for (int column = COL_COUNT; column <= COL_DELTA; ++column) {
            EXPECT_EQ(list.GetCellBkColor(i, column), enabled ? kWhite : disabled) << i;
        }
        EXPECT_EQ(Cell(i, COL_SNR), "");
    }
}

TEST_F(ScanPageTest, SelectEnabledPortsOnAndOff) {
    ScanPage& page = Page();
    // The mask is read afresh: port 4 no longer scanned, since start-up.
    const uint8_t mask = 0xEF;
    // 0xEF is 1110 1111 in binary: bit 4 is cleared and the other ports of the low byte stay on.
    // The bytes for the higher ports are not written.
    ASSERT_EQ(pvsim_chip_write(kChipA, 0x9D, &mask, 1), 1);
    page.selectEnabledBox()->click();
    for (int i = 0; i < 21; ++i) {
        // Three rows must stay unticked: 4, switched off just now, and 19 and 20, which the bench
        // never enabled.
        EXPECT_EQ(List().GetRowCheck(i), i < 19 && i != 4) << i;
    }
    page.selectEnabledBox()->click();
    for (int i = 0; i < 21; ++i) {
        EXPECT_FALSE(List().GetRowCheck(i)) << i;
    }
}

TEST_F(ScanPageTest, RunUpdatesTickedRowsAndChartsThem) {
    ScanPage& page = Page();
    page.selectEnabledBox()->click();
    // Unticking one enabled port gives the run both kinds of row, so a value and a gap are checked
    // in the same sample.
    List().SetRowCheck(5, false);
    page.startButton()->click();
    EXPECT_TRUE(page.startButton()->isChecked());
    EXPECT_TRUE(scanTimer_->IsActive());
    EXPECT_EQ(scanTimer_->PeriodMs(), 20);
    EXPECT_FALSE(logTimer_->IsActive()) << "not logging";
    EXPECT_FALSE(page.logToFileBox()->isEnabled());
    EXPECT_FALSE(page.logPeriodBox()->isEnabled());

    Tick(3);
    // This is a reference to the chart's live history, so samples added by later ticks show up in
    // it.
    const ChartHistory& history = page.chart()->history();
    ASSERT_EQ(history.Count(), 3);
    // A sample has a place for all 21 ports, ticked or not, so a value's index in it is its port
    // number.
    ASSERT_EQ(history.Length(2), 21);
    for (int i = 0; i < 21; ++i) {
        const bool ticked = i < 19 && i != 5;
        if (ticked) {
            EXPECT_EQ(std::to_string(history.Values(2)[i]), Cell(i, COL_SNR)) << i;
            // The chip's time stands still between ticks, so a direct read still finds the raw
            // count that the last tick showed.
            EXPECT_EQ(Cell(i, COL_COUNT), std::to_string(Word(kChipA, 2 * i))) << i;
        } else {
            EXPECT_EQ(history.Values(2)[i], CHART_NO_VALUE) << "a gap for an unticked port";
            EXPECT_EQ(Cell(i, COL_SNR), "") << i;
        }
    }

    // A touch: "snr" red while above threshold, "max" red from the tick it came above.
    const int delta = Word(kChipA, 0x54 + 2 * 2);
    pvsim_touch(kChipA, 2, 3 * delta);
    Tick(10);
    EXPECT_EQ(List().GetCellTextColor(2, COL_SNR), kRedText);
    EXPECT_EQ(List().GetCellTextColor(2, COL_MAX), kRedText);
    EXPECT_GE(std::stoi(Cell(2, COL_MAX)), 2 * delta);
    EXPECT_EQ(List().GetCellTextColor(3, COL_SNR), kBlackText);
    pvsim_touch(kChipA, 2, 0);
    // Fifty ticks are one simulated second, time for the port to fall back below its threshold.
    Tick(50);
    EXPECT_EQ(List().GetCellTextColor(2, COL_SNR), kBlackText);
    EXPECT_EQ(List().GetCellTextColor(2, COL_MAX), kRedText) << "until the next reset";

    page.startButton()->click();
    EXPECT_FALSE(page.startButton()->isChecked());
    EXPECT_FALSE(scanTimer_->IsActive());
    EXPECT_TRUE(page.logToFileBox()->isEnabled());
    EXPECT_TRUE(page.logPeriodBox()->isEnabled());
    // 3 + 10 + 50 ticks, one sample for each.
    EXPECT_EQ(page.chart()->SampleCount(), 63) << "stopping keeps everything on screen";
}

// Every tick's values reach the cells and the chart's history; the screen gets them on the
// first tick of a run, then the chart's every second tick and the list's every sixth, and both
// at Stop.
TEST_F(ScanPageTest, TicksReachTheScreenTheChartsEverySecondTheListsEverySixth) {
    ScanPage& page = Page();
    page.show();
    page.selectEnabledBox()->click();
    // The paints caused by showing the page and ticking the rows are handled before the filters
    // are installed, so they are not counted.
    QCoreApplication::processEvents();
    // Counts the paint events of the widget it watches. Returning false passes each event on, so
    // the widget still paints as usual.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } list, chart;
    // An item view paints on its viewport, so the filter sits there and not on the list itself.
    List().viewport()->installEventFilter(&list);
    page.chart()->installEventFilter(&chart);
    page.startButton()->click();
    QCoreApplication::processEvents();
    // Start brings paints of its own. Zeroing the counters after they were handled leaves the
    // ticks' paints alone.
    list.count = chart.count = 0;
    std::vector<std::pair<int, int>> paints;
    for (int tick = 0; tick < 8; ++tick) {
        Tick();
        // Qt merges the updates that wait for the event loop, so events are handled after each
        // tick. Without this, several ticks would show as one paint.
        QCoreApplication::processEvents();
        paints.emplace_back(list.count, chart.count);
        EXPECT_EQ(Cell(0, COL_SNR), std::to_string(page.chart()->history().Values(tick)[0]));
    }
    // The pairs are running totals of list and chart paints. The chart paints on ticks 1, 3, 5 and
    // 7, the list on ticks 1 and 7, which makes {2, 4} after the seventh.
    const std::vector<std::pair<int, int>> expected{{1, 1}, {1, 1}, {1, 2}, {1, 2},
                                                    {1, 3}, {1, 3}, {2, 4}, {2, 4}};
    EXPECT_EQ(paints, expected);
    EXPECT_EQ(page.chart()->SampleCount(), 8);
    // No events are handled between this ninth tick and Stop, so their updates merge into one
    // paint for each widget: the list goes from 2 to 3 and the chart from 4 to 5.
    Tick();
    page.startButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(list.count, 3) << "Stop shows the last tick";
    EXPECT_EQ(chart.count, 5);
    List().viewport()->removeEventFilter(&list);
    page.chart()->removeEventFilter(&chart);
}

TEST_F(ScanPageTest, PortExactlyAtItsReferenceIsRed) {
    ScanPage& page = Page();
    page.selectEnabledBox()->click();
    page.startButton()->click();
    // SNR = reference + raw - threshold: equal raw and threshold give the reference itself.
    SetScan(0, 1000, 1000);
    // One count less of raw value gives reference - 1, the highest SNR that still counts as below
    // the threshold.
    SetScan(1, 999, 1000);
    StillTick();
    EXPECT_EQ(Cell(0, COL_SNR), std::to_string(chip_.reference[0]));
    EXPECT_EQ(List().GetCellTextColor(0, COL_SNR), kRedText);
    EXPECT_EQ(List().GetCellTextColor(0, COL_MAX), kRedText);
    EXPECT_EQ(Cell(1, COL_SNR), std::to_string(chip_.reference[1] - 1));
    EXPECT_EQ(List().GetCellTextColor(1, COL_SNR), kBlackText);
    EXPECT_EQ(List().GetCellTextColor(1, COL_MAX), kBlackText);
    // Below the threshold the maximum still follows the SNR. What it lacks is the red.
    EXPECT_EQ(Cell(1, COL_MAX), Cell(1, COL_SNR));
}

TEST_F(ScanPageTest, NegativeSnrNeverUpdatesMaxOrMin) {
    ScanPage& page = Page();
    page.selectEnabledBox()->click();
    page.startButton()->click();
    const int reference = chip_.reference[0];
    // Put into SNR = reference + raw - threshold, this gives reference + (1000 - reference - 5) -
    // 1000 = -5, whatever reference the chip has.
    SetScan(0, 1000 - reference - 5, 1000);  // SNR -5
    StillTick(3);
    EXPECT_EQ(Cell(0, COL_SNR), "-5");
    // An empty cell means that nothing has been recorded yet, which differs from a recorded 0.
    EXPECT_EQ(Cell(0, COL_MAX), "");
    EXPECT_EQ(Cell(0, COL_MIN), "");
    SetScan(0, 1000 - reference, 1000);  // SNR 0: a minimum, not a maximum
    StillTick();
    EXPECT_EQ(Cell(0, COL_MAX), "");
    EXPECT_EQ(Cell(0, COL_MIN), "0");
    SetScan(0, 1000 - reference + 7, 1000);
    StillTick();
    EXPECT_EQ(Cell(0, COL_MAX), "7");
    // 7 raises the maximum from its starting 0, and the minimum stays at the 0 of the tick before.
    EXPECT_EQ(Cell(0, COL_MIN), "0");
}

TEST_F(ScanPageTest, StopAndStartAgainStartsAfresh) {
    ScanPage& page = Page();
    page.selectEnabledBox()->click();
    page.logToFileBox()->click();
    EXPECT_EQ(page.fileNameField()->text(), kFileName);
    page.startButton()->click();
    EXPECT_TRUE(logTimer_->IsActive());
    EXPECT_EQ(logTimer_->PeriodMs(), 20);
    EXPECT_FALSE(page.logToFileBox()->isEnabled()) << "the file cannot be closed mid-run";
    // The touch makes sure that port 3 has a maximum, so the empty cells after the second Start
    // show a reset.
    pvsim_touch(kChipA, 3, 400);
    Tick(10);
    logTimer_->Fire();
    ASSERT_NE(Cell(3, COL_MAX), "");
    page.startButton()->click();
    EXPECT_FALSE(logTimer_->IsActive());

    // Meanwhile port 4 is no longer scanned and port 3 got another Delta.
    const uint8_t mask = 0xEF;
    ASSERT_EQ(pvsim_chip_write(kChipA, 0x9D, &mask, 1), 1);
    SetWord(0x54 + 2 * 3, 123);
    page.startButton()->click();
    // No tick has run since Start, so Start itself must have emptied the chart.
    EXPECT_EQ(page.chart()->SampleCount(), 0);
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(Cell(i, COL_MAX), "") << i;
        EXPECT_EQ(Cell(i, COL_MIN), "") << i;
        EXPECT_EQ(List().GetCellTextColor(i, COL_MAX), kBlackText) << i;
    }
    EXPECT_EQ(Cell(4, COL_COUNT), "disable");
    EXPECT_EQ(Cell(3, COL_DELTA), "123");
    // The reference that the SNR is computed from must be read again as well, or the Delta cell
    // and the red threshold would disagree.
    EXPECT_EQ(chip_.reference[3], 123);

    // The same file holds both runs, each with its header: the ticked ports, whose values the
    // lines carry (port 4's row stays ticked, though the chip no longer scans it).
    std::vector<int> ticked;
    for (int i = 0; i < 19; ++i) {
        ticked.push_back(i);
    }
    const std::string text = File(kFileName);
    const std::string header = CsvHeaderLine(ticked);
    ASSERT_EQ(text.rfind(header, 0), 0u);
    // The text starts and ends with the same header. Being longer than two headers, it must also
    // hold the first run's data line between them.
    ASSERT_GT(text.size(), 2 * header.size());
    EXPECT_EQ(text.substr(text.size() - header.size()), header);
}

TEST_F(ScanPageTest, LogLinesCarryTheLastTickOfTheTickedPorts) {
    ScanPage& page = Page();
    page.selectEnabledBox()->click();
    page.logPeriodBox()->setCurrentIndex(2);
    page.logToFileBox()->click();
    page.startButton()->click();
    EXPECT_EQ(logTimer_->PeriodMs(), 500);
    pvsim_touch(kChipA, 1, 300);
    Tick(10);
    List().SetRowCheck(0, false);  // takes effect at the next line

    // Even a register read has to send commands to the adapter, so an unchanged FT_Write count
    // shows that the log line caused no traffic to the chip.
    const long writes = pvsim_calls("FT_Write");
    logTimer_->Fire();
    EXPECT_EQ(pvsim_calls("FT_Write"), writes) << "a log line reads nothing from the chip";

    uint8_t status[3] = {};
    ASSERT_EQ(pvsim_chip_read(kChipA, 0xA1, status, 3), 1);
    // The three status bytes come lowest ports first and are joined into one number, so bit i is
    // port i: port 1 is bit 1 of the first byte, port 8 is bit 0 of the second.
    const int buttons = status[0] | status[1] << 8 | status[2] << 16;
    std::vector<CsvPortValues> ports;
    std::vector<int> enabled;
    std::vector<int> ticked;
    for (int i = 0; i < 19; ++i) {
        enabled.push_back(i);
        if (i > 0) {
            ticked.push_back(i);
            // The last logged value is the threshold minus the reference. As SNR = reference + raw
            // - threshold, the SNR in a line equals its raw count minus this baseline.
            ports.push_back({(buttons >> i) & 1, std::stoi(Cell(i, COL_SNR)), Word(kChipA, 2 * i),
                             Word(kChipA, 0x2A + 2 * i) - chip_.reference[i]});
        }
    }
    // Guards the comparison below: with no touch detected, the line could match without a single
    // On in it.
    EXPECT_EQ(ports[0].buttonOn, 1) << "port 1 is touched";
    // Unticking port 0 brought a fresh header, so each value stays under its port's title.
    EXPECT_EQ(File(kFileName),
              CsvHeaderLine(enabled) + CsvHeaderLine(ticked) + CsvDataLine(ExampleTime(), ports));
}

TEST_F(ScanPageTest, ReopeningTheLogWithinTheSameSecondAppends) {
    // The page's clock is ExampleTime, which the test does not move, so closing and reopening the
    // log gives the same file name.
    ScanPage& page = Page();
    page.logToFileBox()->click();
    page.startButton()->click();
    // The first click started a run, which wrote a header, and this one stops it. While a run goes
    // on, the log box is disabled and could not close the file.
    page.startButton()->click();
    page.logToFileBox()->click();
    EXPECT_FALSE(page.logToFileBox()->isChecked());
    EXPECT_EQ(page.fileNameField()->text(), kFileName) << "the name stays after closing";
    page.logToFileBox()->click();
    page.startButton()->click();
    // The header lists the ticked ports: none.
    EXPECT_EQ(File(kFileName), CsvHeaderLine({}) + CsvHeaderLine({}));
}

TEST_F(ScanPageTest, LogFileThatCannotBeCreated) {
    // A folder that already has the log's name makes the creation fail without depending on file
    // permissions.
    fs::create_directory(dir_ / kFileName);
    ScanPage& page = Page();
    page.logToFileBox()->click();
    EXPECT_EQ(messages_, std::vector<std::string>{std::string("Failed to create ") + kFileName});
    // The box keeps its text; the log says why.
    EXPECT_EQ(log_.lines, std::vector<std::string>{std::string("*** Failed to create ") +
                                                   kFileName + ": is a folder"});
    EXPECT_FALSE(page.logToFileBox()->isChecked());
    EXPECT_EQ(page.fileNameField()->text(), kFileName);
    page.startButton()->click();
    // The run starts all the same, without a log: a file that could not be created does not keep
    // the user from scanning.
    EXPECT_FALSE(logTimer_->IsActive());
}

TEST_F(ScanPageTest, FailedLogWriteIsOneErrorLinePerRunAndLoggingGoesOn) {
    ScanPage& page = Page();
    page.logToFileBox()->click();
    ASSERT_TRUE(page.logToFileBox()->isChecked());
    // Set up after the box was ticked, so the file opens normally and the failures begin with the
    // header that Start writes.
    const FullDisk full;
    page.startButton()->click();
    Tick();
    // With the header that makes six failed writes in one run, and still one line in the log.
    for (int i = 0; i < 5; ++i) {
        logTimer_->Fire();
    }
    const std::string line = std::string("*** Failed to write ") + kFileName + ": File too large";
    EXPECT_EQ(log_.lines, std::vector<std::string>{line});
    EXPECT_TRUE(logTimer_->IsActive());
    page.startButton()->click();
    // Two clicks, Stop and Start: the new run's header fails again and brings the second report,
    // and the data line after it stays silent.
    page.startButton()->click();
    logTimer_->Fire();
    EXPECT_EQ(log_.lines, (std::vector<std::string>{line, line})) << "once more for the new run";
}

TEST_F(ScanPageTest, TypedLogPeriod) {
    const struct {
        const char* text;
        int periodMs;  // -1: refused
    } cases[] = {
        {"250 ms", 250}, {"2 sec", 2000}, {"1 min", 60000}, {"30 sec", 30000}, {"20", 20},
        {"abc", -1},     {"10 ms", -1},   {"2 min", -1},    {"", -1},
    };
    ScanPage& page = Page();
    // The typed period is checked when the run is to log, so logging is on for all the cases.
    page.logToFileBox()->click();
    for (const auto& c : cases) {
        // Emptied for each case, so that the count of one message below belongs to this text
        // alone.
        messages_.clear();
        page.logPeriodBox()->setEditText(c.text);
        page.startButton()->click();
        if (c.periodMs > 0) {
            EXPECT_TRUE(page.startButton()->isChecked()) << c.text;
            EXPECT_EQ(logTimer_->PeriodMs(), c.periodMs) << c.text;
            EXPECT_TRUE(messages_.empty()) << c.text;
            // Stops the accepted run. The button toggles, so without this the next case's click
            // would stop a run instead of starting one.
            page.startButton()->click();
        } else {
            // A refused period must leave the page as if Start had not been pressed: button up, no
            // timer running and the log box usable.
            EXPECT_FALSE(page.startButton()->isChecked()) << c.text;
            EXPECT_FALSE(scanTimer_->IsActive()) << c.text;
            EXPECT_TRUE(page.logToFileBox()->isEnabled()) << c.text;
            ASSERT_EQ(messages_.size(), 1u) << c.text;
            EXPECT_NE(messages_[0].find(std::string("\"") + c.text + "\""), std::string::npos);
            EXPECT_NE(messages_[0].find("20 ms to 1 min"), std::string::npos);
        }
    }
    // Without logging the period is not needed.
    page.logToFileBox()->click();
    page.logPeriodBox()->setEditText("abc");
    page.startButton()->click();
    EXPECT_TRUE(scanTimer_->IsActive());
    // The header comes from the accepted runs above. This last run, with logging off, writes
    // nothing.
    EXPECT_EQ(File(kFileName).find("SNR") != std::string::npos, true);
}

TEST_F(ScanPageTest, SettingsReadAtStartUpWrittenAtDestruction) {
    store_ = {{"MaxSnrScale", 3}, {"LogPeriod-0x2c", 4}, {"LogPeriod-0x2e", 1}};
    ScanPage& page = Page();
    EXPECT_EQ(page.maxScaleBox()->currentIndex(), 3);
    EXPECT_EQ(page.chart()->min(), -1000);
    EXPECT_EQ(page.chart()->max(), 3000);
    EXPECT_EQ(page.logPeriodBox()->currentText(), "30 sec");
    page.maxScaleBox()->setCurrentIndex(5);
    page.logPeriodBox()->setCurrentIndex(2);
    // The page stores its settings as it is destroyed, so the map is looked at after this.
    page_.reset();
    EXPECT_EQ(store_["MaxSnrScale"], 5);
    EXPECT_EQ(store_["LogPeriod-0x2c"], 2);
    EXPECT_EQ(store_["LogPeriod-0x2e"], 1) << "the other chip's period";

    // Indices that name no entry select the first.
    for (int stored : {8, -1, 1000}) {
        // The scale box has 8 entries and the period box 6, so 8 and 6 are the first indices past
        // their ends. The other two values go to both boxes as they are.
        store_ = {{"MaxSnrScale", stored}, {"LogPeriod-0x2c", stored == 8 ? 6 : stored}};
        ScanPage& again = Page();
        EXPECT_EQ(again.maxScaleBox()->currentIndex(), 0) << stored;
        EXPECT_EQ(again.logPeriodBox()->currentIndex(), 0) << stored;
        EXPECT_EQ(again.chart()->max(), 300);
        // Page() would hand back the same page otherwise, and the next round's stored values would
        // not be read. The values this page writes on its way out are replaced by the next
        // assignment.
        page_.reset();
    }
}

TEST_F(ScanPageTest, TwoChipsKeepTheirLogPeriodsAndShareTheScale) {
    ChipDevice other;
    ASSERT_EQ(other.Open(FAMILY_PV914X, kChipB), 1) << GetErrorText();
    // Pages made with MakePage() directly do not set scanTimer_ or logTimer_, so Tick() would not
    // drive them.
    std::unique_ptr<ScanPage> first = MakePage(chip_);
    std::unique_ptr<ScanPage> second = MakePage(other);
    first->logPeriodBox()->setCurrentIndex(2);
    first->maxScaleBox()->setCurrentIndex(1);
    second->logPeriodBox()->setCurrentIndex(5);
    second->maxScaleBox()->setCurrentIndex(4);
    // The order matters: both pages write the one "MaxSnrScale" key as they go, first 1 and then
    // 4.
    first.reset();
    second.reset();  // destroyed last: its scale stays
    EXPECT_EQ(store_, (std::map<std::string, int>{
                          {"LogPeriod-0x2c", 2}, {"LogPeriod-0x2e", 5}, {"MaxSnrScale", 4}}));
    std::unique_ptr<ScanPage> reopened = MakePage(chip_);
    EXPECT_EQ(reopened->logPeriodBox()->currentIndex(), 2);
    EXPECT_EQ(reopened->maxScaleBox()->currentIndex(), 4);
    reopened.reset();
    // Closed after the page that was using this chip is gone.
    other.Close();
}

TEST_F(ScanPageTest, ChipThatStopsAnsweringIsOneErrorLineThenReadingAgain) {
    ScanPage& page = Page();
    page.selectEnabledBox()->click();
    page.startButton()->click();
    Tick(2);
    EXPECT_TRUE(log_.lines.empty());
    // A copy of sample 1, the last good tick, to compare with what the list shows after the
    // outage.
    const std::vector<int32_t> last(page.chart()->history().Values(1),
                                    page.chart()->history().Values(1) + 21);

    // Listed in the order of the columns, because the check below finds a text by its column
    // number minus COL_COUNT.
    const std::string shown[] = {Cell(0, COL_COUNT), Cell(0, COL_SNR), Cell(0, COL_MAX),
                                 Cell(0, COL_MIN)};
    pvsim_chip_fault(kChipA, "nack_address", 1);
    Tick(100);
    ASSERT_EQ(log_.lines.size(), 1u) << "one line for the whole run of failures";
    const std::string& line = log_.lines[0];
    EXPECT_EQ(line.rfind("*** No ACK!\n", 0), 0u) << line;
    // 42 bytes are the raw counts of all 21 ports, two bytes each.
    EXPECT_NE(line.find("Failed to ReadRegs(0x0000) for 42 byte(s) length\n"), std::string::npos);
    EXPECT_NE(line.find("Failed to ReadRegs(0x00A1) for 3 byte(s) length\n"), std::string::npos)
        << "the status read of the same tick";
    EXPECT_EQ(line.find("0x002A"), std::string::npos) << "nothing of later ticks";
    EXPECT_STREQ(GetErrorText(), "") << "nothing piles up in the error text";
    // The chart has a gap as long as the outage, not the last values again: each failed tick
    // is a sample with no value.
    ASSERT_EQ(page.chart()->SampleCount(), 102);
    const ChartHistory& history = page.chart()->history();
    // Samples 0 and 1 came from the two good ticks, so the hundred failed ones are 2 to 101.
    for (int k = 2; k < 102; ++k) {
        for (int i = 0; i < history.Length(k); ++i) {
            ASSERT_EQ(history.Values(k)[i], CHART_NO_VALUE) << k << " " << i;
        }
    }
    // The list shows the values it has greyed, and nothing of them changes.
    ConfigListCtrl& list = List();
    for (int column : {COL_COUNT, COL_SNR, COL_MAX, COL_MIN}) {
        EXPECT_EQ(list.GetCellTextColor(0, column), kStaleText) << column;
        EXPECT_EQ(Cell(0, column), shown[column - COL_COUNT]) << column;
    }
    EXPECT_EQ(Cell(0, COL_SNR), std::to_string(last[0]));
    // The comparison stops before the number of failed reads, which follows this text. The time is
    // the one the outage began.
    EXPECT_EQ(page.loopHealthLine()->text().toStdString().rfind(
                  "Scan reads failing since " + FormatLocalTime(ExampleTime(), "%H:%M:%S") +
                      ", failed reads ",
                  0),
              0u)
        << page.loopHealthLine()->text().toStdString();

    pvsim_chip_fault(kChipA, "nack_address", 0);
    Tick();
    ASSERT_EQ(log_.lines.size(), 2u);
    EXPECT_EQ(log_.lines[1], "Scan reading again");
    // Sample 102 is the first one after the outage, and history, a reference, already includes it.
    EXPECT_NE(history.Values(102)[0], CHART_NO_VALUE) << "read again";
    for (int column : {COL_COUNT, COL_MAX, COL_MIN}) {
        EXPECT_EQ(list.GetCellTextColor(0, column), kBlackText) << column;
    }
    EXPECT_EQ(page.loopHealthLine()->text().left(10), "Scan rate ");
    Tick(5);
    // The recovery is told once, and further good ticks add no line.
    EXPECT_EQ(log_.lines.size(), 2u);
    pvsim_chip_fault(kChipA, "nack_address", 1);
    Tick(5);
    ASSERT_EQ(log_.lines.size(), 3u) << "a new run of failures";
    EXPECT_EQ(log_.lines[2].rfind("*** No ACK!\n", 0), 0u);
}

TEST_F(ScanPageTest, UnpluggedAdapterKeepsTheErrorTextBounded) {
    ScanPage& page = Page();
    page.selectEnabledBox()->click();
    page.startButton()->click();
    Tick();
    pvsim_set_fault("unplug_after", 1);
    Tick(200);
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0].rfind("*** ", 0), 0u);
    EXPECT_NE(log_.lines[0].find("Failed to ReadRegs(0x0000) for 42 byte(s) length\n"),
              std::string::npos)
        << log_.lines[0];
    // The text of the one failed read above takes 49 characters, so two hundred ticks piling up
    // would come to 9800 or more. The bound leaves room for the messages of a single tick.
    EXPECT_LT(log_.lines[0].size(), 600u);
    EXPECT_STREQ(GetErrorText(), "");
    // One good tick and 200 failed ones: a failed tick still adds its sample.
    EXPECT_EQ(page.chart()->SampleCount(), 201);
}

TEST_F(ScanPageTest, HistoryIsTrimmedAtTwentyThousand) {
    ScanPage& page = Page();
    page.startButton()->click();
    page.chart()->SetAutoScroll(false);
    const int32_t sample[21] = {};
    // Filling the chart directly saves thousands of ticks. Two short of the limit, the first tick
    // leaves one place and the second reaches the limit.
    for (int k = 0; k < kChartTrimAt - 2; ++k) {
        page.chart()->AddSample(sample, 21);
    }
    Tick();
    EXPECT_EQ(page.chart()->SampleCount(), kChartTrimAt - 1);
    Tick();
    // The sample that reaches kChartTrimAt causes the cut within the same tick, so the full count
    // is not seen from outside.
    EXPECT_EQ(page.chart()->SampleCount(), kChartTrimAt - kChartTrimBy);
}

TEST_F(ScanPageTest, RebaselineRestartsTheChipsScanOnly) {
    ScanPage& page = Page();
    page.selectEnabledBox()->click();
    page.startButton()->click();
    Tick();
    const std::string snr = Cell(0, COL_SNR);
    const uint8_t stopped = 0x00;
    // Scanning is stopped behind the page's back first. With bit 0 still set, the check below
    // would pass even if the button did nothing.
    ASSERT_EQ(pvsim_chip_write(kChipA, 0xA0, &stopped, 1), 1);
    page.rebaselineButton()->click();
    uint8_t control = 0xFF;
    ASSERT_EQ(pvsim_chip_read(kChipA, 0xA0, &control, 1), 1);
    EXPECT_EQ(control & 0x01, 1) << "scanning again";
    EXPECT_EQ(Cell(0, COL_SNR), snr) << "nothing on the page is reset";
    EXPECT_EQ(page.chart()->SampleCount(), 1);
}

TEST_F(ScanPageTest, ScaleAndAutoScrollChangeAtAnyTime) {
    ScanPage& page = Page();
    page.startButton()->click();
    Tick(3);
    // Taken after the ticks, so the difference shows the redraws that the scale change causes.
    const int redraws = page.chart()->fullRedraws();
    page.maxScaleBox()->setCurrentIndex(2);
    EXPECT_EQ(page.chart()->min(), -500);
    EXPECT_EQ(page.chart()->max(), 1500);
    EXPECT_EQ(page.chart()->fullRedraws(), redraws + 1) << "redrawn at once";
    page.maxScaleBox()->setCurrentIndex(2);
    EXPECT_EQ(page.chart()->fullRedraws(), redraws + 1) << "the same entry again does nothing";
    page.autoScrollBox()->click();
    EXPECT_FALSE(page.chart()->autoScroll());
    page.autoScrollBox()->click();
    EXPECT_TRUE(page.chart()->autoScroll());
}

// The ways a box's state can change; each does the box's work once.
enum class Way { Pointer, Keyboard, Accessibility, SetChecked };

// Puts the page and bench of ScanPageTest under a parameter, so that one test body runs for each
// way of changing a box.
class ScanPageBoxes : public ScanPageTest, public ::testing::WithParamInterface<Way> {
protected:
    // A failed ASSERT in here returns from Toggle() and not from the test. The caller goes on,
    // with the failure recorded.
    static void Toggle(QAbstractButton* box) {
        const bool was = box->isChecked();
        switch (GetParam()) {
            case Way::Pointer:
                box->click();
                break;
            case Way::Keyboard:
                // The key is sent straight to the box, so the box does not need the focus first.
                QTest::keyClick(box, Qt::Key_Space);
                break;
            case Way::Accessibility: {
                // What a screen reader or UI automation does through the AT-SPI bridge.
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
                ASSERT_NE(face, nullptr);
                QAccessibleActionInterface* actions = face->actionInterface();
                ASSERT_NE(actions, nullptr);
                const QString toggle = QAccessibleActionInterface::toggleAction();
                // doAction() returns nothing, so the action's presence is checked before it is
                // used.
                ASSERT_TRUE(actions->actionNames().contains(toggle)) << box->text().toStdString();
                actions->doAction(toggle);
                // The state told to assistive tools must have changed too, not just the widget's
                // own.
                EXPECT_EQ(face->state().checked, !was);
                break;
            }
            case Way::SetChecked:
                // setChecked() emits toggled() but not clicked(), while click() emits both. Work
                // tied to clicked() alone would be missed here, and work tied to both would be
                // done twice in the pointer case.
                box->setChecked(!was);
                break;
        }
        ASSERT_EQ(box->isChecked(), !was) << box->text().toStdString();
    }
};

TEST_P(ScanPageBoxes, EachBoxDoesItsWorkOnceHoweverItChanges) {
    ScanPage& page = Page();
    Toggle(page.selectEnabledBox());
    std::vector<int> enabled;
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(List().GetRowCheck(i), i < 19) << i;
        if (i < 19) {
            enabled.push_back(i);
        }
    }
    Toggle(page.logToFileBox());
    EXPECT_EQ(page.fileNameField()->text(), kFileName);
    EXPECT_TRUE(fs::exists(dir_ / kFileName));
    Toggle(page.startButton());
    EXPECT_TRUE(scanTimer_->IsActive());
    EXPECT_TRUE(logTimer_->IsActive());
    EXPECT_FALSE(page.logToFileBox()->isEnabled());
    // Start handled twice would leave a second marker here, and a second header in the file below.
    EXPECT_EQ(log_.markers, std::vector<std::string>{"Marker at sample 0: Start"});
    EXPECT_EQ(File(kFileName), CsvHeaderLine(enabled)) << "one header for one Start";
    Tick();
    logTimer_->Fire();
    EXPECT_EQ(
        File(kFileName),
        CsvHeaderLine(enabled) + CsvDataLine(ExampleTime(), [this] {
            std::vector<CsvPortValues> ports;
            for (int i = 0; i < 19; ++i) {
                // The button status is 0 since this test touches no port, and the raw count comes
                // from the list's cell.
                ports.push_back({0, std::stoi(Cell(i, COL_SNR)), std::stoi(Cell(i, COL_COUNT)),
                                 Word(kChipA, 0x2A + 2 * i) - chip_.reference[i]});
            }
            return ports;
        }()));

    Toggle(page.startButton());
    EXPECT_FALSE(scanTimer_->IsActive());
    EXPECT_FALSE(logTimer_->IsActive());
    EXPECT_TRUE(page.logToFileBox()->isEnabled());
    Toggle(page.logToFileBox());
    // Closed: the name is free for another log.
    ScanCsvLog other;
    // While the page held the file, this would open a numbered name instead, so the unchanged path
    // shows that the page let go of it. The name is relative because the fixture made dir_ the
    // working folder.
    ASSERT_TRUE(other.OpenUnshared(kFileName));
    EXPECT_EQ(other.path(), kFileName);
    Toggle(page.selectEnabledBox());
    for (int i = 0; i < 21; ++i) {
        EXPECT_FALSE(List().GetRowCheck(i)) << i;
    }
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(log_.lines.empty());
}

std::string WayName(const ::testing::TestParamInfo<Way>& info) {
    // Indexed by the value of Way, so the names must stand in the order of its enumerators. They
    // become part of the test names, which allow letters, digits and underscores.
    static const char* const kNames[] = {"Pointer", "Keyboard", "Accessibility", "SetChecked"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, ScanPageBoxes,
                         ::testing::Values(Way::Pointer, Way::Keyboard, Way::Accessibility,
                                           Way::SetChecked),
                         WayName);

TEST_F(ScanPageTest, TwoTickedPortsStandUnderTheirOwnTitles) {
    ScanPage& page = Page();
    List().SetRowCheck(2, true);
    List().SetRowCheck(5, true);
    page.logToFileBox()->click();
    page.startButton()->click();
    pvsim_touch(kChipA, 5, 300);
    Tick(5);
    // Builds the expected line from the chip's registers and the list's cells. It can run after
    // the log timer fired, because the chip's time moves in Tick() alone.
    const auto values = [this](std::initializer_list<int> ports) {
        uint8_t status[3] = {};
        EXPECT_EQ(pvsim_chip_read(kChipA, 0xA1, status, 3), 1);
        const int buttons = status[0] | status[1] << 8 | status[2] << 16;
        std::vector<CsvPortValues> line;
        for (int i : ports) {
            line.push_back({(buttons >> i) & 1, std::stoi(Cell(i, COL_SNR)), Word(kChipA, 2 * i),
                            Word(kChipA, 0x2A + 2 * i) - chip_.reference[i]});
        }
        return CsvDataLine(ExampleTime(), line);
    };
    logTimer_->Fire();
    const std::string first = values({2, 5});
    logTimer_->Fire();
    // Both firings fall after the same tick, so the same line is written twice under one header.
    std::string expected = CsvHeaderLine({2, 5}) + first + first;
    EXPECT_EQ(File(kFileName), expected);
    // Port 7 ticked mid-run: a fresh header before the next line, and only then.
    List().SetRowCheck(7, true);
    // Gives port 7 its first values. Its SNR cell is empty until a tick has run with the row
    // ticked.
    Tick();
    logTimer_->Fire();
    logTimer_->Fire();
    const std::string second = values({2, 5, 7});
    // The second line after the change follows without a header, since the ticked ports are the
    // same as for the line before.
    expected += CsvHeaderLine({2, 5, 7}) + second + second;
    EXPECT_EQ(File(kFileName), expected);

    // Split at the commas, every value stands under its port's title.
    const std::string text = File(kFileName);
    const auto fields = [](const std::string& line) {
        // Starts with one empty field, so n commas give n + 1 fields and empty ones are kept.
        std::vector<std::string> out(1);
        // The last two characters are the line end, which belongs to no field.
        for (char c : line.substr(0, line.size() - 2)) {
            if (c == ',') {
                out.emplace_back();
            } else {
                out.back().push_back(c);
            }
        }
        return out;
    };
    const std::vector<std::string> header = fields(CsvHeaderLine({2, 5, 7}));
    const std::vector<std::string> data = fields(second);
    ASSERT_EQ(header.size(), data.size());
    // Time, the blank column and the "Btn Status" title take fields 0 to 2, so the ticked ports
    // start at 3: port 2 there and port 5 at 4.
    EXPECT_EQ(header[4], "   port 5");
    EXPECT_EQ(data[4], "    On") << "port 5 is touched";
    EXPECT_EQ(header[3], "   port 2");
    EXPECT_EQ(data[3], "     Off");
}

TEST_F(ScanPageTest, NoLogLineWhileTheChipDoesNotAnswer) {
    ScanPage& page = Page();
    page.selectEnabledBox()->click();
    page.logToFileBox()->click();
    page.startButton()->click();
    logTimer_->Fire();
    const std::string header = File(kFileName);
    // The first line end is also the end of the file, so the header stands alone although the log
    // timer has fired.
    EXPECT_EQ(header.find("\r\n"), header.size() - 2) << "no line before the run's first tick";
    Tick();
    logTimer_->Fire();
    const std::string good = File(kFileName);
    ASSERT_GT(good.size(), header.size());

    pvsim_chip_fault(kChipA, "nack_address", 1);
    for (int i = 0; i < 50; ++i) {
        // The log timer fires after each failed tick, so there are fifty chances to write the old
        // values again.
        Tick();
        logTimer_->Fire();
    }
    EXPECT_EQ(File(kFileName), good) << "the last good values are not logged as fresh";
    pvsim_chip_fault(kChipA, "nack_address", 0);
    Tick();
    logTimer_->Fire();
    const std::string after = File(kFileName);
    ASSERT_GT(after.size(), good.size());
    // SNR, raw count and baseline are padded to five characters and no port is touched, so two
    // data lines of the same ports have the same length. A header written again would make the new
    // part longer.
    EXPECT_EQ(after.substr(good.size()).size(), good.size() - header.size())
        << "a line like the others, no header";
    EXPECT_EQ(log_.lines.size(), 2u) << "the error line and \"Scan reading again\"";
}

TEST_F(ScanPageTest, TwoWindowsLoggingInTheSameSecondLogToTwoFiles) {
    ChipDevice chipB;
    ASSERT_EQ(chipB.Open(FAMILY_PV914X, kChipB), 1) << GetErrorText();
    ScanPage& pageA = Page();
    std::unique_ptr<ScanPage> pageB = MakePage(chipB);
    pageA.logToFileBox()->click();
    pageB->logToFileBox()->click();
    EXPECT_EQ(pageA.fileNameField()->text(), kFileName);
    EXPECT_EQ(pageB->fileNameField()->text(), "0307_142501_2.csv");
    // A different port is ticked in each window, so the two headers tell which page wrote which
    // file.
    List().SetRowCheck(1, true);
    pageB->list()->SetRowCheck(3, true);
    pageA.startButton()->click();
    pageB->startButton()->click();
    EXPECT_EQ(File(kFileName), CsvHeaderLine({1}));
    EXPECT_EQ(File("0307_142501_2.csv"), CsvHeaderLine({3}));
    // Page B is not held by the fixture, so it is destroyed here, before the chip it uses is
    // closed.
    pageB.reset();
    chipB.Close();
}

}  // namespace
