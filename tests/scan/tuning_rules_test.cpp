// The tuning aids' rules without a display: chart markers, the readout under the pointer, the
// history CSV, the loop's health and the noise and SNR measurement with its table.

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "scan/chart_history.h"
#include "scan/chart_history_csv.h"
#include "scan/chart_markers.h"
#include "scan/chart_readout.h"
#include "scan/loop_health.h"
#include "scan/scan_phases.h"
#include "scan/snr_measurement.h"
#include "scan/snr_table.h"
#include "tests/scan/example_time.h"

namespace {

// --- markers ---------------------------------------------------------------------------------

TEST(ChartMarkersTest, TrimmingDropsTheTrimmedSamplesMarkersAndMovesTheRest) {
    ChartMarkers markers;
    markers.Add(0, MARKER_START);
    markers.Add(5, MARKER_REBASELINE);
    markers.Add(9, MARKER_REGISTER_WRITE);
    markers.Add(9, MARKER_REBASELINE);  // two events between the same two samples
    // RemoveFirst takes a number of samples, not of markers: samples 0 to 4 go, and with them the
    // marker at 0, while 5 becomes 0 and 9 becomes 4. Both markers at 9 have to survive, since
    // several may share a sample.
    markers.RemoveFirst(5);
    ASSERT_EQ(markers.all().size(), 3u);
    EXPECT_EQ(markers.all()[0].sample, 0) << "its sample, the old 5, is kept";
    EXPECT_EQ(markers.all()[0].kind, MARKER_REBASELINE);
    EXPECT_EQ(markers.all()[1].sample, 4);
    EXPECT_EQ(markers.all()[2].sample, 4);
    // InRange takes a first sample and a count and gives a half-open pair of indexes into all().
    // Samples 0 to 3 hold marker 0 only, so {0, 1}; sample 4 alone holds markers 1 and 2, so {1,
    // 3}. An empty range has equal ends, here {3, 3} past the last marker.
    EXPECT_EQ(markers.InRange(0, 4), (std::pair<std::size_t, std::size_t>{0, 1}));
    EXPECT_EQ(markers.InRange(4, 1), (std::pair<std::size_t, std::size_t>{1, 3}));
    EXPECT_EQ(markers.InRange(5, 100), (std::pair<std::size_t, std::size_t>{3, 3}));
    // Removing no samples must leave the markers and their positions alone.
    markers.RemoveFirst(0);
    EXPECT_EQ(markers.all().size(), 3u);
    markers.RemoveFirst(5);
    EXPECT_TRUE(markers.all().empty()) << "gone with their samples";
}

TEST(ChartMarkersTest, LogLines) {
    EXPECT_EQ(MarkerLogLine({0, MARKER_START}), "Marker at sample 0: Start");
    EXPECT_EQ(MarkerLogLine({1234, MARKER_REBASELINE}), "Marker at sample 1234: Re-baseline");
    // The note in brackets appears only when a second argument is passed.
    EXPECT_EQ(MarkerLogLine({77, MARKER_REGISTER_WRITE}, "INI load"),
              "Marker at sample 77: Register write (INI load)");
}

// --- readout ---------------------------------------------------------------------------------

// Five samples of three series, 20 ms apart but for a late last one; sample 2 has a gap in
// series 1, sample 3 holds only series 0.
ChartHistory ReadoutHistory() {
    ChartHistory history;
    const int32_t s0[] = {10, 20, 30};
    const int32_t s1[] = {11, 21, 31};
    const int32_t s2[] = {12, CHART_NO_VALUE, 32};
    // Shorter than the others: series 1 and 2 have no value here because the sample ends early,
    // not because it holds CHART_NO_VALUE. The readout and the CSV have to treat both kinds of
    // absence alike.
    const int32_t s3[] = {13};
    const int32_t s4[] = {-14, 24, 34};
    history.Append(s0, 3, 1000);
    history.Append(s1, 3, 1020);
    history.Append(s2, 3, 1040);
    history.Append(s3, 1, 1060);
    history.Append(s4, 3, 1100);
    return history;
}

// One call of ReadoutAt and what it should give. Bit n of the mask chooses series n, and values
// follows the chosen series in rising order. With sample at -1 the test stops after checking
// valid, so age and values are then ignored.
struct ReadoutCase {
    const char* what;
    int scrollPos;
    int width;
    int column;
    uint32_t mask;
    int sample;  // -1: no readout
    double age;
    std::vector<std::string> values;  // per entry of the mask, "-" for none
};

class ReadoutTest : public testing::TestWithParam<ReadoutCase> {};

TEST_P(ReadoutTest, ShowsTheSampleDrawnInTheColumn) {
    const ReadoutCase& c = GetParam();
    const ChartHistory history = ReadoutHistory();
    const ChartReadout readout = ReadoutAt(history, c.scrollPos, c.width, c.column, c.mask);
    // ASSERT rather than EXPECT, because the checks below make sense only if both sides agree on
    // whether there is a readout.
    ASSERT_EQ(readout.valid, c.sample >= 0) << c.what;
    if (!readout.valid) {
        return;
    }
    EXPECT_EQ(readout.sample, c.sample) << c.what;
    EXPECT_DOUBLE_EQ(readout.ageSeconds, c.age) << c.what;
    std::vector<std::string> values;
    for (const ReadoutEntry& entry : readout.entries) {
        // Compares the texts, so a missing value shows up as "-" and never as the number behind
        // CHART_NO_VALUE.
        values.push_back(ReadoutValueText(entry));
    }
    EXPECT_EQ(values, c.values) << c.what;
}

// Each column shows one sample, so the sample is scrollPos + column: 1 + 3 = 4 at the right edge.
// Age counts back from the newest sample: for sample 2, (1100 - 1040) / 1000 = 0.06 s. Column 4 of
// a plot 4 wide gives nothing although sample 4 exists. An empty mask still gives a valid readout
// without entries, and a chosen series that no sample holds gives "-".
INSTANTIATE_TEST_SUITE_P(
    Columns, ReadoutTest,
    testing::Values(ReadoutCase{"left edge", 0, 4, 0, 0b111, 0, 0.1, {"10", "20", "30"}},
                    ReadoutCase{"left edge, scrolled", 2, 3, 0, 0b111, 2, 0.06, {"12", "-", "32"}},
                    ReadoutCase{
                        "right edge, the newest", 1, 4, 3, 0b111, 4, 0, {"-14", "24", "34"}},
                    ReadoutCase{"the gap", 0, 8, 2, 0b011, 2, 0.06, {"12", "-"}},
                    ReadoutCase{"a short sample", 0, 8, 3, 0b101, 3, 0.04, {"13", "-"}},
                    ReadoutCase{"around the gap", 0, 8, 1, 0b010, 1, 0.08, {"21"}},
                    ReadoutCase{"no series chosen", 0, 8, 1, 0, 1, 0.08, {}},
                    ReadoutCase{"series past every sample", 0, 8, 0, 0b1000, 0, 0.1, {"-"}},
                    ReadoutCase{"right of the newest sample", 0, 8, 5, 0b1, -1, 0, {}},
                    ReadoutCase{"right of the plot", 0, 4, 4, 0b1, -1, 0, {}},
                    ReadoutCase{"left of the plot", 0, 4, -1, 0b1, -1, 0, {}}));

TEST(ReadoutTest, EmptyHistoryAndTexts) {
    EXPECT_FALSE(ReadoutAt(ChartHistory(), 0, 10, 0, 1).valid);
    EXPECT_EQ(ReadoutAgeText(3.4199), "3.42 s");
    EXPECT_EQ(ReadoutAgeText(0), "0.00 s");
    // A live chart's sample by its age, a log's by its time from the first sample.
    const ChartReadout readout = ReadoutAt(ReadoutHistory(), 0, 8, 1, 0b1);
    // Sample 1 was taken at 1020, which is 80 ms before the newest at 1100 and 20 ms after the
    // first at 1000; the flag picks which of the two is told.
    EXPECT_EQ(ReadoutHeadText(readout, false), "0.08 s ago");
    EXPECT_EQ(ReadoutHeadText(readout, true), "0.02 s from the start");
}

// --- history CSV -----------------------------------------------------------------------------

TEST(ChartHistoryCsvTest, OneRowPerSampleEmptyWhereNoValue) {
    const ChartHistory history = ReadoutHistory();
    // Seconds count from the first sample, so 1100 becomes 0.100. The gap in sample 2 and the
    // short sample 3 both leave empty cells, and the commas stay so that the columns still line
    // up.
    EXPECT_EQ(ChartHistoryCsv(history, {0, 1, 2}),
              "sample,seconds,port 0,port 1,port 2\r\n"
              "0,0.000,10,20,30\r\n"
              "1,0.020,11,21,31\r\n"
              "2,0.040,12,,32\r\n"
              "3,0.060,13,,\r\n"
              "4,0.100,-14,24,34\r\n");
    // The header with its line end takes 23 characters and "0,0.000" the other 7, so this checks
    // the header and the start of the first row.
    EXPECT_EQ(ChartHistoryCsv(history, {2}).substr(0, 30), "sample,seconds,port 2\r\n0,0.000");
    EXPECT_EQ(ChartHistoryCsv(ChartHistory(), {}), "sample,seconds\r\n");
}

// --- loop health -----------------------------------------------------------------------------

TEST(LoopHealthTest, SteadyTicksAre50HzWithALineEverySecond) {
    LoopHealth health;
    health.Start(0, 20);
    int lines = 0;
    for (int64_t t = 20; t <= 2000; t += 20) {
        // Tick returns true when a second has passed since Start or since the last line, which
        // tells the caller that a new line is due.
        if (health.Tick(t, true)) {
            ++lines;
            EXPECT_TRUE(t == 1000 || t == 2000) << t;
        }
    }
    EXPECT_EQ(lines, 2);
    EXPECT_DOUBLE_EQ(health.RateHz(), 50.0);
    EXPECT_EQ(health.Line(), "Scan rate 50.0 Hz, late ticks 0 (0.0 %), failed reads 0");
}

TEST(LoopHealthTest, LateTicksSkippedTicksAndFailedReads) {
    LoopHealth health;
    health.Start(0, 20);
    // due:            20  40  60  80 100 ...
    EXPECT_FALSE(health.Tick(25, true));  // 5 ms after its time: not late
    // This tick was due at 40, not at 45: a small delay does not move the schedule. The limit for
    // late lies between the 5 ms allowed above and the 6 ms here.
    EXPECT_FALSE(health.Tick(46, true));  // 6 ms: late
    EXPECT_EQ(health.lateTicks(), 1);
    EXPECT_FALSE(health.Tick(60, false));  // back on time; its reads failed
    // The loop stalls: 80 .. 180 never come; the tick due at 80 runs at 190, and the
    // schedule starts afresh from it.
    EXPECT_FALSE(health.Tick(190, true));
    // The whole stall counts as one late tick, not one for each tick that never ran. The next is
    // due at 190 + 20 = 210.
    EXPECT_EQ(health.lateTicks(), 2);
    EXPECT_FALSE(health.Tick(210, true));  // due 210: on time
    EXPECT_FALSE(health.Tick(230, false));
    EXPECT_EQ(health.lateTicks(), 2);
    EXPECT_EQ(health.failedReads(), 2);
    // Adds 38 punctual ticks, 250 to 990, to the six above; the one at 1010 makes 45 and is the
    // first at least a second after Start.
    for (int64_t t = 250; t < 1000; t += 20) {
        health.Tick(t, true);
    }
    EXPECT_TRUE(health.Tick(1010, true));
    // The last second (10 .. 1010] holds all 45 ticks and none came before it: 44
    // intervals from the first, at 25; the stall shows as a rate below 50.
    EXPECT_NEAR(health.RateHz(), 44 * 1000.0 / (1010 - 25), 1e-9);
    EXPECT_EQ(health.Line(), "Scan rate 44.7 Hz, late ticks 2 (4.4 %), failed reads 2");
    // 2 of 45 ticks; the worst began 110 ms after its time (190 against 80).
    EXPECT_EQ(health.ticks(), 45);
    EXPECT_NEAR(health.LatePercent(), 200.0 / 45, 1e-9);
    EXPECT_EQ(health.worstLateMs(), 110);
    // The mean runs over all the ticks, punctual ones as 0, and includes the 5 ms delay that was
    // too small to count as late: 121 / 45, about 2.7 ms.
    EXPECT_NEAR(health.MeanLateMs(), (5 + 6 + 110) / 45.0, 1e-9);
    // Start counts afresh.
    health.Start(2000, 20);
    EXPECT_EQ(health.lateTicks(), 0);
    EXPECT_EQ(health.ticks(), 0);
    EXPECT_EQ(health.LatePercent(), 0.0);
    EXPECT_EQ(health.worstLateMs(), 0);
    EXPECT_EQ(health.MeanLateMs(), 0.0);
    EXPECT_EQ(health.failedReads(), 0);
    EXPECT_EQ(health.RateHz(), 0.0);
}

TEST(LoopHealthTest, ASlowLoopStillShowsItsRate) {
    LoopHealth health;
    health.Start(0, 20);
    health.Tick(20, true);
    // The last second reaches back to 520 and holds only this tick, which alone gives no interval.
    // The tick at 20 supplies the other end: one interval in 1500 ms, about 0.67 Hz.
    EXPECT_TRUE(health.Tick(1520, true)) << "a second since Start";
    EXPECT_DOUBLE_EQ(health.RateHz(), 1000.0 / 1500) << "from the tick before the window";
    EXPECT_EQ(health.lateTicks(), 1);
}

// A loop that is late on most ticks shows it beside its rate, even at 50 Hz.
TEST(LoopHealthTest, LateShareStandsBesideTheRate) {
    LoopHealth health;
    health.Start(0, 20);
    // Every tick but each fourth 6 ms after its time: the rate stays 50 Hz.
    for (int k = 1; k <= 50; ++k) {
        // Due times must stay on multiples of 20. If a tick at 26 moved the next due time to 46,
        // the second tick would pass as punctual and the lateness would be hidden.
        health.Tick(20 * k + (k % 4 == 0 ? 0 : 6), true);
    }
    // Of 50 ticks the 12 with k divisible by 4 are punctual, which leaves 38. The rate comes from
    // 49 intervals between 26 and 1006: 49 / 0.98 s = 50 Hz.
    EXPECT_EQ(health.lateTicks(), 38);
    EXPECT_EQ(health.Line(), "Scan rate 50.0 Hz, late ticks 38 (76.0 %), failed reads 0");
    EXPECT_EQ(health.worstLateMs(), 6);
}

// --- the phases of two or more scanning windows ---------------------------------------------

TEST(ScanPhasesTest, ANewScheduleGoesInTheMiddleOfTheWidestGap) {
    struct JoinAt {
        int64_t now;
        int delay;
    };
    const struct {
        const char* what;
        std::vector<JoinAt> joins;  // in order, each staying joined
    } cases[] = {
        {"alone: at once", {{1234, 0}}},
        {"half a period from one other", {{1000, 0}, {1003, 7}}},   // ticks at 1010 + 20k
        {"its phase, whenever it began", {{1000, 0}, {5017, 13}}},  // 5030 = 1010 + 20 * 201
        {"exactly half a period after it: no delay", {{1000, 0}, {1010, 0}}},
        {"before the other's start", {{1000, 0}, {990, 0}}},  // 990 + 10 + 20k
        // phases 0 and 10: gaps of 10 and 10, the third in the middle of the one after 10
        {"a third window", {{0, 0}, {3, 7}, {40, 15}}},
        {"negative times", {{-25, 0}, {-3, 8}}},  // phase 15, the middle of the gap at 5
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that no window of an earlier case takes up a phase.
        ScanPhases phases;
        // Join tells windows apart by address, so the elements only need to be distinct objects;
        // their values play no part.
        const int tags[3] = {};
        for (std::size_t i = 0; i < c.joins.size(); ++i) {
            // The result is the wait in ms from now to the first tick. In the third window's case
            // the phases 0 and 10 are taken; at 40, phase 0 again, a wait of 15 leads to phase 15.
            // For negative times the phase must still fall in 0 to 19: -25 gives 15, and -3 + 8 =
            // 5 lies opposite.
            EXPECT_EQ(phases.Join(&tags[i], c.joins[i].now, 20), c.joins[i].delay)
                << c.what << ", join " << i;
        }
        EXPECT_EQ(phases.Joined(), static_cast<int>(c.joins.size())) << c.what;
    }
}

TEST(ScanPhasesTest, LeavingAndJoiningAgain) {
    ScanPhases phases;
    const int a = 0;
    const int b = 0;
    EXPECT_EQ(phases.Join(&a, 100, 20), 0);
    EXPECT_EQ(phases.Join(&b, 100, 20), 10);
    // The old entry of b must not count as a neighbour. If it did, phases 0 and 10 would both be
    // taken and b would land at 5 or 15 instead of 10.
    EXPECT_EQ(phases.Join(&b, 100, 20), 10) << "joining again replaces, not adds";
    EXPECT_EQ(phases.Joined(), 2);
    phases.Leave(&a);
    EXPECT_EQ(phases.Joined(), 1);
    EXPECT_EQ(phases.Join(&a, 113, 20), 7) << "half a period from b, which began at 110";
    phases.Leave(&a);
    phases.Leave(&b);
    phases.Leave(&b);  // twice: nothing more
    // A wait of 0 shows that b is really gone; with b still at phase 10 it would be 7 again.
    EXPECT_EQ(phases.Join(&a, 113, 20), 0);
}

// --- noise and SNR ---------------------------------------------------------------------------

// Raw counts for ports 0..4 with port 1 and port 4 set.
std::vector<int32_t> Raw(int32_t port1, int32_t port4) {
    // The index is the port number. Callers pass data() of the temporary, which lives until the
    // end of the full expression, so it is valid during the OnSample call but must not be kept
    // after it.
    return {0, port1, 0, 0, port4};
}

TEST(SnrMeasurementTest, NoiseMeansSignalAndSnrPortByPort) {
    SnrMeasurement m;
    EXPECT_EQ(m.phase(), SnrMeasurement::IDLE);
    // The ports to measure, then the lengths in ms of the untouched window and of each touch
    // window. results() follows the order of the ports given here.
    m.Begin({1, 4}, 100, 60);
    EXPECT_EQ(m.phase(), SnrMeasurement::NO_TOUCH);
    EXPECT_EQ(m.currentPort(), -1);
    // The untouched window: the samples at 0 .. 80, the one at 100 ends it.
    const int32_t port1[] = {1000, 1004, 998, 1002, 1001};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(m.OnSample(i * 20, Raw(port1[i], 500).data(), 5));
    }
    EXPECT_DOUBLE_EQ(m.Progress(), 0.8);
    // True reports a change of phase. The sample that ends a window is not part of it: 5000 would
    // otherwise have ruined the peak-to-peak of 1004 - 998 = 6 and the mean of 5005 / 5 = 1001.
    EXPECT_TRUE(m.OnSample(100, Raw(5000, 5000).data(), 5));
    EXPECT_EQ(m.phase(), SnrMeasurement::WAIT_TOUCH);
    EXPECT_EQ(m.currentPort(), 1);
    // Kept as a reference and read again after the touch, so the elements of results() have to
    // stay in place while the measurement runs.
    const SnrPortResult& one = m.results()[0];
    EXPECT_EQ(one.samples, 5);
    EXPECT_EQ(one.NoisePeakToPeak(), 6);
    EXPECT_DOUBLE_EQ(one.meanNoTouch, 1001.0);
    EXPECT_EQ(m.results()[1].NoisePeakToPeak(), 0);

    // Waiting for the finger records nothing.
    EXPECT_FALSE(m.OnSample(120, Raw(9999, 9999).data(), 5));
    m.BeginTouch();
    EXPECT_EQ(m.phase(), SnrMeasurement::TOUCH);
    // BeginTouch is given no time, so the touch window starts with the first sample after it: 200
    // + 60 = 260 ends it.
    EXPECT_FALSE(m.OnSample(200, Raw(1301, 0).data(), 5));
    EXPECT_FALSE(m.OnSample(220, Raw(1299, 0).data(), 5));
    EXPECT_FALSE(m.OnSample(240, Raw(1300, 0).data(), 5));
    EXPECT_TRUE(m.OnSample(260, Raw(1, 0).data(), 5));
    EXPECT_TRUE(one.touched);
    EXPECT_EQ(one.touchSamples, 3);
    EXPECT_DOUBLE_EQ(one.meanTouch, 1300.0);
    EXPECT_DOUBLE_EQ(one.Signal(), 299.0);
    EXPECT_DOUBLE_EQ(one.Snr(), 299.0 / 6);
    // The signal is 1300 - 1001 = 299 and the SNR 299 / 6, about 49.8, which lies between the two
    // limits tried.
    EXPECT_TRUE(one.Pass(5));
    EXPECT_FALSE(one.Pass(50));

    EXPECT_EQ(m.currentPort(), 4);
    // Skipping the last port ends the measurement. The port keeps its noise figures but stays
    // untouched, and so can't pass.
    m.SkipPort();
    EXPECT_EQ(m.phase(), SnrMeasurement::DONE);
    EXPECT_FALSE(m.results()[1].touched);
    EXPECT_FALSE(m.results()[1].Pass(5));
    EXPECT_FALSE(m.OnSample(300, Raw(1, 1).data(), 5));
}

TEST(SnrMeasurementTest, SnrWithoutNoise) {
    SnrPortResult quiet;
    quiet.samples = 10;
    quiet.minRaw = quiet.maxRaw = 1000;
    quiet.meanNoTouch = 1000;
    quiet.touched = true;
    quiet.meanTouch = 1200;
    // Zero noise would mean a division by zero. Any signal then counts as infinitely clear and
    // passes, while no signal at all gives 0 instead of the NaN of 0 / 0.
    EXPECT_TRUE(std::isinf(quiet.Snr()));
    EXPECT_TRUE(quiet.Pass(5));
    quiet.meanTouch = 1000;
    EXPECT_EQ(quiet.Snr(), 0.0);
    EXPECT_FALSE(quiet.Pass(5));
}

TEST(SnrMeasurementTest, StopEndsItAndNoPortsIsDoneAtOnce) {
    SnrMeasurement m;
    m.Begin({0}, 100, 100);
    m.OnSample(0, Raw(1, 1).data(), 5);
    m.Stop();
    EXPECT_EQ(m.phase(), SnrMeasurement::STOPPED);
    // This sample would have ended the 100 ms window; after Stop it changes nothing, and the one
    // sample recorded before stays readable.
    EXPECT_FALSE(m.OnSample(200, Raw(1, 1).data(), 5));
    EXPECT_EQ(m.results()[0].samples, 1);
    // Begin may be called again on a stopped measurement. With no ports there is nothing to wait
    // for, so no sample is needed to reach DONE.
    m.Begin({}, 100, 100);
    EXPECT_EQ(m.phase(), SnrMeasurement::DONE);
}

TEST(SnrTableTest, CellsCsvFileNameAndLogLines) {
    SnrPortResult pass;
    pass.port = 3;
    pass.samples = 250;
    pass.minRaw = 1190;
    pass.maxRaw = 1214;
    pass.meanNoTouch = 1201.44;
    pass.touched = true;
    pass.touchSamples = 150;
    pass.meanTouch = 1501.06;
    SnrPortResult fail = pass;
    fail.port = 7;
    fail.meanTouch = 1250;
    SnrPortResult skipped = pass;
    skipped.port = 9;
    // The copied meanTouch and touchSamples stay filled in, so touched alone has to decide that
    // the touch cells are left empty.
    skipped.touched = false;
    // Noise is 1214 - 1190 = 24 and the signal 299.62, so the SNR is 12.48, shown as 12.4: it is
    // cut off, whereas the means and the signal are rounded, as 1501.06 to 1501.1.
    EXPECT_EQ(SnrTableCells(pass, 5),
              (std::vector<std::string>{"3", "24", "1201.4", "1501.1", "299.6", "12.4", "PASS"}));
    EXPECT_EQ(SnrTableCells(fail, 5),
              (std::vector<std::string>{"7", "24", "1201.4", "1250.0", "48.6", "2.0", "FAIL"}));
    EXPECT_EQ(SnrTableCells(skipped, 5),
              (std::vector<std::string>{"9", "24", "1201.4", "", "", "", ""}));
    EXPECT_EQ(SnrTableCsv({pass, fail, skipped}, 5),
              "port,noise p-p,mean no touch,mean touch,signal,SNR,result,limit\r\n"
              "3,24,1201.4,1501.1,299.6,12.4,PASS,5.0\r\n"
              "7,24,1201.4,1250.0,48.6,2.0,FAIL,5.0\r\n"
              "9,24,1201.4,,,,skipped,5.0\r\n");
    EXPECT_EQ(SnrLogLine(pass, 5), "SNR port 3: noise 24, signal 299.6, SNR 12.4, PASS");
    EXPECT_EQ(SnrLogLine(skipped, 5), "SNR port 9: noise 24, skipped");

    // At the limit: 5 passes; just short of it fails and does not read as 5.0.
    SnrPortResult at = pass;
    at.meanNoTouch = 1200;
    at.meanTouch = 1320;
    SnrPortResult below = at;
    below.meanTouch = 1319.95;
    // 120 / 24 is exactly 5, and the limit itself passes. 119.95 / 24 is about 4.998, which
    // rounding would show as 5.0 beside FAIL; cutting it to 4.9 keeps the cell and the verdict in
    // agreement.
    EXPECT_EQ(SnrTableCells(at, 5)[5] + " " + SnrTableCells(at, 5)[6], "5.0 PASS");
    EXPECT_EQ(SnrTableCells(below, 5)[5] + " " + SnrTableCells(below, 5)[6], "4.9 FAIL");

    EXPECT_EQ(SnrTableFileName(ExampleTime()), "0307_142501_snr.csv");
}

}  // namespace
