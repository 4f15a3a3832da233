/*
 * Turns INI-style text into a BenchConfig of adapters, chips, faults and a library version, or
 * into one error message. Parsing runs in three steps: readSections splits the text into
 * lower-case sections and keys, readSection takes each section into a Described by way of the key
 * tables, and place resolves what spans sections. Chips name adapters by section number until
 * place turns those into device indexes, so sections may come in any order. The first error ends
 * the parse.
 */
#include "sim/bench_config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>

#include "sim/fault_set.h"

namespace {

// A pin-setting command takes at least its three bytes' 60 MHz engine cycles.
constexpr long MinimumPinCommandNs = 50;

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

// Succeeds only when strtol consumes the whole text without overflow, so "12x" and an empty value
// fail and *out keeps its old value. Base 0 follows C notation: "0x10" is 16 and "010" is 8.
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
    // The name must be longer than the prefix, so a bare "adapter" has no index. Names arrive in
    // lower case, and the prefix must be given that way too.
    if (name.size() <= p.size() || name.compare(0, p.size(), p) != 0) {
        return false;
    }
    const std::string digits = name.substr(p.size());
    // Keeps out signs and spaces, which strtol would accept: "adapter-1" is not an indexed
    // section. Leading zeros pass, so "adapter03" and "adapter3" are the same section.
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return false;
    }
    return number(digits, 10, out);
}

// Keys stay in file order with repeats kept. The line is that of the header, so an error in any
// key of the section is reported at the header's line.
struct Section {
    std::string name;  // lower case
    std::vector<std::pair<std::string, std::string>> keys;
    int line = 0;
};

// A number of the text in [min, max], in C notation.
bool inRange(const std::string& text, long min, long max, long* out) {
    // *out is already written when the range test fails, so callers must look at the result before
    // using it.
    return number(text, 0, out) && *out >= min && *out <= max;
}

// One key of a section: its name and how its value is taken into what the section describes;
// false for a value it cannot take.
template <class Target>
struct Key {
    const char* name;
    // A plain function pointer, so the lambdas in the tables cannot capture anything; all they
    // need comes through target.
    bool (*take)(const std::string& value, Target* target);
};

// In these entries the assignment sits behind the check, and the ", true" makes the result true
// whatever was assigned. Without it, "type = 0" or "busy = 0" would be refused as a bad value.
const Key<AdapterDesc> AdapterKeys[] = {
    {"description",
     [](const std::string& v, AdapterDesc* d) {
         d->description = v;
         return true;
     }},
    {"serial",
     [](const std::string& v, AdapterDesc* d) {
         d->serial = v;
         return true;
     }},
    {"type",
     [](const std::string& v, AdapterDesc* d) {
         long n = 0;
         return inRange(v, 0, 0xFFFF, &n) && (d->type = static_cast<unsigned>(n), true);
     }},
    {"busy",
     [](const std::string& v, AdapterDesc* d) {
         long n = 0;
         return number(v, 0, &n) && (d->busy = n != 0, true);
     }},
    {"usb_latency_us",
     [](const std::string& v, AdapterDesc* d) {
         long n = 0;
         return inRange(v, 0, LONG_MAX, &n) && (d->usbLatencyUs = static_cast<double>(n), true);
     }},
    {"pin_command_ns",
     [](const std::string& v, AdapterDesc* d) {
         long n = 0;
         // Given in whole nanoseconds but kept in microseconds: the minimum of 50 becomes 0.05.
         return inRange(v, MinimumPinCommandNs, LONG_MAX, &n) &&
                (d->pinCommandUs = static_cast<double>(n) / 1000.0, true);
     }},
};

// A chip section as written: the adapter is a section number until the adapters are placed.
struct ChipEntry {
    ChipDesc desc;
    // A chip section without an "adapter" key goes to section Adapter0. A number that matches no
    // adapter section is accepted here and refused in place.
    long adapterSection = 0;
    // Tells a missing address from an address of 0, which is a valid value.
    bool haveAddress = false;
};

const Key<ChipEntry> ChipKeys[] = {
    {"adapter",
     [](const std::string& v, ChipEntry* c) { return number(v, 0, &c->adapterSection); }},
    {"address",
     [](const std::string& v, ChipEntry* c) {
         long n = 0;
         if (!inRange(v, 0, 0xFE, &n) || (n & 1) != 0) {
             return false;  // the write form of the slave address byte: even
         }
         c->desc.address = static_cast<std::uint8_t>(n);
         c->haveAddress = true;
         return true;
     }},
    {"model",
     [](const std::string& v, ChipEntry* c) {
         // The model is read as hexadecimal, with or without its "pv": "PV9142" becomes "9142" and
         // then 0x9142, not decimal 9142.
         std::string id = lower(v);
         if (id.rfind("pv", 0) == 0) {
             id = id.substr(2);
         }
         long n = 0;
         return number(id, 16, &n) && n >= 0 && n <= 0xFFFF &&
                (c->desc.chipId = static_cast<std::uint16_t>(n), true);
     }},
    {"scan_enable",
     [](const std::string& v, ChipEntry* c) {
         long n = 0;
         return inRange(v, 0, 0xFFFFFF, &n) &&
                (c->desc.scanEnable = static_cast<std::uint32_t>(n), true);
     }},
    {"touches",
     [](const std::string& v, ChipEntry* c) {
         long n = 0;
         return number(v, 0, &n) && (c->desc.touches = n != 0, true);
     }},
    {"noise",
     [](const std::string& v, ChipEntry* c) {
         long n = 0;
         return inRange(v, 0, LONG_MAX, &n) && (c->desc.noise = static_cast<double>(n), true);
     }},
};

// "1.4" as 104.
const Key<BenchConfig> Libftdi1Keys[] = {
    {"version",
     [](const std::string& v, BenchConfig* b) {
         const std::size_t dot = v.find('.');
         long major = 0, minor = 0;
         // The minor part is a plain number, not a decimal fraction: "1.20" gives 120 and "1.4"
         // gives 104. Above 99 it would run into the major part. "1.4.2" fails because "4.2" is
         // not a whole number.
         if (dot == std::string::npos || !number(v.substr(0, dot), 10, &major) ||
             !number(v.substr(dot + 1), 10, &minor) || major < 0 || minor < 0 || minor > 99) {
             return false;
         }
         b->libftdi1Version = major * 100 + minor;
         return true;
     }},
};

// Takes every key of the section by the table; false, naming the key, at one it cannot take.
template <class Target, std::size_t N>
bool takeKeys(const Section& section, const Key<Target> (&keys)[N], Target* target,
              std::string* badKey) {
    // A key given twice is taken twice, so the later value wins.
    for (const auto& [name, value] : section.keys) {
        const Key<Target>* key = std::find_if(std::begin(keys), std::end(keys),
                                              [&](const Key<Target>& k) { return name == k.name; });
        if (key == std::end(keys) || !key->take(value, target)) {
            *badKey = name;
            return false;
        }
    }
    return true;
}

// The text as sections of keys; nothing, with the line and why, for a line that is neither.
std::optional<std::vector<Section>> readSections(const std::string& text, std::string* error) {
    std::vector<Section> sections;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trim(raw);
        // A ';' or '#' starts a comment only at the beginning of a line; after a value it stays
        // part of the value.
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // A lone "[" fails here as well, so the line holds at least "[]" when size() - 2 is
            // computed below.
            if (line.back() != ']') {
                *error = "line " + std::to_string(lineNo) + ": bad section header";
                return std::nullopt;
            }
            sections.push_back({lower(trim(line.substr(1, line.size() - 2))), {}, lineNo});
            continue;
        }
        // The first '=' splits the line, so a value may itself contain '='. An empty value is
        // kept: text keys accept it, number refuses it.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || sections.empty()) {
            *error = "line " + std::to_string(lineNo) + ": expected key = value inside a section";
            return std::nullopt;
        }
        sections.back().keys.emplace_back(lower(trim(line.substr(0, eq))),
                                          trim(line.substr(eq + 1)));
    }
    return sections;
}

// "0x2C.nack_after" is a chip fault, "reply_chunk" an adapter fault.
bool readFaults(const Section& section, std::vector<FaultDesc>* faults, std::string* why) {
    for (const auto& [key, value] : section.keys) {
        FaultDesc fault;
        std::string name = key;
        // For "0x2c.nack_after" the dot is at 4: the chip becomes 0x2C, or 44, and the name
        // "nack_after". Without a dot, fault.chip keeps its default.
        const std::size_t dot = key.find('.');
        if (dot != std::string::npos) {
            long chip = 0;
            if (!inRange(key.substr(0, dot), 0, 0xFE, &chip)) {
                *why = "bad chip in fault: " + key;
                return false;
            }
            fault.chip = static_cast<int>(chip);
            name = key.substr(dot + 1);
        }
        // The sign of fault.chip tells FaultSet::find which kind of fault to look up, so a known
        // name used with the wrong kind is refused.
        if (!FaultSet::find(name, fault.chip >= 0) || !number(value, 0, &fault.value)) {
            *why = "bad fault: " + key;
            return false;
        }
        fault.name = name;
        faults->push_back(fault);
    }
    return true;
}

// What the sections say, before the adapters are placed in device-index order.
struct Described {
    // Being ordered by number, the map makes place visit Adapter2 before Adapter10, wherever they
    // stand in the text.
    std::map<long, AdapterDesc> adapters;  // by section number
    std::map<long, ChipEntry> chips;
    BenchConfig config;  // its faults and settings so far
};

// Picks the reader by section name. The reason in *why carries no line number; parse puts the
// section's line in front.
bool readSection(const Section& section, Described* described, std::string* why) {
    long index = 0;
    std::string badKey;
    if (sectionIndex(section.name, "adapter", &index)) {
        AdapterDesc desc;
        if (!takeKeys(section, AdapterKeys, &desc, &badKey)) {
            *why = "bad adapter key or value: " + badKey;
            return false;
        }
        // emplace leaves the first entry alone and reports the second, so a repeated section is an
        // error and not a silent merge.
        if (!described->adapters.emplace(index, desc).second) {
            *why = "adapter section given twice";
            return false;
        }
        return true;
    }
    if (sectionIndex(section.name, "chip", &index)) {
        ChipEntry entry;
        if (!takeKeys(section, ChipKeys, &entry, &badKey)) {
            *why = "bad chip key or value: " + badKey;
            return false;
        }
        if (!entry.haveAddress) {
            *why = "chip without an address";
            return false;
        }
        if (!described->chips.emplace(index, entry).second) {
            *why = "chip section given twice";
            return false;
        }
        return true;
    }
    // Unlike adapters and chips, this section may appear more than once; its faults add up in the
    // shared config.
    if (section.name == "faults") {
        return readFaults(section, &described->config.faults, why);
    }
    if (section.name == "libftdi1") {
        if (!takeKeys(section, Libftdi1Keys, &described->config, &badKey)) {
            *why = "bad libftdi1 key or value: " + badKey;
            return false;
        }
        return true;
    }
    *why = "unknown section [" + section.name + "]";
    return false;
}

// Adapters in section-number order; each chip on its adapter's bus, one per address; chip
// faults only for chips on the bench.
std::optional<BenchConfig> place(Described described, std::string* error) {
    BenchConfig config = std::move(described.config);
    std::map<long, int> position;  // adapter section number -> device index
    for (const auto& [index, desc] : described.adapters) {
        // The size before the push is the new adapter's index. Sections Adapter2 and Adapter5
        // become devices 0 and 1, and a chip with "adapter = 5" ends up on device 1.
        position[index] = static_cast<int>(config.adapters.size());
        config.adapters.push_back(desc);
    }
    for (auto& [index, entry] : described.chips) {
        const auto found = position.find(entry.adapterSection);
        if (found == position.end()) {
            *error = "chip" + std::to_string(index) + " names a missing adapter";
            return std::nullopt;
        }
        ChipDesc desc = entry.desc;
        desc.adapter = found->second;
        // The same address on two different adapters is allowed, since each has its own bus.
        for (const ChipDesc& other : config.chips) {
            if (other.adapter == desc.adapter && other.address == desc.address) {
                *error = "two chips at one address on one bus";
                return std::nullopt;
            }
        }
        config.chips.push_back(desc);
    }
    // Checked last because a faults section may precede the chips it names. The match is by
    // address alone, on any adapter.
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

}  // namespace

const char* BenchConfig::defaultText() {
    return DefaultBench;
}

BenchConfig BenchConfig::defaults() {
    std::string error;
    // The result is dereferenced unchecked, so DefaultBench must stay parseable: any edit to that
    // text has to satisfy the key tables and the checks in place.
    return *parse(DefaultBench, &error);
}

// *error is written only on failure. Errors from place have no line number, as they concern
// several sections together. Text without sections is valid and yields a config with no adapters
// or chips added.
std::optional<BenchConfig> BenchConfig::parse(const std::string& text, std::string* error) {
    const std::optional<std::vector<Section>> sections = readSections(text, error);
    if (!sections) {
        return std::nullopt;
    }
    Described described;
    for (const Section& section : *sections) {
        std::string why;
        if (!readSection(section, &described, &why)) {
            *error = "line " + std::to_string(section.line) + ": " + why;
            return std::nullopt;
        }
    }
    return place(std::move(described), error);
}
