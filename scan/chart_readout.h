#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/chart_history.h"

// One series' value in the readout; hasValue is false where the series has a gap
// (CHART_NO_VALUE, or a sample too short for it).
struct ReadoutEntry {
    int series = 0;
    int32_t value = 0;
    bool hasValue = false;
};

// What the chart shows for the pointer's column: the sample drawn there, its age (seconds
// before the newest sample), its time after the first sample and the values of the chosen
// series.
struct ChartReadout {
    bool valid = false;
    int sample = -1;
    double ageSeconds = 0;
    double sinceFirstSeconds = 0;
    std::vector<ReadoutEntry> entries;
};

// The sample in plot column `column` of a view starting at sample scrollPos and `width`
// columns wide (column x shows sample scrollPos + x), with an entry for every series whose bit
// is set in seriesMask. Not valid outside the plot or right of the newest sample.
ChartReadout ReadoutAt(const ChartHistory& history, int scrollPos, int width, int column,
                       uint32_t seriesMask);

// "3.42 s" (the age), "12" or "-" (an entry's value).
std::string ReadoutAgeText(double ageSeconds);
// The readout's first line: "3.42 s ago" on a live chart, "3.42 s from the start" on a log's,
// where the newest sample is no moment of the user's.
std::string ReadoutHeadText(const ChartReadout& readout, bool fromStart);
std::string ReadoutValueText(const ReadoutEntry& entry);
