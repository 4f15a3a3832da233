// Logs read back for review, without a display: the scan log and the chart history as the
// program writes them, lines that do not fit, files that are no log, the statistics over a
// stretch with the live measurement's noise and SNR, and the comparison of two logs.

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "scan/chart_history.h"
#include "scan/chart_history_csv.h"
#include "scan/log_statistics.h"
#include "scan/review_log.h"
#include "scan/scan_csv_lines.h"
#include "tests/scan/example_time.h"

namespace {

// The values a data line carries for each of the ports given.
std::string DataLine(std::time_t when, const std::vector<int>& ports,
                     const std::vector<int32_t>& snr, bool on = false) {
    std::vector<CsvPortValues> values;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        values.push_back({on ? 1 : 0, snr[i], 1000 + snr[i], 1000});
    }
    return CsvDataLine(when, values);
}

// --- reading ---------------------------------------------------------------------------------

TEST(ReviewLogTest, ScanLogReadsBackAsThePageWroteIt) {
    const std::time_t t0 = ExampleTime();
    const std::vector<int> ports = {0, 2, 5};
    std::string text = CsvHeaderLine(ports);
    // 2 lines in the first second (a part of it), 5 in each full one, 3 in the last
    int value = 0;
    for (int second = 0; second < 4; ++second) {
        const int lines = second == 0 ? 2 : second == 3 ? 3 : 5;
        for (int j = 0; j < lines; ++j, ++value) {
            text += DataLine(t0 + second, ports, {value, -value, 100 + value}, value == 4);
        }
    }
    // a second run with fewer ports, in the same file, after a run without a line of its own;
    // a last one without lines either
    text += CsvHeaderLine({0});
    text += CsvHeaderLine({2});
    text += DataLine(t0 + 9, {2}, {77});
    text += CsvHeaderLine({2});

    ReviewLog log;
    ASSERT_EQ(log.Read(text), ReviewLogStatus::Ok);
    EXPECT_EQ(log.kind(), ReviewLogKind::ScanLog);
    EXPECT_TRUE(log.skipped().empty());
    EXPECT_EQ(log.lines(), 1 + 15 + 4);
    ASSERT_EQ(log.Count(), 16);
    EXPECT_EQ(log.ports(), ports);
    EXPECT_EQ(log.Signal(3)[0], 3);
    EXPECT_EQ(log.Signal(3)[2], -3);
    EXPECT_EQ(log.Signal(3)[5], 103);
    EXPECT_EQ(log.Signal(3)[1], CHART_NO_VALUE) << "a port the line does not carry";
    EXPECT_EQ(log.Button(4)[0], 1);
    EXPECT_EQ(log.Button(3)[0], 0);
    EXPECT_EQ(log.Signal(15)[2], 77);
    EXPECT_EQ(log.Signal(15)[0], CHART_NO_VALUE);
    // each run a Start, as the live chart marks one
    ASSERT_EQ(log.markers().all().size(), 2u);
    EXPECT_EQ(log.markers().all()[0].sample, 0);
    EXPECT_EQ(log.markers().all()[1].sample, 15);
    EXPECT_EQ(log.markers().all()[1].kind, MARKER_START);
    // a full second's five lines 200 ms apart; the first second's two at its end
    // (600 and 800 ms into it): every line 200 ms after the one before up to the last second,
    // whose lines start with it
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(log.TimeMs(k), 200 * k) << k;
    }
    EXPECT_EQ(log.TimeMs(15), 9000 - 600) << "the second run's line at its second";
}

TEST(ReviewLogTest, StampsRunOnPastMidnight) {
    std::tm late{};
    late.tm_year = 124;
    late.tm_mday = 1;
    late.tm_hour = 23;
    late.tm_min = 59;
    late.tm_sec = 59;
    late.tm_isdst = -1;
    const std::time_t t = std::mktime(&late);
    const std::string text = CsvHeaderLine({0}) + DataLine(t, {0}, {1}) + DataLine(t + 1, {0}, {2});
    ReviewLog log;
    ASSERT_EQ(log.Read(text), ReviewLogStatus::Ok);
    ASSERT_EQ(log.Count(), 2);
    EXPECT_EQ(log.TimeMs(1) - log.TimeMs(0), 1000);
}

TEST(ReviewLogTest, ChartHistoryReadsBackAsSaveChartWroteIt) {
    ChartHistory history;
    const int32_t a[] = {5, CHART_NO_VALUE, -7};
    const int32_t b[] = {6, 40, -8};
    const int32_t c[] = {7};
    history.Append(a, 3, 1000);
    history.Append(b, 3, 1020);
    history.Append(c, 1, 1041);
    ReviewLog log;
    ASSERT_EQ(log.Read(ChartHistoryCsv(history, {0, 1, 2})), ReviewLogStatus::Ok);
    EXPECT_EQ(log.kind(), ReviewLogKind::ChartHistory);
    ASSERT_EQ(log.Count(), 3);
    EXPECT_EQ(log.ports(), (std::vector<int>{0, 1, 2}));
    for (int k = 0; k < 3; ++k) {
        for (int port = 0; port < 3; ++port) {
            const int32_t want =
                port < history.Length(k) ? history.Values(k)[port] : CHART_NO_VALUE;
            EXPECT_EQ(log.Signal(k)[port], want) << k << " " << port;
        }
    }
    EXPECT_EQ(log.TimeMs(1), 20);
    EXPECT_EQ(log.TimeMs(2), 41);
    EXPECT_FALSE(log.HasButtonStatus());
    EXPECT_TRUE(log.markers().all().empty()) << "the history carries no markers";
}

// A good scan log of four data lines (lines 2 to 5), spoilt one way per case.
struct ToleranceCase {
    const char* name;
    std::string (*spoil)(const std::vector<std::string>& lines);
    int samples;
    const char* note;
};

std::vector<std::string> GoodLines() {
    const std::vector<int> ports = {0, 1};
    std::vector<std::string> lines = {CsvHeaderLine(ports)};
    for (int i = 0; i < 4; ++i) {
        lines.push_back(DataLine(ExampleTime() + i, ports, {i, 10 + i}));
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
    }
    return text;
}

class ReviewTolerance : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(ReviewTolerance, OpensWhatItCanAndSaysWhatItSkipped) {
    ReviewLog log;
    ASSERT_EQ(log.Read(GetParam().spoil(GoodLines())), ReviewLogStatus::Ok);
    EXPECT_EQ(log.Count(), GetParam().samples);
    EXPECT_EQ(SkippedLinesNote(log), GetParam().note);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReviewTolerance,
    ::testing::Values(
        ToleranceCase{"Good", [](const std::vector<std::string>& l) { return Join(l); }, 4, ""},
        // the program stopped mid-line: the last line has no line end
        ToleranceCase{"CutMidLine",
                      [](const std::vector<std::string>& l) {
                          std::string text = Join(l);
                          return text.substr(0, text.size() - 30);
                      },
                      3, "Skipped 1 of 5 lines: line 5 cut short"},
        // cut just after a comma: the fields that are there parse, some are missing
        ToleranceCase{"CutAfterAComma",
                      [](const std::vector<std::string>& l) {
                          std::string text = Join(l);
                          return text.substr(0, text.rfind(", ,") + 1);
                      },
                      3, "Skipped 1 of 5 lines: line 5 cut short"},
        ToleranceCase{"OneForeignLine",
                      [](const std::vector<std::string>& l) {
                          std::vector<std::string> lines = l;
                          lines.insert(lines.begin() + 2, "finger moved to port 1\r\n");
                          return Join(lines);
                      },
                      4, "Skipped 1 of 6 lines: line 3 not a log line"},
        // a field taken out of a line that still ends: not a cut
        ToleranceCase{"MissingField",
                      [](const std::vector<std::string>& l) {
                          std::vector<std::string> lines = l;
                          lines[2].erase(lines[2].find("Off,"), 4);
                          return Join(lines);
                      },
                      3, "Skipped 1 of 5 lines: line 3 1 field missing"},
        ToleranceCase{"BadValue",
                      [](const std::vector<std::string>& l) {
                          std::vector<std::string> lines = l;
                          lines[3].replace(lines[3].find("On") == std::string::npos
                                               ? lines[3].find("Off")
                                               : lines[3].find("On"),
                                           3, "Maybe");
                          return Join(lines);
                      },
                      3, "Skipped 1 of 5 lines: line 4 bad value in field 4"},
        // another program's header over its own lines, before ours
        ToleranceCase{"ForeignHeaderFirst",
                      [](const std::vector<std::string>& l) {
                          return "Time,Port A,Port B\r\n12:00:00,1,2\r\n" + Join(l);
                      },
                      4, "Skipped 2 of 7 lines: line 1 not a log line; line 2 not a log line"},
        ToleranceCase{"ManySkipped",
                      [](const std::vector<std::string>& l) {
                          std::vector<std::string> lines = l;
                          for (int i = 0; i < 5; ++i) {
                              lines.insert(lines.begin() + 1, "?\r\n");
                          }
                          return Join(lines);
                      },
                      4,
                      "Skipped 5 of 10 lines: line 2 not a log line; line 3 not a log line; "
                      "line 4 not a log line; and 2 more"},
        // LF alone, as an editor may leave it, and blank lines carry nothing
        ToleranceCase{"LineFeedsAndBlankLines",
                      [](const std::vector<std::string>& l) {
                          std::string text;
                          for (const std::string& line : l) {
                              text += line.substr(0, line.size() - 2) + "\n\n";
                          }
                          return text;
                      },
                      4, ""}),
    [](const ::testing::TestParamInfo<ToleranceCase>& info) { return info.param.name; });

struct RefusalCase {
    const char* name;
    std::string text;
    ReviewLogStatus status;
};

class ReviewRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The first bytes of a PNG file: its signature and the start of its header chunk.
constexpr char kPngStart[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10";

TEST_P(ReviewRefusal, IsNoLog) {
    ReviewLog log;
    EXPECT_EQ(log.Read(GetParam().text), GetParam().status);
    EXPECT_EQ(log.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReviewRefusal,
    ::testing::Values(
        RefusalCase{"Png", std::string(kPngStart, sizeof kPngStart - 1), ReviewLogStatus::NotText},
        RefusalCase{"Empty", "", ReviewLogStatus::NotALog},
        RefusalCase{"OtherText", "hello,world\r\n1,2\r\n", ReviewLogStatus::NotALog},
        // a header whose groups name different ports is no header of ours
        RefusalCase{"GroupsDisagree",
                    "  Time , ,  Btn Status ,   port 0,  ,   SNR  ,   port 1,  ,   Real Raw "
                    "Counts  ,   port 0,  ,   BaseLine  ,   port 0, ,,\r\n",
                    ReviewLogStatus::NotALog},
        RefusalCase{"HeaderOnly", CsvHeaderLine({0, 1}), ReviewLogStatus::NoSamples},
        // lines of a run without a ticked row: times only
        RefusalCase{"NoValues", CsvHeaderLine({}) + CsvDataLine(ExampleTime(), {}),
                    ReviewLogStatus::NoSamples},
        RefusalCase{"HistoryHeaderOnly", "sample,seconds,port 3\r\n", ReviewLogStatus::NoSamples}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(ReviewLogTest, RefusalSaysTheFileAndWhy) {
    ReviewLog log;
    std::string reason;
    const std::string path = "/nonexistent/folder/x.csv";
    EXPECT_EQ(log.Load(path, &reason), ReviewLogStatus::Unreadable);
    EXPECT_EQ(ReviewLogRefusal(path, ReviewLogStatus::Unreadable, reason),
              "/nonexistent/folder/x.csv: Cannot be read (No such file or directory)");
    EXPECT_EQ(ReviewLogRefusal("a.png", ReviewLogStatus::NotText, ""),
              "a.png: Not a log: binary data");
}

// --- statistics ------------------------------------------------------------------------------

// 100 samples 100 ms apart. Port 0: -2, 0, 2, 0 in turn, a touch of 300 on samples 40 to 59
// with the button on, and a rise and fall of 140 just around it (button off); port 3: never
// touched, -3, 1, 2, 0 in turn.
constexpr int kSamples = 100;
int32_t PortZero(int k) {
    if (k >= 40 && k < 60) {
        return 300;
    }
    if (k == 38 || k == 39 || k == 60 || k == 61) {
        return 140;
    }
    const int32_t noise[] = {-2, 0, 2, 0};
    return noise[k % 4];
}
int32_t PortThree(int k) {
    const int32_t noise[] = {-3, 1, 2, 0};
    return noise[k % 4];
}

std::string TouchScanLog() {
    std::string text = CsvHeaderLine({0, 3});
    for (int k = 0; k < kSamples; ++k) {
        // ten lines a second
        std::vector<CsvPortValues> values = {{k >= 40 && k < 60, PortZero(k), 1000, 1000},
                                             {0, PortThree(k), 1000, 1000}};
        text += CsvDataLine(ExampleTime() + k / 10, values);
    }
    return text;
}

std::string TouchHistory() {
    ChartHistory history;
    for (int k = 0; k < kSamples; ++k) {
        const int32_t values[] = {PortZero(k), CHART_NO_VALUE, CHART_NO_VALUE, PortThree(k)};
        history.Append(values, 4, 100 * k);
    }
    return ChartHistoryCsv(history, {0, 3});
}

// Either kind of file gives the same figures: the touch from the button status or from the
// SNR, the rise and fall left out of both windows.
class ReviewStatistics : public ::testing::TestWithParam<std::string (*)()> {};

TEST_P(ReviewStatistics, NoiseAndSnrAsTheLiveMeasurementDefinesThem) {
    ReviewLog log;
    ASSERT_EQ(log.Read(GetParam()()), ReviewLogStatus::Ok);
    ASSERT_EQ(log.Count(), kSamples);
    const std::vector<PortLogStats> stats = LogStatistics(log, WholeLog(log));
    ASSERT_EQ(stats.size(), 2u);
    const PortLogStats& touched = stats[0];
    EXPECT_EQ(touched.port, 0);
    EXPECT_EQ(touched.samples, kSamples);
    EXPECT_EQ(touched.maxDelta, 300);
    EXPECT_EQ(touched.snr.NoisePeakToPeak(), 4) << "the rise and fall are no noise";
    EXPECT_EQ(touched.snr.samples, 72) << "4 samples either side of the touch left out";
    EXPECT_DOUBLE_EQ(touched.snr.meanNoTouch, 0.0);
    EXPECT_EQ(touched.snr.touchSamples, 20);
    EXPECT_DOUBLE_EQ(touched.snr.Snr(), 75.0);
    EXPECT_TRUE(touched.snr.Pass(5));
    EXPECT_DOUBLE_EQ(touched.mean, (20 * 300 + 4 * 140) / 100.0);
    const PortLogStats& quiet = stats[1];
    EXPECT_EQ(quiet.port, 3);
    EXPECT_EQ(quiet.snr.NoisePeakToPeak(), 5);
    EXPECT_FALSE(quiet.HasSnr()) << "never touched";
    EXPECT_EQ(LogStatisticsCsv(stats),
              "port,samples,mean,noise,SNR,max delta\r\n"
              "0,100,65.6,4,75.0,300\r\n"
              "3,100,0.0,5,,2\r\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReviewStatistics, ::testing::Values(TouchScanLog, TouchHistory));

TEST(ReviewStatisticsTest, AStretchCoversTheSamplesOfItsSeconds) {
    ReviewLog log;
    ASSERT_EQ(log.Read(TouchHistory()), ReviewLogStatus::Ok);
    // both ends included
    const LogStretch stretch = StretchBetween(log, 0.5, 3.0);
    EXPECT_EQ(stretch.first, 5);
    EXPECT_EQ(stretch.count, 26);
    const std::vector<PortLogStats> stats = LogStatistics(log, stretch);
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].samples, 26);
    EXPECT_FALSE(stats[0].HasSnr()) << "no touch before 3.8 s: the noise's peaks are none";
    EXPECT_EQ(stats[0].maxDelta, 2);
    EXPECT_EQ(StretchBetween(log, 20, 30).count, 0) << "after the last sample";
}

// --- comparison ------------------------------------------------------------------------------

PortLogStats Figures(int port, int32_t noise, double signal, int32_t maxDelta) {
    PortLogStats stats;
    stats.port = port;
    stats.samples = 10;
    stats.maxDelta = maxDelta;
    stats.snr.port = port;
    stats.snr.samples = 5;
    stats.snr.minRaw = 0;
    stats.snr.maxRaw = noise;
    stats.snr.touched = signal > 0;
    stats.snr.touchSamples = signal > 0 ? 5 : 0;
    stats.snr.meanTouch = signal;
    return stats;
}

TEST(ReviewComparisonTest, EachPortsFiguresTheirChangeAndWhetherItIsBetter) {
    const std::vector<PortComparison> table = CompareLogStatistics(
        {Figures(0, 10, 100, 200), Figures(1, 4, 100, 150), Figures(2, 0, 50, 90)},
        {Figures(0, 8, 120, 190), Figures(1, 5, 100, 150), Figures(2, 0, 60, 90),
         Figures(4, 3, 0, 20)});
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(ComparisonCsv(table),
              "port,noise 1,noise 2,noise change,SNR 1,SNR 2,SNR change,max delta 1,max delta 2,"
              "max delta change\r\n"
              "0,10,8,-2,10.0,15.0,+5.0,200,190,-10\r\n"
              "1,4,5,+1,25.0,20.0,-5.0,150,150,+0\r\n"
              "2,0,0,+0,inf,inf,+0.0,90,90,+0\r\n"
              "4,,3,,,,,,20,\r\n");
    // less noise and more SNR are better, a smaller max delta worse
    EXPECT_EQ(ComparisonVerdict(table[0], kNoiseChangeColumn), ChangeVerdict::Better);
    EXPECT_EQ(ComparisonVerdict(table[0], kSnrChangeColumn), ChangeVerdict::Better);
    EXPECT_EQ(ComparisonVerdict(table[0], kMaxDeltaChangeColumn), ChangeVerdict::Worse);
    EXPECT_EQ(ComparisonVerdict(table[1], kNoiseChangeColumn), ChangeVerdict::Worse);
    EXPECT_EQ(ComparisonVerdict(table[1], kSnrChangeColumn), ChangeVerdict::Worse);
    EXPECT_EQ(ComparisonVerdict(table[1], kMaxDeltaChangeColumn), ChangeVerdict::Same);
    EXPECT_EQ(ComparisonVerdict(table[2], kSnrChangeColumn), ChangeVerdict::Same)
        << "no noise in either";
    // a port of one file only
    EXPECT_FALSE(table[3].inFirst);
    EXPECT_EQ(ComparisonVerdict(table[3], kNoiseChangeColumn), ChangeVerdict::None);
    EXPECT_EQ(ComparisonVerdict(table[0], 0), ChangeVerdict::None) << "no change column";
}

// The colour follows the figure shown: a change too small to show is no change.
TEST(ReviewComparisonTest, AnSnrChangeThatShowsAsZeroIsNeitherBetterNorWorse) {
    const std::vector<PortComparison> table =
        CompareLogStatistics({Figures(0, 10, 100, 200), Figures(1, 10, 100, 200)},
                             {Figures(0, 10, 100.2, 200), Figures(1, 10, 99.8, 200)});
    ASSERT_EQ(table.size(), 2u);
    for (const PortComparison& port : table) {
        EXPECT_EQ(ComparisonCells(port)[kSnrChangeColumn].substr(1), "0.0") << port.port;
        EXPECT_EQ(ComparisonVerdict(port, kSnrChangeColumn), ChangeVerdict::Same) << port.port;
    }
}

}  // namespace
