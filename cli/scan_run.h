#pragma once

#include <cstdint>
#include <functional>
#include <string>

class ChipDevice;

// The longest scan: about three years, far inside what the line count and the steady clock's
// nanoseconds hold.
constexpr double kMaxScanSeconds = 1e8;

// How long a scan log runs and how often it writes a line.
struct ScanRunOptions {
    double seconds = 0;
    int periodMs = 20;
};

// The data lines of a run: one at the end of each whole period within its seconds (which lie
// above 0 and at most kMaxScanSeconds).
int64_t ScanLineCount(const ScanRunOptions& options);

// Where the lines go: true when the line was written, else false with the reason in *reason.
using ScanLineSink = std::function<bool(const std::string& line, std::string* reason)>;
// A period whose scan read failed, with the chip's error text.
using ScanTickFailed = std::function<void(const std::string& reason)>;

// The scan page's Start with "Log to File" on, for every enabled port, for a given time:
// reads which ports are enabled and captures the reference, writes the CSV header line, then
// at the end of each period reads the scan (raw counts, thresholds, button status) and writes
// one data line of it. The periods keep to the start's clock, so a late line does not move the
// next one. A period whose read fails writes no line and goes to tickFailed; the run goes on,
// as the page's does. False when it cannot: the start's reads or a line that could not be
// written, with the reason in *reason; the lines before stay written.
bool RunScan(ChipDevice& chip, const ScanRunOptions& options, const ScanLineSink& sink,
             const ScanTickFailed& tickFailed, std::string* reason);
