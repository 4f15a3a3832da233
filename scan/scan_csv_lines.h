#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The lines of the scan log, each ending in CR LF. A header lists the enabled ports under each
// of four group titles; a data line carries the ticked ports' values in the same groups, so a
// spreadsheet shows one column per port and value when the ticked ports are the enabled ones.

// The file name for a log started at `when` (local time): "%m%d_%H%M%S.csv", no directory.
std::string CsvFileName(std::time_t when);

// "  Time , ,  Btn Status , ", then per group the enabled ports as "  port %d, ".
std::string CsvHeaderLine(const std::vector<int>& enabledPorts);

// One port's values in a data line; baseline is the High Threshold less the captured Delta.
struct CsvPortValues {
    int32_t buttonOn;
    int32_t snr;
    int32_t rawCount;
    int32_t baseline;
};

// The local time of `when` as "%H:%M:%S", then per group the ports' values ("    On," or
// "    Off,", the numbers as "%5d,").
std::string CsvDataLine(std::time_t when, const std::vector<CsvPortValues>& ports);
