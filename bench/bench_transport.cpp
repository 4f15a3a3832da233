// Register accesses over the simulated adapter with its reply timing on: PVTool's one stream per
// access (CMyFtI2c::ReadRegs / WriteRegs, which a connection's ReadRegs / WriteRegs call)
// beside the same access with a USB round trip per written byte (PerByteAckMaster), at USB
// latencies of 0, 125 us and 1 ms, and with the replies at once (usb_us -1: the host's own
// work alone, the simulator's included). Both ways are checked to give the same bytes first.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/per_byte_ack_master.h"
#include "bench/timed_bench.h"
#include "link/error_text.h"
#include "link/my_ft_i2c.h"
#include "link/my_ft_spi.h"
#include "sim/pvsim.h"

namespace {

using timedbench::kRepliesAtOnce;
using timedbench::PerIteration;

constexpr uint8_t kChip = 0x2C;         // PV9142 of the default bench
constexpr int kFirstRegister = 0x0100;  // plain registers: they hold still while scanning

enum class Way { OneExchange, AckEachByte };

std::vector<uint8_t> Pattern(int count, int first) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(first + 29 * i);
    }
    return bytes;
}

std::vector<uint8_t> ChipBytes(int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    pvsim_chip_read(kChip, kFirstRegister, bytes.data(), count);
    return bytes;
}

int Access(PerByteAckMaster& adapter, Way way, bool read, uint8_t* buffer, int count) {
    if (read) {
        return way == Way::OneExchange
                   ? adapter.ReadRegs(kChip, kFirstRegister, buffer, count)
                   : adapter.ReadRegsAckingEachByte(kChip, kFirstRegister, buffer, count);
    }
    return way == Way::OneExchange
               ? adapter.WriteRegs(kChip, kFirstRegister, buffer, count)
               : adapter.WriteRegsAckingEachByte(kChip, kFirstRegister, buffer, count);
}

// Both ways read the chip's bytes, or leave the chip holding the bytes written, and the bus
// saw well-formed I2C. Empty, or what went wrong.
std::string SameResultBothWays(PerByteAckMaster& adapter, bool read, int count) {
    for (const Way way : {Way::OneExchange, Way::AckEachByte}) {
        const char* name = way == Way::OneExchange ? "one exchange" : "ack each byte";
        std::vector<uint8_t> bytes = Pattern(count, way == Way::OneExchange ? 0x21 : 0x47);
        if (read) {
            pvsim_chip_write(kChip, kFirstRegister, bytes.data(), count);
            bytes.assign(bytes.size(), 0);
        }
        if (!Access(adapter, way, read, bytes.data(), count)) {
            return std::string(name) + ": " + GetErrorText();
        }
        if (bytes != ChipBytes(count)) {
            return std::string(name) + ": not the chip's bytes";
        }
    }
    if (pvsim_violation_count() > 0) {
        return pvsim_violation(0);
    }
    return "";
}

void Run(benchmark::State& state, Way way, bool read, int resting = 0) {
    CMyFtSpi::SetRestingWait(resting);
    const int count = static_cast<int>(state.range(0));
    const long latencyUs = static_cast<long>(state.range(1));
    timedbench::ResetBench(latencyUs);
    PerByteAckMaster adapter;
    if (!adapter.OpenI2c() || !adapter.SwitchToHardwareMode(kChip)) {
        state.SkipWithError(GetErrorText());
        return;
    }
    const std::string wrong = SameResultBothWays(adapter, read, count);
    if (!wrong.empty()) {
        state.SkipWithError(wrong.c_str());
        return;
    }
    std::vector<uint8_t> buffer = Pattern(count, 0x5A);
    pvsim_clear_records();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!Access(adapter, way, read, buffer.data(), count)) {
            state.SkipWithError(GetErrorText());
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    const double wallUs =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.counters["usb_writes"] = PerIteration(static_cast<double>(pvsim_calls("FT_Write")));
    state.counters["usb_reads"] = PerIteration(static_cast<double>(pvsim_calls("FT_Read")));
    state.counters["out_B"] = PerIteration(static_cast<double>(pvsim_bytes_written()));
    state.counters["in_B"] = PerIteration(static_cast<double>(pvsim_bytes_read()));
    state.counters["bus_us"] = PerIteration(pvsim_bus_time_us());
    state.counters["wait_us"] = PerIteration(pvsim_reply_wait_us());
    state.counters["host_us"] = PerIteration(wallUs - pvsim_reply_wait_us());
    adapter.Close();
    CMyFtSpi::SetRestingWait(0);
}

void BM_Read(benchmark::State& state, Way way) {
    Run(state, way, true);
}
// PVTool's access with the resting reply wait (a rest of 20 us between looks at the queue):
// the CPU column against the busy poll's.
void BM_ReadResting(benchmark::State& state) {
    Run(state, Way::OneExchange, true, 1);
}
void BM_Write(benchmark::State& state, Way way) {
    Run(state, way, false);
}

// A chip ID byte, the 42 registers of a scan result, a whole 256-register page; a write of 40.
void Shapes(benchmark::internal::Benchmark* b, std::initializer_list<long> counts) {
    b->ArgNames({"regs", "usb_us"});
    for (const long count : counts) {
        for (const long latency : {kRepliesAtOnce, 0L, 125L, 1000L}) {
            b->Args({count, latency});
        }
    }
    b->UseRealTime()->Unit(benchmark::kMicrosecond);
}
void ReadShapes(benchmark::internal::Benchmark* b) {
    Shapes(b, {1, 42, 256});
}
void WriteShapes(benchmark::internal::Benchmark* b) {
    Shapes(b, {40});
}

BENCHMARK_CAPTURE(BM_Read, one_exchange, Way::OneExchange)->Apply(ReadShapes);
BENCHMARK_CAPTURE(BM_Read, ack_each_byte, Way::AckEachByte)->Apply(ReadShapes);
BENCHMARK(BM_ReadResting)
    ->ArgNames({"regs", "usb_us"})
    ->Args({42, 125})
    ->Args({42, 1000})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Write, one_exchange, Way::OneExchange)->Apply(WriteShapes);
BENCHMARK_CAPTURE(BM_Write, ack_each_byte, Way::AckEachByte)->Apply(WriteShapes);

// The bus probe of 7-bit addresses 0x08..0x77: all 112 address-only transactions in one
// exchange (CMyFtI2c::ProbeSlaves, as pvtool-cli probe sends them), beside one exchange per
// address.
void BM_Probe(benchmark::State& state, Way way) {
    const long latencyUs = static_cast<long>(state.range(0));
    timedbench::ResetBench(latencyUs);
    CMyFtI2c adapter;
    if (!adapter.OpenI2c()) {
        state.SkipWithError(GetErrorText());
        return;
    }
    std::vector<uint8_t> slaves;
    for (int address = 0x08; address <= 0x77; ++address) {
        slaves.push_back(static_cast<uint8_t>(address << 1));
    }
    std::vector<uint8_t> answered(slaves.size());
    pvsim_clear_records();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int ok = 1;
        if (way == Way::OneExchange) {
            ok = adapter.ProbeSlaves(slaves.data(), static_cast<int>(slaves.size()),
                                     answered.data());
        } else {
            for (size_t i = 0; i < slaves.size() && ok; ++i) {
                ok = adapter.ProbeSlaves(&slaves[i], 1, &answered[i]);
            }
        }
        if (!ok || answered[(0x2C >> 1) - 0x08] != 1 || answered[0] != 0) {
            state.SkipWithError("the probe did not find the bench's chips");
            break;
        }
    }
    const double wallUs = timedbench::MicrosecondsSince(start);
    state.counters["usb_writes"] = PerIteration(static_cast<double>(pvsim_calls("FT_Write")));
    state.counters["out_B"] = PerIteration(static_cast<double>(pvsim_bytes_written()));
    state.counters["bus_us"] = PerIteration(pvsim_bus_time_us());
    state.counters["wait_us"] = PerIteration(pvsim_reply_wait_us());
    state.counters["host_us"] = PerIteration(wallUs - pvsim_reply_wait_us());
    adapter.Close();
}
void ProbeShapes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"usb_us"});
    for (const long latency : {kRepliesAtOnce, 125L, 1000L}) {
        b->Args({latency});
    }
    b->UseRealTime()->Unit(benchmark::kMicrosecond);
}
BENCHMARK_CAPTURE(BM_Probe, one_exchange, Way::OneExchange)->Apply(ProbeShapes);
BENCHMARK_CAPTURE(BM_Probe, one_per_address, Way::AckEachByte)->Apply(ProbeShapes);

}  // namespace
