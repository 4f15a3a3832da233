// Host cost of one scan sample (raw counts, thresholds, button status) on the simulated bench,
// with the bus time the simulated adapter computed for its three exchanges.

#include <benchmark/benchmark.h>

#include "chip/chip_device.h"
#include "link/error_text.h"
#include "pvsim.h"

namespace {

void BM_ScanSample(benchmark::State& state) {
    pvsim_reset();
    ChipDevice chip;
    if (!chip.Open(FAMILY_PV914X, 0x2C) || !chip.CaptureReference()) {
        state.SkipWithError(GetErrorText());
        return;
    }
    int32_t signal[kMaxPorts], raw[kMaxPorts], threshold[kMaxPorts], reference[kMaxPorts];
    int32_t status[kMaxPorts];
    pvsim_clear_records();
    for (auto _ : state) {
        if (!chip.ReadScan(signal, raw, threshold, reference) || !chip.ReadButtonStatus(status)) {
            state.SkipWithError(GetErrorText());
            break;
        }
        benchmark::DoNotOptimize(signal);
    }
    const double samples = static_cast<double>(state.iterations());
    state.counters["bus_us"] = pvsim_bus_time_us() / samples;
    state.counters["usb_writes"] = static_cast<double>(pvsim_calls("FT_Write")) / samples;
    state.counters["bytes_out"] = static_cast<double>(pvsim_bytes_written()) / samples;
    state.counters["bytes_in"] = static_cast<double>(pvsim_bytes_read()) / samples;
}
BENCHMARK(BM_ScanSample)->Unit(benchmark::kMicrosecond);

}  // namespace
