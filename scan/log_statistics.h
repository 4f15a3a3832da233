#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/review_log.h"
#include "scan/snr_measurement.h"

// Per-port figures of a stretch of a log read back for review, and the comparison of two logs.
// The noise and SNR are the live measurement's (SnrPortResult): the noise the peak-to-peak of
// the untouched samples, the signal the mean under the touch less the untouched mean. The live
// measurement takes raw counts over a few seconds, in which the baseline stands still; over a
// log of minutes the baseline follows the raw count's drift, so here the value measured is the
// raw count less the baseline, the SNR column of a scan log and the values of a chart history:
// the same figures over a short window, without the drift over a long one, and the same for
// both kinds of file. A sample is touched when the
// port's button status is on; a chart history has none, so there a sample is touched when its
// SNR reaches half the port's largest in the stretch, provided that largest stands out of the
// quiet samples (those below a quarter of it) by twice their peak-to-peak at least; else the
// stretch has no touch of the port. Samples within kTouchGuardMs of a touched one are in
// neither window: they are the touch's rise and fall.

inline constexpr int kTouchGuardMs = 500;

// Samples first .. first + count - 1.
struct LogStretch {
    int first = 0;
    int count = 0;
};
LogStretch WholeLog(const ReviewLog& log);
// The samples whose time after the first sample lies from fromSeconds to toSeconds, both
// included.
LogStretch StretchBetween(const ReviewLog& log, double fromSeconds, double toSeconds);

struct PortLogStats {
    int port = 0;
    int samples = 0;       // the samples with a value of the port
    double mean = 0;       // of the SNR
    int32_t maxDelta = 0;  // the largest SNR, as the live list's "max" has it
    SnrPortResult snr;     // port, untouched and touched windows
    bool HasNoise() const { return snr.samples > 0; }
    bool HasSnr() const { return snr.touched && snr.samples > 0; }
};

// The ports of the log with a value in the stretch, ascending.
std::vector<PortLogStats> LogStatistics(const ReviewLog& log, LogStretch stretch);

inline constexpr int kStatisticsColumns = 6;
// "port", "samples", "mean", "noise", "SNR", "max delta".
extern const char* const kStatisticsHeaders[kStatisticsColumns];
// A port's cells: the mean with one decimal, the SNR as the measurement table gives it; noise
// and SNR empty where their window holds no sample.
std::vector<std::string> LogStatisticsCells(const PortLogStats& stats);

// "port,samples,mean,noise,SNR,max delta", then a row per port, lines ending in CR LF; noise
// and SNR empty where their window holds no sample.
std::string LogStatisticsCsv(const std::vector<PortLogStats>& stats);

// One port in two logs: the first's and the second's figures and their change.
struct PortComparison {
    int port = 0;
    bool inFirst = false;
    bool inSecond = false;
    PortLogStats first;
    PortLogStats second;
};
// Every port of either, ascending.
std::vector<PortComparison> CompareLogStatistics(const std::vector<PortLogStats>& first,
                                                 const std::vector<PortLogStats>& second);

enum class ChangeVerdict {
    None,  // one side has no figure
    Same,
    Better,  // less noise, more SNR, a larger max delta
    Worse,
};

inline constexpr int kComparisonColumns = 10;
// "port", "noise 1", "noise 2", "noise change", "SNR 1", "SNR 2", "SNR change", "max delta 1",
// "max delta 2", "max delta change".
extern const char* const kComparisonHeaders[kComparisonColumns];
// The change columns.
inline constexpr int kNoiseChangeColumn = 3;
inline constexpr int kSnrChangeColumn = 6;
inline constexpr int kMaxDeltaChangeColumn = 9;

// The cells of a port's row: figures as the stats give them, changes signed ("-3", "+4.5").
std::vector<std::string> ComparisonCells(const PortComparison& comparison);
// How the figure of a change column went.
ChangeVerdict ComparisonVerdict(const PortComparison& comparison, int column);
// The table as CSV: the headers, then a row per port, lines ending in CR LF.
std::string ComparisonCsv(const std::vector<PortComparison>& comparisons);
