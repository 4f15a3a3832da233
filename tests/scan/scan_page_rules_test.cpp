// The scan page's tables and rules: scale ranges, typed log periods, keys, colours, statistics.

#include <gtest/gtest.h>

#include <climits>

#include "scan/port_statistics.h"
#include "scan/read_failure_run.h"
#include "scan/scan_page_rules.h"

namespace {

// The lower end is a third of the scale, negated: 300 gives -100 to 300, a span of 400 with 100 of
// it below zero. The expected rows stand in the order of kMaxScaleChoices, so an entry moved or
// added there has to be mirrored here.
TEST(ScanPageRules, MaxScaleGivesAQuarterOfThePlotBelowZero) {
    const ChartRange expected[kMaxScaleChoiceCount] = {
        {-100, 300},   {-200, 600},    {-500, 1500},    {-1000, 3000},
        {-2000, 6000}, {-5000, 15000}, {-10000, 30000}, {-20000, 60000},
    };
    for (int i = 0; i < kMaxScaleChoiceCount; ++i) {
        const ChartRange range = RangeForMaxScale(kMaxScaleChoices[i].value);
        EXPECT_EQ(range.min, expected[i].min) << kMaxScaleChoices[i].text;
        EXPECT_EQ(range.max, expected[i].max) << kMaxScaleChoices[i].text;
        EXPECT_EQ(std::to_string(kMaxScaleChoices[i].value), kMaxScaleChoices[i].text);
    }
    // Division truncates towards zero.
    EXPECT_EQ(RangeForMaxScale(1000).min, -333);
}

// Accepted text becomes milliseconds and -1 means refused. A number without a unit counts as
// milliseconds, and both bounds belong to the range: "2 min" is 120000, above 60000, and is
// refused. The long row of nines fits no integer type and must be refused too, not wrapped into
// the range.
TEST(ScanPageRules, TypedLogPeriods) {
    const struct {
        const char* text;
        int ms;
    } cases[] = {
        {"250 ms", 250},
        {"2 sec", 2000},
        {"1 min", 60000},
        {"  45ms ", 45},
        {"3 S", 3000},
        {"20", 20},
        {"100 MS", 100},
        {"20 ms", 20},      // the shortest
        {"60 sec", 60000},  // the longest
        {"19 ms", -1},
        {"2 min", -1},
        {"60001", -1},
        {"0 sec", -1},
        {"", -1},
        {"ms", -1},
        {"abc", -1},
        {"1.5 sec", -1},
        {"-20 ms", -1},
        {"20 hours", -1},
        {"99999999999999999999 ms", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLogPeriod(c.text), c.ms) << '"' << c.text << '"';
    }
    // Every entry's own text reads as its period.
    for (const LogPeriodChoice& choice : kLogPeriodChoices) {
        EXPECT_EQ(ParseLogPeriod(choice.text), choice.periodMs) << choice.text;
    }
}

// The second argument is the number of entries, so 6 allows 0 to 5, and 6 itself already falls
// back to 0.
TEST(ScanPageRules, StoredIndexOutsideTheEntriesSelectsTheFirst) {
    EXPECT_EQ(ChoiceOrFirst(0, 6), 0);
    EXPECT_EQ(ChoiceOrFirst(5, 6), 5);
    EXPECT_EQ(ChoiceOrFirst(6, 6), 0);
    EXPECT_EQ(ChoiceOrFirst(-1, 6), 0);
}

// The key is matched as text, so any change in its spelling would lose the periods already stored.
TEST(ScanPageRules, LogPeriodKeyIsLowerCaseHexWithoutLeadingZeros) {
    EXPECT_EQ(LogPeriodKey(0x2C), "LogPeriod-0x2c");
    EXPECT_EQ(LogPeriodKey(0x0E), "LogPeriod-0xe");
}

// A colour reference keeps red in the lowest byte and blue in the highest, the reverse of the
// #RRGGBB notation beside each value.
TEST(ScanPageRules, ColoursAsColourReferences) {
    EXPECT_EQ(kSeriesColors[0], 0xFF5A5A);   // #5A5AFF
    EXPECT_EQ(kSeriesColors[1], 0x0080FF);   // #FF8000
    EXPECT_EQ(kSeriesColors[20], 0xB4B400);  // #00B4B4
    EXPECT_EQ(DisabledCellColor(0xF0F0F0), 0xD0D0D0);
    // One subtraction of the packed value: a small component borrows from the next.
    EXPECT_EQ(DisabledCellColor(0xF0F010), 0xD0CFF0);
}

// Min starts at the largest int so that the first SNR of 0 or more lowers it. Max starts at 0,
// which is why an SNR of 0 is no new maximum.
TEST(PortStatisticsTest, ResetValues) {
    PortStatistics stats;
    EXPECT_EQ(stats.Min(0), INT_MAX);
    EXPECT_EQ(stats.Max(20), 0);
}

TEST(PortStatisticsTest, TickRules) {
    // One port through a sequence of ticks: SNR, above threshold, shown red before.
    const struct {
        int32_t snr;
        bool over;
        bool wasRed;
        // -1 stands for leaving the cell's colour as it is.
        int snrColor;
        bool maxChanged;
        bool maxRed;
        bool minChanged;
        int32_t max;
        int32_t min;
    } ticks[] = {
        {-5, false, false, -1, false, false, false, 0, INT_MAX},  // negative: neither
        {0, false, false, -1, false, false, true, 0, 0},          // 0 is a minimum, not a max
        {40, false, false, -1, true, false, false, 40, 0},
        {150, true, false, kRedText, true, true, false, 150, 0},  // comes above with a new max
        {160, true, true, -1, true, false, false, 160, 0},        // stays above: max not again
        {20, false, true, kBlackText, false, false, false, 160, 0},
        {170, true, false, kRedText, true, true, false, 170, 0},
    };
    // One object takes the rows in order: each result depends on the extremes the earlier rows
    // left, so the rows cannot be reordered.
    PortStatistics stats;
    for (const auto& t : ticks) {
        const PortTick tick = stats.Update(3, t.snr, t.over, t.wasRed);
        EXPECT_EQ(tick.snrColor, t.snrColor) << t.snr;
        EXPECT_EQ(tick.maxChanged, t.maxChanged) << t.snr;
        EXPECT_EQ(tick.maxTurnsRed, t.maxRed) << t.snr;
        EXPECT_EQ(tick.minChanged, t.minChanged) << t.snr;
        EXPECT_EQ(stats.Max(3), t.max) << t.snr;
        EXPECT_EQ(stats.Min(3), t.min) << t.snr;
    }
    EXPECT_EQ(stats.Max(2), 0) << "other ports untouched";
}

// Failed() is true for the first failure of a run, Succeeded() for the first success after one.
TEST(ReadFailureRunTest, OneReportPerRunOfFailures) {
    ReadFailureRun run;
    EXPECT_FALSE(run.Succeeded());
    EXPECT_TRUE(run.Failed());
    EXPECT_FALSE(run.Failed());
    EXPECT_FALSE(run.Failed());
    EXPECT_TRUE(run.Succeeded());
    EXPECT_FALSE(run.Succeeded());
    EXPECT_TRUE(run.Failed());
    run.Reset();
    // Reset() forgets the open failure, so the success after it announces no recovery.
    EXPECT_FALSE(run.Succeeded());
}

}  // namespace
