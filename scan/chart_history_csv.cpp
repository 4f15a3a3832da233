/*
 * Builds the table in one string, with times counted from the oldest sample still held, so
 * dropping samples moves the zero.
 */
#include "scan/chart_history_csv.h"

#include "link/format_text.h"

std::string ChartHistoryCsv(const ChartHistory& history, const std::vector<int>& ports) {
    std::string text = "sample,seconds";
    for (int port : ports) {
        text += FormatText(",port %d", port);
    }
    text += "\r\n";
    const int count = history.Count();
    const int64_t first = count > 0 ? history.TimeMs(0) : 0;
    for (int k = 0; k < count; ++k) {
        text += FormatText("%d,%.3f", k, static_cast<double>(history.TimeMs(k) - first) / 1000.0);
        const int32_t* values = history.Values(k);
        const int length = history.Length(k);
        for (int port : ports) {
            text += ',';
            // The comma is already written, so a gap or a port beyond the sample leaves an empty
            // field and later ports stay in their columns.
            if (port >= 0 && port < length && values[port] != CHART_NO_VALUE) {
                text += FormatText("%d", values[port]);
            }
        }
        text += "\r\n";
    }
    return text;
}
