/*
 * Builds the text of the log's header and data rows, whose separators must match: for n ports each
 * row has 4n + 11 commas, so a change to one builder needs the same in the other.
 */
#include "scan/scan_csv_lines.h"

#include "link/format_text.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

}  // namespace

// 5 March at 14:07:09 gives 0305_140709.csv; without a year, names can recur.
std::string CsvFileName(std::time_t when) {
    return FormatLocalTime(when, "%m%d_%H%M%S") + ".csv";
}

std::string CsvHeaderLine(const std::vector<int>& enabledPorts) {
    std::string ports;
    for (int port : enabledPorts) {
        ports += FormatText("  port %d, ", port);
    }
    std::string line = "  Time , ,  Btn Status , ";
    line += ports;
    line += " ,   SNR  , ";
    line += ports;
    line += " ,   Real Raw Counts  , ";
    line += ports;
    line += " ,   BaseLine  , ";
    line += ports;
    line += ",,";
    line += kLineEnd;
    return line;
}

std::string CsvDataLine(std::time_t when, const std::vector<CsvPortValues>& ports) {
    std::string line = FormatLocalTime(when, "%H:%M:%S, ,");
    line += ", ";
    for (const CsvPortValues& port : ports) {
        // Any value but 1, even another nonzero one, gives Off.
        line += port.buttonOn == 1 ? "    On," : "    Off,";
    }
    line += ", ,";
    for (const CsvPortValues& port : ports) {
        // Five is the least width: 42 gets three leading spaces, 123456 stays whole.
        line += FormatText("%5d,", port.snr);
    }
    line += ", ,";
    for (const CsvPortValues& port : ports) {
        line += FormatText("%5d,", port.rawCount);
    }
    line += ", ,";
    for (const CsvPortValues& port : ports) {
        line += FormatText("%5d,", port.baseline);
    }
    line += ",,";
    line += kLineEnd;
    return line;
}
