// PVTool's register reads through Debian's libftdi1 on the simulated libusb, whose bulk IN
// holds a transfer as the chip does: until a packet's worth of replies, a Send Immediate, or
// the latency timer (16 ms, as the link sets it). The link ends every read with a Send
// Immediate, so its waits should be the replies' own: the wall time of a read beside its bus
// time and USB latency, and the count of transfers the timer ended (latency_timer) per read.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/per_byte_ack_master.h"
#include "bench/timed_bench.h"
#include "link/error_text.h"
#include "link/ftd2xx_binding.h"
#include "link/ftdi1_backend.h"
#include "link/my_ft_spi.h"
#include "sim/pvsim.h"

namespace {

using timedbench::PerIteration;

constexpr uint8_t kChip = 0x2C;         // PV9142 of the default bench
constexpr int kFirstRegister = 0x0100;  // plain registers: they hold still while scanning

void BM_ReadOverLibusb(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const long latencyUs = static_cast<long>(state.range(1));
    CMyFtSpi::SetRestingWait(static_cast<int>(state.range(2)));
    // libftdi1's calls alone, as for a version whose ftdi_context the backend does not know.
    SetFtdi1PublicCallsOnly(state.range(3) != 0);
    SetAdapterLibraryChoice(AdapterLibraryChoice::LibFtdi1Only);
    SetFtdi1LibraryName(PV_SYSTEM_LIBFTDI1);
    timedbench::ResetBench(latencyUs);
    PerByteAckMaster adapter;
    if (!adapter.OpenI2c() || !adapter.SwitchToHardwareMode(kChip)) {
        state.SkipWithError(GetErrorText());
        return;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(count));
    pvsim_clear_records();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!adapter.ReadRegs(kChip, kFirstRegister, buffer.data(), count)) {
            state.SkipWithError(GetErrorText());
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    const double wallUs = timedbench::MicrosecondsSince(start);
    state.counters["bulk_in"] = PerIteration(static_cast<double>(pvsim_calls("usb_bulk_in")));
    state.counters["latency_timer"] =
        PerIteration(static_cast<double>(pvsim_calls("usb_latency_timer")));
    state.counters["bus_us"] = PerIteration(pvsim_bus_time_us());
    state.counters["wait_us"] = PerIteration(pvsim_reply_wait_us());
    state.counters["host_us"] = PerIteration(wallUs - pvsim_reply_wait_us());
    adapter.Close();
    CMyFtSpi::SetRestingWait(0);
    SetFtdi1PublicCallsOnly(false);
}

BENCHMARK(BM_ReadOverLibusb)
    ->ArgNames({"regs", "usb_us", "resting", "public"})
    ->Args({1, 125, 0, 0})
    ->Args({42, 125, 0, 0})
    ->Args({42, 125, 1, 0})
    ->Args({256, 125, 0, 0})
    ->Args({42, 1000, 0, 0})
    ->Args({1, 125, 0, 1})
    ->Args({42, 125, 0, 1})
    ->Args({42, 125, 1, 1})
    ->Args({256, 125, 0, 1})
    ->Args({42, 1000, 0, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
