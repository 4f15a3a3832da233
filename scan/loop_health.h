#pragma once

#include <array>
#include <cstdint>
#include <string>

// How well the scan loop keeps its period since Start: the rate reached over the last second,
// the ticks that began more than kLateMs after their time, and the ticks whose reads failed.
// Times are milliseconds of a steady clock that the caller reads (and tests step).
//
// A tick's time is its predecessor's time plus the period; a tick that comes a whole period
// or more late starts the schedule afresh from itself, as the page's timer does after it
// skips ticks it could not deliver.
class LoopHealth {
public:
    static constexpr int kLateMs = 5;
    static constexpr int kWindowMs = 1000;

    // Start was pressed at nowMs: the first tick is due one period later; counts start at 0.
    void Start(int64_t nowMs, int periodMs);
    // The timer was started afresh at nowMs (its phase may differ from the old one's): the next
    // tick is due one period later; the counts go on.
    void Resync(int64_t nowMs) { due_ = nowMs + periodMs_; }
    // A tick began at nowMs; readOk is false when its reads failed. True when a second has
    // passed since Start or since the last time it said so: the line is due again.
    bool Tick(int64_t nowMs, bool readOk);

    // Ticks per second over the last second (0 before two ticks).
    double RateHz() const;
    int lateTicks() const { return late_; }
    int ticks() const { return ticks_; }
    // The late ticks' share of the ticks since Start, in per cent (0 before a tick).
    double LatePercent() const;
    // The most any tick began after its time, in ms (0 when none began after it).
    int64_t worstLateMs() const { return worstLate_; }
    // How long after their time the ticks began on average, in ms (an early tick counts 0).
    double MeanLateMs() const { return ticks_ > 0 ? static_cast<double>(totalLate_) / ticks_ : 0; }
    int failedReads() const { return failed_; }
    // The last tick came a whole period late or more and started the schedule afresh.
    bool restarted() const { return restarted_; }
    // "Scan rate 49.8 Hz, late ticks 3 (0.6 %), failed reads 0".
    std::string Line() const;

private:
    // The latest tick times, newest at (next_ - 1); more than a second's worth at 50 Hz.
    static constexpr int kKept = 128;
    std::array<int64_t, kKept> times_{};
    int kept_ = 0;
    int next_ = 0;
    int64_t now_ = 0;
    int64_t due_ = 0;
    int64_t lineAt_ = 0;
    int periodMs_ = 20;
    int late_ = 0;
    int ticks_ = 0;
    int64_t worstLate_ = 0;
    int64_t totalLate_ = 0;
    int failed_ = 0;
    bool restarted_ = false;
};
