// Host CPU time of register accesses through OpenConnection against the simulated bench, with
// what each access costs on the wire: the simulated I2C bus time of its one USB write and the
// MPSSE bytes written and read.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "link/conn_interface.h"
#include "link/error_text.h"
#include "pvsim.h"

namespace {

constexpr int kChip = 0x2C;  // PV9142 of the default bench

void ReportWire(benchmark::State& state) {
    const double accesses = static_cast<double>(state.iterations());
    state.counters["bus_us"] = pvsim_last_write_bus_time_us();
    state.counters["mpsse_out_B"] = static_cast<double>(pvsim_bytes_written()) / accesses;
    state.counters["mpsse_in_B"] = static_cast<double>(pvsim_bytes_read()) / accesses;
}

// One access per iteration, of state.range(0) registers from firstRegister.
void RunAccess(benchmark::State& state, bool read, int firstRegister) {
    const int count = static_cast<int>(state.range(0));
    pvsim_reset();
    ConnInterface* conn = OpenConnection(CONN_I2C, kChip, 0);
    if (conn == nullptr) {
        state.SkipWithError(GetErrorText());
        return;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(count), 0x5A);
    pvsim_clear_records();
    for (auto _ : state) {
        const int ok = read ? conn->ReadRegs(conn, firstRegister, buffer.data(), count)
                            : conn->WriteRegs(conn, firstRegister, buffer.data(), count);
        if (!ok) {
            state.SkipWithError(GetErrorText());
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportWire(state);
    conn->Close(conn);
}

void BM_ReadRegisters(benchmark::State& state) {
    RunAccess(state, true, 0x0000);
}
void BM_WriteRegisters(benchmark::State& state) {
    RunAccess(state, false, 0x0100);
}

// One chip ID byte, the 42 bytes of a scan result read, a whole 256-register page read.
BENCHMARK(BM_ReadRegisters)->Arg(1)->Arg(42)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteRegisters)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
