/*
 * Works out noise and SNR figures per port from a stretch of a log, compares the figures of two
 * logs, and lays out both as table cells or CSV. LogStatistics sorts a port's samples into
 * classes, and only the untouched and touched ones reach that port's SNR windows.
 * CompareLogStatistics merges two such results by port. ComparisonVerdict then decides which way a
 * figure went and also whether ComparisonCells fills the change cell at all. The CSV functions
 * join the output of the cell functions, so a row reads the same in both forms.
 */
#include "scan/log_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "link/format_text.h"
#include "scan/chart_history.h"
#include "scan/port_statistics.h"
#include "scan/snr_table.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// What a sample counts as for one port; NEAR_TOUCH and NO_VALUE enter neither window.
enum SampleClass : uint8_t { UNTOUCHED, TOUCHED, NEAR_TOUCH, NO_VALUE };

// Empty rather than "0" without untouched samples, so a missing figure can't pass for a noise of
// zero.
std::string NoiseCell(const PortLogStats& stats) {
    return stats.HasNoise() ? FormatText("%d", stats.snr.NoisePeakToPeak()) : std::string();
}

std::string SnrCell(const PortLogStats& stats) {
    return stats.HasSnr() ? SnrText(stats.snr.Snr()) : std::string();
}

// Without button status: the largest SNR when it stands out of the quiet samples' spread (those
// below a quarter of it) by twice that spread at least, else 0: no touch, the peaks are noise.
int32_t TouchLevel(const ReviewLog& log, int port, int first, int end, int32_t largest) {
    // With a largest of 100, values up to 24 are quiet, negative ones included. If they run from
    // -5 to 10 the spread is 15, and 100 >= 30 makes 100 the level. If they run from -40 to 20 the
    // spread is 60, and 100 < 120 gives 0. Without a quiet sample the spread stays 0, so any
    // positive largest counts as a touch.
    int32_t low = 0;
    int32_t high = 0;
    bool any = false;
    for (int k = first; k < end; ++k) {
        const int32_t value = log.Signal(k)[port];
        // Widened to 64 bits because four times a large value would overflow 32.
        if (value == CHART_NO_VALUE || 4 * static_cast<int64_t>(value) >= largest) {
            continue;
        }
        low = any ? std::min(low, value) : value;
        high = any ? std::max(high, value) : value;
        any = true;
    }
    const int64_t spread = static_cast<int64_t>(high) - low;
    return largest > 0 && largest >= 2 * spread ? largest : 0;
}

}  // namespace

LogStretch WholeLog(const ReviewLog& log) {
    return {0, log.Count()};
}

LogStretch StretchBetween(const ReviewLog& log, double fromSeconds, double toSeconds) {
    const double fromMs = fromSeconds * 1000.0;
    const double toMs = toSeconds * 1000.0;
    int first = -1;
    int last = -1;
    // Both ends count: with a sample every 20 ms from 0, the span from 1 to 2 seconds takes
    // indexes 50 to 100, which is 51 samples. A span that meets no sample, such as one with its
    // ends reversed, gives an empty stretch.
    for (int k = 0; k < log.Count(); ++k) {
        const double t = static_cast<double>(log.TimeMs(k));
        if (t >= fromMs && t <= toMs) {
            if (first < 0) {
                first = k;
            }
            last = k;
        }
    }
    return first < 0 ? LogStretch{0, 0} : LogStretch{first, last - first + 1};
}

// Each port takes several passes: the first finds mean and maximum, the next classes the samples,
// two more mark those near a touch, and the last fills the windows. The order matters, since each
// pass uses what the ones before it found.
std::vector<PortLogStats> LogStatistics(const ReviewLog& log, LogStretch stretch) {
    std::vector<PortLogStats> all;
    // The stretch is cut to the log: {90, 50} in a log of 100 samples covers 90 to 99, and a start
    // past the end covers nothing.
    const int first = std::clamp(stretch.first, 0, log.Count());
    const int end = std::clamp(first + std::max(stretch.count, 0), first, log.Count());
    // Shared by all ports; the classing pass overwrites every entry before it is read, so nothing
    // carries over from the port before.
    std::vector<uint8_t> classes(static_cast<std::size_t>(end - first));
    for (int port : log.ports()) {
        PortLogStats stats;
        stats.port = port;
        stats.snr.port = port;
        // The live list's running maximum, over the stretch.
        PortStatistics running;
        int64_t sum = 0;
        for (int k = first; k < end; ++k) {
            const int32_t value = log.Signal(k)[port];
            if (value == CHART_NO_VALUE) {
                continue;
            }
            // The two flags only steer text colours, which don't matter here. The maximum starts
            // at 0, so a port with only negative values gets a maxDelta of 0 and, without button
            // status, no touch.
            running.Update(port, value, false, false);
            sum += value;
            ++stats.samples;
        }
        // Leaves the port out of the result and keeps the mean from dividing by zero.
        if (stats.samples == 0) {
            continue;
        }
        stats.mean = static_cast<double>(sum) / stats.samples;
        stats.maxDelta = running.Max(port);
        const int32_t touchLevel =
            log.HasButtonStatus() ? 0 : TouchLevel(log, port, first, end, stats.maxDelta);

        for (int k = first; k < end; ++k) {
            const int32_t value = log.Signal(k)[port];
            uint8_t& sampleClass = classes[static_cast<std::size_t>(k - first)];
            if (value == CHART_NO_VALUE) {
                sampleClass = NO_VALUE;
            } else if (log.HasButtonStatus()) {
                sampleClass = log.Button(k)[port] == 1 ? TOUCHED : UNTOUCHED;
            } else {
                // At a level of 100, a value of 50 is touched and 49 is not. The level must be
                // tested first, because at 0 every value from 0 up would pass.
                const bool touched =
                    touchLevel > 0 && 2 * static_cast<int64_t>(value) >= touchLevel;
                sampleClass = touched ? TOUCHED : UNTOUCHED;
            }
        }
        // The touch's rise and fall: untouched samples close to a touched one, either side.
        constexpr int64_t kNever = std::numeric_limits<int64_t>::min() / 2;
        // Half the smallest number, so that subtracting it from a sample's time doesn't overflow
        // and still gives a gap far beyond the guard.
        int64_t lastTouch = kNever;
        // After a touched sample at 1000 ms, an untouched one at 1499 is marked and one at 1500 is
        // not. Marked samples don't move lastTouch, so the guard doesn't spread from one to the
        // next.
        for (int k = first; k < end; ++k) {
            uint8_t& sampleClass = classes[static_cast<std::size_t>(k - first)];
            if (sampleClass == TOUCHED) {
                lastTouch = log.TimeMs(k);
            } else if (sampleClass == UNTOUCHED && log.TimeMs(k) - lastTouch < kTouchGuardMs) {
                sampleClass = NEAR_TOUCH;
            }
        }
        // The same backwards, for samples before a touch. Here kNever needs its own test: taking a
        // time from it gives a hugely negative gap, which would pass as less than the guard.
        lastTouch = kNever;
        for (int k = end - 1; k >= first; --k) {
            uint8_t& sampleClass = classes[static_cast<std::size_t>(k - first)];
            if (sampleClass == TOUCHED) {
                lastTouch = log.TimeMs(k);
            } else if (sampleClass == UNTOUCHED && lastTouch != kNever &&
                       lastTouch - log.TimeMs(k) < kTouchGuardMs) {
                sampleClass = NEAR_TOUCH;
            }
        }
        for (int k = first; k < end; ++k) {
            const int32_t measured = log.Signal(k)[port];
            switch (classes[static_cast<std::size_t>(k - first)]) {
                case UNTOUCHED:
                    stats.snr.AddNoTouch(measured);
                    break;
                case TOUCHED:
                    stats.snr.AddTouch(measured);
                    break;
                default:
                    break;
            }
        }
        // Both windows are ended only after the port's last sample, and before the figures are
        // copied into the result.
        stats.snr.EndNoTouch();
        stats.snr.EndTouch();
        all.push_back(stats);
    }
    return all;
}

const char* const kStatisticsHeaders[kStatisticsColumns] = {
    "port", "samples", "mean", "noise", "SNR", "max delta",
};

std::vector<std::string> LogStatisticsCells(const PortLogStats& stats) {
    // A mean that rounds to nothing reads 0.0, never "-0.0".
    const double mean = std::fabs(stats.mean) < 0.05 ? 0.0 : stats.mean;
    return {FormatText("%d", stats.port),
            FormatText("%d", stats.samples),
            FormatText("%.1f", mean),
            NoiseCell(stats),
            SnrCell(stats),
            FormatText("%d", stats.maxDelta)};
}

namespace {

// Cells are joined without quoting, so none may hold a comma or a line break. An empty cell still
// gets its comma, which keeps later columns in place.
std::string CsvLine(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        line += i > 0 ? "," : "";
        line += cells[i];
    }
    return line + kLineEnd;
}

}  // namespace

std::string LogStatisticsCsv(const std::vector<PortLogStats>& stats) {
    std::string text = CsvLine(
        std::vector<std::string>(kStatisticsHeaders, kStatisticsHeaders + kStatisticsColumns));
    for (const PortLogStats& port : stats) {
        text += CsvLine(LogStatisticsCells(port));
    }
    return text;
}

std::vector<PortComparison> CompareLogStatistics(const std::vector<PortLogStats>& first,
                                                 const std::vector<PortLogStats>& second) {
    std::vector<PortComparison> all;
    // Finds the port's entry or inserts one at its sorted place, so the result is ascending
    // whatever order the inputs have. An insertion can move the entries, so a returned reference
    // holds only until the next call.
    auto entry = [&all](int port) -> PortComparison& {
        auto at = std::lower_bound(all.begin(), all.end(), port,
                                   [](const PortComparison& c, int p) { return c.port < p; });
        if (at == all.end() || at->port != port) {
            PortComparison fresh;
            fresh.port = port;
            at = all.insert(at, fresh);
        }
        return *at;
    };
    for (const PortLogStats& stats : first) {
        PortComparison& comparison = entry(stats.port);
        comparison.inFirst = true;
        comparison.first = stats;
    }
    for (const PortLogStats& stats : second) {
        PortComparison& comparison = entry(stats.port);
        comparison.inSecond = true;
        comparison.second = stats;
    }
    return all;
}

const char* const kComparisonHeaders[kComparisonColumns] = {
    "port",  "noise 1",    "noise 2",     "noise change", "SNR 1",
    "SNR 2", "SNR change", "max delta 1", "max delta 2",  "max delta change",
};

// None also tells ComparisonCells to leave the change cell empty, so any new reason for None
// blanks the cell too.
ChangeVerdict ComparisonVerdict(const PortComparison& c, int column) {
    if (!c.inFirst || !c.inSecond) {
        return ChangeVerdict::None;
    }
    // The change, signed so that more is better.
    double gain = 0;
    switch (column) {
        case kNoiseChangeColumn:
            if (!c.first.HasNoise() || !c.second.HasNoise()) {
                return ChangeVerdict::None;
            }
            // First less second, since less noise is better: from 12 to 9 the gain is 3 and the
            // verdict Better, while the cell shows "-3".
            gain = c.first.snr.NoisePeakToPeak() - c.second.snr.NoisePeakToPeak();
            break;
        case kSnrChangeColumn: {
            if (!c.first.HasSnr() || !c.second.HasSnr()) {
                return ChangeVerdict::None;
            }
            const double before = c.first.snr.Snr();
            const double after = c.second.snr.Snr();
            // Caught before the subtraction, as infinity less infinity is not a number and could
            // not be compared.
            if (std::isinf(before) && std::isinf(after)) {
                return ChangeVerdict::Same;
            }
            // From 10.00 to 10.04 the gain times ten rounds to 0, so the verdict is Same; to 10.06
            // it rounds to 1, so it is Better.
            gain = after - before;
            // Shown to a tenth: what shows as 0.0 is no change, whichever way it leans.
            if (std::lround(gain * 10) == 0) {
                return ChangeVerdict::Same;
            }
            break;
        }
        case kMaxDeltaChangeColumn:
            gain = static_cast<double>(c.second.maxDelta) - c.first.maxDelta;
            break;
        default:
            return ChangeVerdict::None;
    }
    if (gain > 0) {
        return ChangeVerdict::Better;
    }
    return gain < 0 ? ChangeVerdict::Worse : ChangeVerdict::Same;
}

std::vector<std::string> ComparisonCells(const PortComparison& c) {
    // All cells start empty, so a port found in one log only keeps blanks for the other log and
    // for the changes.
    std::vector<std::string> cells(kComparisonColumns);
    cells[0] = FormatText("%d", c.port);
    if (c.inFirst) {
        cells[1] = NoiseCell(c.first);
        cells[4] = SnrCell(c.first);
        cells[7] = FormatText("%d", c.first.maxDelta);
    }
    if (c.inSecond) {
        cells[2] = NoiseCell(c.second);
        cells[5] = SnrCell(c.second);
        cells[8] = FormatText("%d", c.second.maxDelta);
    }
    if (ComparisonVerdict(c, kNoiseChangeColumn) != ChangeVerdict::None) {
        cells[kNoiseChangeColumn] =
            FormatText("%+d", c.second.snr.NoisePeakToPeak() - c.first.snr.NoisePeakToPeak());
    }
    if (ComparisonVerdict(c, kSnrChangeColumn) != ChangeVerdict::None) {
        const double before = c.first.snr.Snr();
        const double after = c.second.snr.Snr();
        // Infinite figures get fixed texts instead of a computed difference; "+0.0" for two of
        // them agrees with the verdict Same.
        if (std::isinf(before) || std::isinf(after)) {
            cells[kSnrChangeColumn] = std::isinf(before) && std::isinf(after) ? "+0.0"
                                      : std::isinf(after)                     ? "+inf"
                                                                              : "-inf";
        } else {
            cells[kSnrChangeColumn] = FormatText("%+.1f", after - before);
        }
    }
    if (ComparisonVerdict(c, kMaxDeltaChangeColumn) != ChangeVerdict::None) {
        cells[kMaxDeltaChangeColumn] = FormatText("%+d", c.second.maxDelta - c.first.maxDelta);
    }
    return cells;
}

std::string ComparisonCsv(const std::vector<PortComparison>& comparisons) {
    std::string text = CsvLine(
        std::vector<std::string>(kComparisonHeaders, kComparisonHeaders + kComparisonColumns));
    for (const PortComparison& comparison : comparisons) {
        text += CsvLine(ComparisonCells(comparison));
    }
    return text;
}
