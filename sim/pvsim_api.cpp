// The pvsim_ control interface over the process's one bench.
#include <cstdint>
#include <string>

#pragma GCC visibility push(default)
#include "sim/pvsim.h"
#pragma GCC visibility pop

#include "sim/chip_registers.h"
#include "sim/sim_bench.h"

namespace {
// Every entry point goes through here, so whichever one a test calls first also builds the bench
// from the environment.
SimBench& bench() {
    return SimBench::instance();
}

// The end of the range may touch the register count but not pass it: with 512 registers, reg 508
// with count 4 is accepted and reg 508 with count 5 is not. A count of 0 passes even at reg 512.
bool inRange(int reg, int count) {
    return reg >= 0 && count >= 0 && reg + count <= chipreg::Count;
}
}  // namespace

extern "C" {

void pvsim_reset(void) {
    bench().reset();
}

int pvsim_configure(const char* ini_text) {
    // The null test has to come first, because configure takes a std::string and building one from
    // a null pointer is undefined.
    return ini_text && bench().configure(ini_text) ? 1 : 0;
}

int pvsim_chip_read(int slave_byte, int reg, unsigned char* dst, int count) {
    // The chip is looked up on each call and the pointer is not kept: a reset or configure
    // destroys the bench's devices and builds new ones.
    ChipModel* chip = bench().chip(slave_byte);
    if (!chip || !inRange(reg, count) || (count > 0 && !dst)) {
        return 0;
    }
    if (count > 0) {  // an empty range may come without a buffer: nothing to copy into
        chip->peek(reg, dst, count);
    }
    return 1;
}

int pvsim_chip_write(int slave_byte, int reg, const unsigned char* src, int count) {
    ChipModel* chip = bench().chip(slave_byte);
    if (!chip || !inRange(reg, count) || (count > 0 && !src)) {
        return 0;
    }
    if (count > 0) {
        chip->poke(reg, src, count);
    }
    return 1;
}

int pvsim_set_fault(const char* name, long value) {
    return name && bench().setFault(name, value) ? 1 : 0;
}

int pvsim_replug(int last) {
    return bench().replug(last != 0);
}

int pvsim_chip_fault(int slave_byte, const char* name, long value) {
    return name && bench().chipFault(slave_byte, name, value) ? 1 : 0;
}

void pvsim_clear_records(void) {
    // Only the records are emptied here; faults, chips, handles and the clock keep their state.
    bench().records().clear();
}

long pvsim_calls(const char* entry_point) {
    return entry_point ? bench().records().calls(entry_point) : 0;
}

long pvsim_bytes_written(void) {
    return bench().records().bytesWritten();
}
long pvsim_bytes_read(void) {
    return bench().records().bytesRead();
}
double pvsim_bus_time_us(void) {
    return bench().records().busTimeUs();
}
double pvsim_last_write_bus_time_us(void) {
    return bench().records().lastWriteBusTimeUs();
}
const char* pvsim_trace_text(void) {
    // The bench owns the text. A caller that needs it later should copy it before making a call
    // that records or clears anything.
    return bench().records().traceText().c_str();
}
const char* pvsim_bus_log(void) {
    return bench().records().busLog().c_str();
}
int pvsim_violation_count(void) {
    return bench().records().violationCount();
}
const char* pvsim_violation(int index) {
    return bench().records().violationText(index);
}
int pvsim_timing_violation_count(void) {
    return bench().records().timingViolationCount();
}
const char* pvsim_timing_violation(int index) {
    return bench().records().timingViolationText(index);
}
int pvsim_low_pins(int adapter_index) {
    return bench().lowPins(adapter_index);
}

double pvsim_reply_wait_us(void) {
    return bench().records().replyWaitUs();
}

double pvsim_write_cpu_us(void) {
    return bench().records().writeCpuUs();
}

void pvsim_reply_timing(int on) {
    bench().setReplyTiming(on != 0);
}
int pvsim_pin_command_ns(long ns) {
    // Nanoseconds become the microseconds the engine works in: 500 gives 0.5, and the least
    // accepted value of 50 gives 0.05.
    return bench().setPinCommandUs(static_cast<double>(ns) / 1000.0) ? 1 : 0;
}
int pvsim_usb_latency_us(long us) {
    return bench().setUsbLatency(static_cast<double>(us)) ? 1 : 0;
}

void pvsim_freeze_time(int frozen) {
    bench().clock().freeze(frozen != 0);
}
void pvsim_advance_ms(long ms) {
    bench().clock().advance(static_cast<double>(ms));
}
double pvsim_time_ms(void) {
    return bench().clock().nowMs();
}
void pvsim_seed(unsigned start) {
    bench().setRandomStart(start);
}

int pvsim_touch(int slave_byte, int port, int counts) {
    ChipModel* chip = bench().chip(slave_byte);
    // ScanModel::touch indexes its array without a check of its own, so the port has to be bounded
    // before the call. A count of 0 is let through because it releases the port.
    if (!chip || port < 0 || port >= chipreg::Ports || counts < 0) {
        return 0;
    }
    chip->touch(port, counts);
    return 1;
}

}  // extern "C"
