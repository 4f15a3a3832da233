#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The scan page's fixed tables and the small rules around them: the scale and period choices,
// the list's columns and colours, the settings keys.

// The page's scan tick and the chart's bounds: at 20000 samples the oldest 10000 go, so the
// chart keeps 200 to 400 seconds at 50 samples a second.
inline constexpr int kScanPeriodMs = 20;
// The chart reaches the screen on every second tick (25 Hz), the list on every sixth (8.3 Hz),
// one of the chart's, so the window still paints once for both: every tick still updates the
// cells, the statistics, the chart's history and the log, but drawing each tick costs more
// than the eye can follow, and the list's numbers, which the noise changes at every tick,
// cannot be read at more than about ten changes a second.
inline constexpr int kTicksPerScreenUpdate = 2;
inline constexpr int kTicksPerListScreenUpdate = 3 * kTicksPerScreenUpdate;
inline constexpr int kChartTrimAt = 20000;
inline constexpr int kChartTrimBy = 10000;

// "Max scale:" entries: the text and the chart maximum it stands for.
struct MaxScaleChoice {
    const char* text;
    int32_t value;
};
inline constexpr MaxScaleChoice kMaxScaleChoices[] = {
    {"300", 300},   {"600", 600},     {"1500", 1500},   {"3000", 3000},
    {"6000", 6000}, {"15000", 15000}, {"30000", 30000}, {"60000", 60000},
};
inline constexpr int kMaxScaleChoiceCount = 8;

// The chart's range for a Max scale value: a quarter of the plot below zero, so the first grid
// line is zero.
struct ChartRange {
    int32_t min;
    int32_t max;
};
ChartRange RangeForMaxScale(int32_t maxScale);

// "Log period" entries: the text and the period in milliseconds.
struct LogPeriodChoice {
    const char* text;
    int periodMs;
};
inline constexpr LogPeriodChoice kLogPeriodChoices[] = {
    {"20 ms", 20},   {"100 ms", 100},   {"500 ms", 500},
    {"1 sec", 1000}, {"30 sec", 30000}, {"1 min", 60000},
};
inline constexpr int kLogPeriodChoiceCount = 6;
inline constexpr int kMinLogPeriodMs = 20;
inline constexpr int kMaxLogPeriodMs = 60000;

// A period typed into the Log period box: a whole number, optionally followed by "ms", "s",
// "sec" or "min" (no unit means milliseconds), blanks allowed around both, letters in any case;
// for example "250 ms", "2 sec", "1 min". The period in milliseconds, or -1 when the text is
// no such period or lies outside 20 ms to 1 min.
int ParseLogPeriod(const std::string& text);

// The index a box selects for a stored index: the index itself, or 0 when it names no entry.
int ChoiceOrFirst(int index, int count);

// Settings keys: the scale is shared by every chip window, the log period kept per chip.
inline constexpr const char* kMaxSnrScaleKey = "MaxSnrScale";
std::string LogPeriodKey(uint32_t slaveAddress);

// The list: one row per port.
inline constexpr const char* kScanListColumns =
    " ,18,1;#, 30, 1;cnt, 55, 1;snr, 43, 1;max, 43, 1;min, 43, 1;delta,43,1;";
enum ScanListColumn : int {
    COL_CHECK = 0,
    COL_PORT = 1,
    COL_COUNT = 2,
    COL_SNR = 3,
    COL_MAX = 4,
    COL_MIN = 5,
    COL_DELTA = 6,
};
inline constexpr int kScanListColumnCount = 7;

// Colours as 0x00BBGGRR. Port i is drawn, and its "#" cell filled, in series colour i mod 21.
inline constexpr int kSeriesColorCount = 21;
extern const int kSeriesColors[kSeriesColorCount];
inline constexpr int kRedText = 0x0000FF;
inline constexpr int kBlackText = 0x000000;
inline constexpr int kWhite = 0xFFFFFF;
// The cells of a disabled port: the button face made darker by one subtraction from the
// packed value.
int DisabledCellColor(int buttonFace);
// The text of the values a failing scan read could not renew: grey.
inline constexpr int kStaleText = 0x808080;
// The text on a port's colour: black or white, whichever stands out more from it (WCAG
// contrast; either gives at least 4.5:1 on any colour).
int TextColorOn(int background);
// WCAG 2 contrast ratio of two colours, 1 to 21.
double ContrastRatio(int a, int b);
// The loop-health line while scan reads fail: since when (local time) and how many.
std::string ReadsFailingLine(std::time_t since, int failedReads);
// The loop-health line after Stop: the last run's line marked stopped.
std::string StoppedLine(const std::string& lastLine);
