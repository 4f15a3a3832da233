#ifndef PVSIM_BENCH_CONFIG_H
#define PVSIM_BENCH_CONFIG_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/d2xx_abi.h"

struct AdapterDesc {
    std::string description;
    std::string serial;
    unsigned type = FT_DEVICE_2232H;
    bool busy = false;
    double usbLatencyUs = 125;  // added to the bus time before a stream's replies reach the host
    // From one pin-setting command's change to the next: 0.5 us, as measured on an FT2232H.
    double pinCommandUs = 0.5;
};

struct ChipDesc {
    int adapter = 0;  // index into the adapter list
    std::uint8_t address = 0;
    std::uint16_t chipId = 0x9142;
    std::uint32_t scanEnable = 0x1FFFFF;
    bool touches = true;
    double noise = 4.0;
};

struct FaultDesc {
    std::string name;
    int chip = -1;  // slave address byte for a chip fault
    long value = 0;
};

// A bench described as data: adapters in device-index order, chips on their buses, faults.
// Parsed from the INI text of PVSIM_CONFIG (sim/README.md).
class BenchConfig {
public:
    std::vector<AdapterDesc> adapters;
    std::vector<ChipDesc> chips;
    std::vector<FaultDesc> faults;
    // The version the libftdi1 face reports, major × 100 + minor ([Libftdi1] version = 1.5).
    long libftdi1Version = 105;

    static const char* defaultText();
    static BenchConfig defaults();
    // Nothing (and a reason in *error) for text that cannot describe a bench.
    static std::optional<BenchConfig> parse(const std::string& text, std::string* error);
};

#endif
