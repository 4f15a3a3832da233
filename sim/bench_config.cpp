#include "sim/bench_config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>

#include "sim/fault_set.h"

namespace {

const char* const DefaultBench =
    "; One FT2232H module, listed as its two channels; two chips on channel A's bus.\n"
    "[Adapter0]\n"
    "description = FT2232H MiniModule A\n"
    "serial = PV01A1B2A\n"
    "type = 6\n"
    "[Adapter1]\n"
    "description = FT2232H MiniModule B\n"
    "serial = PV01A1B2B\n"
    "type = 6\n"
    "[Chip0]\n"
    "adapter = 0\n"
    "address = 0x2C\n"
    "model = 9142\n"
    "scan_enable = 0x07FFFF\n"
    "[Chip1]\n"
    "adapter = 0\n"
    "address = 0x2E\n"
    "model = 9146\n"
    "scan_enable = 0x1FF3FF\n";

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) {
        ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) {
        --e;
    }
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

bool number(const std::string& text, int base, long* out) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *out = v;
    return true;
}

// "Adapter3" -> 3 for prefix "adapter".
bool sectionIndex(const std::string& name, const char* prefix, long* out) {
    const std::string p = prefix;
    if (name.size() <= p.size() || name.compare(0, p.size(), p) != 0) {
        return false;
    }
    const std::string digits = name.substr(p.size());
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return false;
    }
    return number(digits, 10, out);
}

struct Section {
    std::string name;  // lower case
    std::vector<std::pair<std::string, std::string>> keys;
    int line = 0;
};

}  // namespace

const char* BenchConfig::defaultText() {
    return DefaultBench;
}

BenchConfig BenchConfig::defaults() {
    std::string error;
    return *parse(DefaultBench, &error);
}

std::optional<BenchConfig> BenchConfig::parse(const std::string& text, std::string* error) {
    std::vector<Section> sections;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']') {
                return fail("bad section header");
            }
            sections.push_back({lower(trim(line.substr(1, line.size() - 2))), {}, lineNo});
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || sections.empty()) {
            return fail("expected key = value inside a section");
        }
        sections.back().keys.emplace_back(lower(trim(line.substr(0, eq))),
                                          trim(line.substr(eq + 1)));
    }

    BenchConfig config;
    std::map<long, AdapterDesc> adapters;
    std::map<long, std::pair<ChipDesc, long>> chips;  // chip, its adapter section number
    for (const Section& section : sections) {
        lineNo = section.line;
        long index = 0;
        if (sectionIndex(section.name, "adapter", &index)) {
            AdapterDesc desc;
            for (const auto& [key, value] : section.keys) {
                long n = 0;
                if (key == "description") {
                    desc.description = value;
                } else if (key == "serial") {
                    desc.serial = value;
                } else if (key == "type" && number(value, 0, &n) && n >= 0) {
                    desc.type = static_cast<unsigned>(n);
                } else if (key == "busy" && number(value, 0, &n)) {
                    desc.busy = n != 0;
                } else if (key == "usb_latency_us" && number(value, 0, &n) && n >= 0) {
                    desc.usbLatencyUs = static_cast<double>(n);
                } else {
                    return fail("bad adapter key or value: " + key);
                }
            }
            if (!adapters.emplace(index, desc).second) {
                return fail("adapter section given twice");
            }
        } else if (sectionIndex(section.name, "chip", &index)) {
            ChipDesc desc;
            long adapter = 0;
            bool haveAddress = false;
            for (const auto& [key, value] : section.keys) {
                long n = 0;
                if (key == "adapter" && number(value, 0, &n)) {
                    adapter = n;
                } else if (key == "address" && number(value, 0, &n) && n >= 0 && n <= 0xFE &&
                           (n & 1) == 0) {
                    desc.address = static_cast<std::uint8_t>(n);
                    haveAddress = true;
                } else if (key == "model") {
                    std::string id = lower(value);
                    if (id.rfind("pv", 0) == 0) {
                        id = id.substr(2);
                    }
                    if (!number(id, 16, &n) || n < 0 || n > 0xFFFF) {
                        return fail("bad chip model: " + value);
                    }
                    desc.chipId = static_cast<std::uint16_t>(n);
                } else if (key == "scan_enable" && number(value, 0, &n) && n >= 0 &&
                           n <= 0xFFFFFF) {
                    desc.scanEnable = static_cast<std::uint32_t>(n);
                } else if (key == "touches" && number(value, 0, &n)) {
                    desc.touches = n != 0;
                } else if (key == "noise" && number(value, 0, &n) && n >= 0) {
                    desc.noise = static_cast<double>(n);
                } else {
                    return fail("bad chip key or value: " + key);
                }
            }
            if (!haveAddress) {
                return fail("chip without an address");
            }
            if (!chips.emplace(index, std::make_pair(desc, adapter)).second) {
                return fail("chip section given twice");
            }
        } else if (section.name == "faults") {
            for (const auto& [key, value] : section.keys) {
                FaultDesc fault;
                std::string name = key;
                const std::size_t dot = key.find('.');
                if (dot != std::string::npos) {
                    long chip = 0;
                    if (!number(key.substr(0, dot), 0, &chip) || chip < 0 || chip > 0xFE) {
                        return fail("bad chip in fault: " + key);
                    }
                    fault.chip = static_cast<int>(chip);
                    name = key.substr(dot + 1);
                }
                if (!FaultSet::find(name, fault.chip >= 0) || !number(value, 0, &fault.value)) {
                    return fail("bad fault: " + key);
                }
                fault.name = name;
                config.faults.push_back(fault);
            }
        } else {
            return fail("unknown section [" + section.name + "]");
        }
    }

    std::map<long, int> position;  // adapter section number -> device index
    for (const auto& [index, desc] : adapters) {
        position[index] = static_cast<int>(config.adapters.size());
        config.adapters.push_back(desc);
    }
    for (auto& [index, entry] : chips) {
        auto& [desc, adapter] = entry;
        const auto found = position.find(adapter);
        if (found == position.end()) {
            *error = "chip" + std::to_string(index) + " names a missing adapter";
            return std::nullopt;
        }
        desc.adapter = found->second;
        for (const ChipDesc& other : config.chips) {
            if (other.adapter == desc.adapter && other.address == desc.address) {
                *error = "two chips at one address on one bus";
                return std::nullopt;
            }
        }
        config.chips.push_back(desc);
    }
    for (const FaultDesc& fault : config.faults) {
        if (fault.chip >= 0 &&
            std::none_of(config.chips.begin(), config.chips.end(),
                         [&](const ChipDesc& c) { return c.address == fault.chip; })) {
            *error = "fault for a chip that is not on the bench: " + fault.name;
            return std::nullopt;
        }
    }
    return config;
}
