#pragma once

// What the benchmarks on the simulated bench share: a fresh bench with its reply timing at a
// USB latency (or off), and counters averaged per iteration.

#include <benchmark/benchmark.h>

#include <chrono>

#include "sim/pvsim.h"

namespace timedbench {

// As a latency argument: reply timing off, replies at once (the host's own work alone).
inline constexpr long kRepliesAtOnce = -1;

// A bench afresh (the default one, or one described as PVSIM_CONFIG text), with replies after
// their bus time and latencyUs of USB latency. False for a description the bench refuses.
inline bool ResetBench(long latencyUs, const char* config = nullptr) {
    pvsim_reply_timing(latencyUs != kRepliesAtOnce ? 1 : 0);
    if (config != nullptr) {
        if (pvsim_configure(config) == 0) {
            return false;
        }
    } else {
        pvsim_reset();
    }
    if (latencyUs != kRepliesAtOnce) {
        pvsim_usb_latency_us(latencyUs);
    }
    return true;
}

inline benchmark::Counter PerIteration(double total) {
    return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
}

inline double MicrosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace timedbench
