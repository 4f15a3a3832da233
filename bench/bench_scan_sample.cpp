// One scan sample (raw counts, thresholds, button status) as the chip object reads it on the
// simulated bench, with the bus time of its three exchanges; with the replies at once (usb_us
// -1: the host's own work, the simulator's included) and with the reply timing on.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/timed_bench.h"
#include "chip/chip_device.h"
#include "link/error_text.h"
#include "sim/pvsim.h"

namespace {

using timedbench::kRepliesAtOnce;
using timedbench::PerIteration;

void BM_ScanSample(benchmark::State& state) {
    const long latencyUs = static_cast<long>(state.range(0));
    timedbench::ResetBench(latencyUs);
    ChipDevice chip;
    if (!chip.Open(FAMILY_PV914X, 0x2C) || !chip.CaptureReference()) {
        state.SkipWithError(GetErrorText());
        return;
    }
    int32_t signal[kMaxPorts], raw[kMaxPorts], threshold[kMaxPorts], reference[kMaxPorts];
    int32_t status[kMaxPorts];
    pvsim_clear_records();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!chip.ReadScan(signal, raw, threshold, reference) || !chip.ReadButtonStatus(status)) {
            state.SkipWithError(GetErrorText());
            break;
        }
        benchmark::DoNotOptimize(signal);
    }
    const double wallUs = timedbench::MicrosecondsSince(start);
    state.counters["bus_us"] = PerIteration(pvsim_bus_time_us());
    state.counters["usb_writes"] = PerIteration(static_cast<double>(pvsim_calls("FT_Write")));
    state.counters["bytes_out"] = PerIteration(static_cast<double>(pvsim_bytes_written()));
    state.counters["bytes_in"] = PerIteration(static_cast<double>(pvsim_bytes_read()));
    state.counters["wait_us"] = PerIteration(pvsim_reply_wait_us());
    state.counters["host_us"] = PerIteration(wallUs - pvsim_reply_wait_us());
}
BENCHMARK(BM_ScanSample)
    ->ArgName("usb_us")
    ->Arg(kRepliesAtOnce)
    ->Arg(125)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
