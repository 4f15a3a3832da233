#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "scan/snr_measurement.h"

// The noise and SNR table as the measurement dialog shows it, its CSV file and its log lines.

inline constexpr int kSnrTableColumns = 7;
// "port", "noise p-p", "mean no touch", "mean touch", "signal", "SNR", "result".
extern const char* const kSnrTableHeaders[kSnrTableColumns];

// An SNR with one decimal, cut rather than rounded so that an SNR short of the pass limit never
// reads as the limit itself; "inf" without noise.
std::string SnrText(double snr);

// The cells of a port's row: numbers with one decimal ("inf" for an SNR without noise),
// "PASS" when SNR >= limit, "FAIL" otherwise, "skipped" for a port left without a touch; the
// touch cells stay empty until its touch is recorded.
std::vector<std::string> SnrTableCells(const SnrPortResult& result, double limit);

// The file beside the scan log for a table finished at `when`: "%m%d_%H%M%S_snr.csv".
std::string SnrTableFileName(std::time_t when);
// The table as CSV, lines ending in CR LF: the headers and a "limit" column, then a row per
// port.
std::string SnrTableCsv(const std::vector<SnrPortResult>& results, double limit);
// "SNR port 3: noise 12, signal 299.7, SNR 25.0, PASS".
std::string SnrLogLine(const SnrPortResult& result, double limit);
