// A log read back for review from any bytes, and its statistics. What must hold: no crash; a
// refused text leaves no sample; a read log has samples, each value of a port the log lists
// or none, its markers on its samples, its skipped lines in order within the file and said in
// the note; the statistics of any stretch count no more samples than it holds and no negative
// noise.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scan/chart_history.h"
#include "scan/log_statistics.h"
#include "scan/review_log.h"

namespace {

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReviewLog log;
    const ReviewLogStatus status =
        log.Read(std::string_view(reinterpret_cast<const char*>(data), size));
    Require(SkippedLinesNote(log).empty() == log.skipped().empty());
    int previous = 0;
    for (const SkippedLine& skipped : log.skipped()) {
        Require(skipped.line > previous && skipped.line <= log.lines() && !skipped.why.empty());
        previous = skipped.line;
    }
    if (status != ReviewLogStatus::Ok) {
        Require(log.Count() == 0 && log.ports().empty());
        return 0;
    }
    Require(log.Count() > 0 && !log.ports().empty() && log.TimeMs(0) == 0);
    for (int k = 0; k < log.Count(); ++k) {
        for (int port = 0; port < ReviewLog::kWidth; ++port) {
            if (log.Signal(k)[port] == CHART_NO_VALUE) {
                continue;
            }
            bool listed = false;
            for (int p : log.ports()) {
                listed = listed || p == port;
            }
            Require(listed);
        }
    }
    for (const ChartMarker& marker : log.markers().all()) {
        Require(marker.sample >= 0 && marker.sample < log.Count());
    }
    const LogStretch stretches[] = {WholeLog(log), {log.Count() / 3, log.Count() / 2 + 1}};
    for (const LogStretch& stretch : stretches) {
        for (const PortLogStats& stats : LogStatistics(log, stretch)) {
            Require(stats.samples > 0 && stats.samples <= stretch.count);
            Require(stats.snr.samples + stats.snr.touchSamples <= stats.samples);
            Require(!stats.HasNoise() || stats.snr.NoisePeakToPeak() >= 0);
        }
    }
    return 0;
}
