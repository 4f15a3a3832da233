/*
 * Turns a plot column into the sample under it and words the result. ReadoutAt picks the sample,
 * its times and the chosen series; the text functions then format that result without going back
 * to the history.
 */
#include "scan/chart_readout.h"

#include "link/format_text.h"

ChartReadout ReadoutAt(const ChartHistory& history, int scrollPos, int width, int column,
                       uint32_t seriesMask) {
    ChartReadout readout;
    const int k = scrollPos + column;
    if (column < 0 || column >= width || k < 0 || k >= history.Count()) {
        return readout;
    }
    readout.valid = true;
    readout.sample = k;
    // With samples at 1000, 1500 and 3000 ms, the middle one has an age of 1.5 s and lies 0.5 s
    // after the first.
    readout.ageSeconds =
        static_cast<double>(history.TimeMs(history.Count() - 1) - history.TimeMs(k)) / 1000.0;
    readout.sinceFirstSeconds = static_cast<double>(history.TimeMs(k) - history.TimeMs(0)) / 1000.0;
    const int32_t* values = history.Values(k);
    const int length = history.Length(k);
    for (int series = 0; series < 32; ++series) {
        if ((seriesMask >> series & 1u) == 0) {
            continue;
        }
        ReadoutEntry entry;
        entry.series = series;
        if (series < length && values[series] != CHART_NO_VALUE) {
            entry.value = values[series];
            entry.hasValue = true;
        }
        // A chosen series with a gap still gets its entry, so the entries keep their number and
        // order from sample to sample.
        readout.entries.push_back(entry);
    }
    return readout;
}

std::string ReadoutAgeText(double ageSeconds) {
    return FormatText("%.2f s", ageSeconds);
}

std::string ReadoutHeadText(const ChartReadout& readout, bool fromStart) {
    return fromStart ? ReadoutAgeText(readout.sinceFirstSeconds) + " from the start"
                     : ReadoutAgeText(readout.ageSeconds) + " ago";
}

std::string ReadoutValueText(const ReadoutEntry& entry) {
    return entry.hasValue ? FormatText("%d", entry.value) : std::string("-");
}
