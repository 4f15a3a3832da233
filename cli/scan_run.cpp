/*
 * Logs scans to a sink as CSV lines at a steady pace. RunScan takes the start time, collects the
 * enabled ports, writes the header, then loops over the periods ScanLineCount allows. Header and
 * data lines are built from the same port list.
 */
#include "cli/scan_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "chip/chip_device.h"
#include "scan/scan_csv_lines.h"

int64_t ScanLineCount(const ScanRunOptions& options) {
    // Written as a negation so that NaN, too, gives no lines.
    if (!(options.seconds > 0) || options.periodMs <= 0) {
        return 0;
    }
    // Never a cast of what no int64_t holds.
    const double seconds = std::min(options.seconds, kMaxScanSeconds);
    // A hair of slack for the binary fraction: 4.02 s at 20 ms is 4019.9999999999995 ms, yet 201
    // lines.
    return static_cast<int64_t>(std::floor(seconds * 1000.0 / options.periodMs + 1e-9));
}

bool RunScan(ChipDevice& chip, const ScanRunOptions& options, const ScanLineSink& sink,
             const ScanTickFailed& tickFailed, std::string* reason) {
    const auto start = std::chrono::steady_clock::now();
    // Port numbers index the arrays of kMaxPorts below, so the chip's count is clamped to fit
    // them.
    const int ports = std::clamp<int>(chip.portCount, 0, kMaxPorts);
    if (chip.ReadScanEnableMask() == 0 || chip.CaptureReference() == 0) {
        *reason = chip.GetErrorText();
        return false;
    }
    std::vector<int> enabled;
    for (int i = 0; i < ports; ++i) {
        if (chip.IsPortEnabled(i, 0) != 0) {
            enabled.push_back(i);
        }
    }
    if (!sink(CsvHeaderLine(enabled), reason)) {
        return false;
    }

    const int64_t lines = ScanLineCount(options);
    int32_t snr[kMaxPorts] = {};
    int32_t raw[kMaxPorts] = {};
    int32_t threshold[kMaxPorts] = {};
    int32_t reference[kMaxPorts] = {};
    int32_t buttonOn[kMaxPorts] = {};
    for (int64_t line = 1; line <= lines; ++line) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(line * options.periodMs));
        if (chip.ReadScan(snr, raw, threshold, reference) == 0 ||
            chip.ReadButtonStatus(buttonOn) == 0) {
            // The next period's read brings the adapter back in step first, if it can.
            tickFailed(chip.GetErrorText());
            continue;
        }
        std::vector<CsvPortValues> values;
        for (int i : enabled) {
            // The threshold is logged as its distance from the reference: 520 against 500 gives
            // 20.
            values.push_back({buttonOn[i], snr[i], raw[i], threshold[i] - reference[i]});
        }
        if (!sink(CsvDataLine(std::time(nullptr), values), reason)) {
            return false;
        }
    }
    return true;
}
