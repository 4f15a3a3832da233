/*
 * Spreads the ticks of several schedules over a period by placing each newcomer in the middle of
 * the widest free gap. Joining reduces the stored origins to phases, picks the gap and stores the
 * new origin, which later joins then take into account until it leaves.
 */
#include "scan/scan_phases.h"

#include <algorithm>

namespace {

// The remainder takes the sign of the dividend, and target - nowMs is usually negative: -991 with
// period 20 gives 9, not -11.
int64_t Modulo(int64_t value, int64_t period) {
    const int64_t r = value % period;
    return r < 0 ? r + period : r;
}

}  // namespace

int ScanPhases::Join(const void* who, int64_t nowMs, int periodMs) {
    // Removed first, so a schedule that joins again does not avoid its own old phase.
    Leave(who);
    const int64_t period = std::max(periodMs, 1);
    int delay = 0;
    if (!origins_.empty()) {
        std::vector<int64_t> phases;
        for (const auto& [other, origin] : origins_) {
            phases.push_back(Modulo(origin, period));
        }
        std::sort(phases.begin(), phases.end());
        // The widest gap between neighbouring phases, round the end of the period; the first
        // of equal gaps.
        int64_t gapStart = phases.back();
        int64_t gap = phases.front() + period - phases.back();
        for (std::size_t i = 1; i < phases.size(); ++i) {
            if (phases[i] - phases[i - 1] > gap) {
                gapStart = phases[i - 1];
                gap = phases[i] - phases[i - 1];
            }
        }
        // With phases 0 and 5 in a period of 20, the widest gap is 15 from 5, so the target is 12;
        // at nowMs 1003 the delay is 9.
        const int64_t target = Modulo(gapStart + gap / 2, period);
        delay = static_cast<int>(Modulo(target - nowMs, period));
    }
    origins_.emplace_back(who, nowMs + delay);
    return delay;
}

void ScanPhases::Leave(const void* who) {
    origins_.erase(std::remove_if(origins_.begin(), origins_.end(),
                                  [who](const auto& entry) { return entry.first == who; }),
                   origins_.end());
}

ScanPhases& ScanPhases::Shared() {
    static ScanPhases phases;
    return phases;
}
