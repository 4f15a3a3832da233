/*
 * Turns measured port results into text for the table, the CSV file and the log. SnrTableCells
 * builds one row, and SnrTableCsv reuses it and adds the limit. The verdict comes from ResultText
 * in all three, so they agree on a port, but the table leaves it empty for an untouched port.
 */
#include "scan/snr_table.h"

#include <cmath>

#include "link/format_text.h"
#include "scan/scan_csv_lines.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

std::string Decimal(double value) {
    if (std::isinf(value)) {
        return "inf";
    }
    return FormatText("%.1f", value);
}

std::string ResultText(const SnrPortResult& result, double limit) {
    // Tested before Pass, which is also false for an untouched port and would turn a skipped one
    // into "FAIL".
    if (!result.touched) {
        return "skipped";
    }
    return result.Pass(limit) ? "PASS" : "FAIL";
}

}  // namespace

std::string SnrText(double snr) {
    if (std::isinf(snr)) {
        return "inf";
    }
    // With a limit of 25, an SNR of 24.97 becomes floor(249.7) / 10 = 24.9, where plain formatting
    // would print 25.0 beside "FAIL".
    return FormatText("%.1f", std::floor(snr * 10) / 10);
}

const char* const kSnrTableHeaders[kSnrTableColumns] = {
    "port", "noise p-p", "mean no touch", "mean touch", "signal", "SNR", "result",
};

std::vector<std::string> SnrTableCells(const SnrPortResult& result, double limit) {
    std::vector<std::string> cells(kSnrTableColumns);
    cells[0] = FormatText("%d", result.port);
    if (result.samples > 0) {
        cells[1] = FormatText("%d", result.NoisePeakToPeak());
        cells[2] = Decimal(result.meanNoTouch);
    }
    if (result.touched) {
        cells[3] = Decimal(result.meanTouch);
        cells[4] = Decimal(result.Signal());
        cells[5] = SnrText(result.Snr());
        cells[6] = ResultText(result, limit);
    }
    return cells;
}

std::string SnrTableFileName(std::time_t when) {
    std::string name = CsvFileName(when);
    // Counts back four characters from the end, so the name must end in a four-character
    // extension.
    name.insert(name.size() - 4, "_snr");  // before ".csv"
    return name;
}

std::string SnrTableCsv(const std::vector<SnrPortResult>& results, double limit) {
    std::string text;
    for (const char* header : kSnrTableHeaders) {
        text += header;
        text += ',';
    }
    text += "limit";
    text += kLineEnd;
    for (const SnrPortResult& result : results) {
        std::vector<std::string> cells = SnrTableCells(result, limit);
        // The row leaves this cell empty for an untouched port; the CSV is written with "skipped"
        // there instead.
        cells[6] = ResultText(result, limit);
        for (const std::string& cell : cells) {
            text += cell;
            // Each cell brings its own comma, so the limit follows without a separator and closes
            // the row.
            text += ',';
        }
        text += Decimal(limit);
        text += kLineEnd;
    }
    return text;
}

std::string SnrLogLine(const SnrPortResult& result, double limit) {
    if (!result.touched) {
        return FormatText("SNR port %d: noise %d, skipped", result.port, result.NoisePeakToPeak());
    }
    return FormatText("SNR port %d: noise %d, signal %s, SNR %s, %s", result.port,
                      result.NoisePeakToPeak(), Decimal(result.Signal()).c_str(),
                      SnrText(result.Snr()).c_str(), ResultText(result, limit).c_str());
}
