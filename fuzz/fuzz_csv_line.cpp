// The scan log's lines over any port values and times: the header for a set of enabled ports,
// the data line of the same ports, and the file name. What must hold: each line ends in one
// CR LF and has no other line break; header and data line split into the same number of
// fields, each value standing under its "port" title and reading back as itself; the file
// name keeps its "%m%d_%H%M%S.csv" shape whatever the clock says.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "scan/scan_csv_lines.h"

namespace {

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t comma; (comma = line.find(',', at)) != std::string::npos; at = comma + 1) {
        fields.push_back(line.substr(at, comma - at));
    }
    fields.push_back(line.substr(at));
    return fields;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string()
                                      : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One line: its text before the CR LF that ends it.
std::string Body(const std::string& line) {
    Require(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0);
    const std::string body = line.substr(0, line.size() - 2);
    Require(body.find_first_of("\r\n") == std::string::npos);
    return body;
}

int32_t Take32(const uint8_t*& data, size_t& size) {
    uint32_t value = 0;
    const size_t n = size < 4 ? size : 4;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t when = 0;
    const size_t timeBytes = size < 8 ? size : 8;
    std::memcpy(&when, data, timeBytes);
    data += timeBytes;
    size -= timeBytes;
    const uint32_t enabledMask = static_cast<uint32_t>(Take32(data, size)) & 0x1FFFFF;

    std::vector<int> enabled;
    std::vector<CsvPortValues> values;
    for (int port = 0; port < 21; ++port) {
        if (enabledMask & (1u << port)) {
            enabled.push_back(port);
            CsvPortValues v{};
            v.buttonOn = Take32(data, size);
            v.snr = Take32(data, size);
            v.rawCount = Take32(data, size);
            v.baseline = Take32(data, size);
            values.push_back(v);
        }
    }
    const std::time_t time = static_cast<std::time_t>(when);

    const std::vector<std::string> header = Fields(Body(CsvHeaderLine(enabled)));
    const std::vector<std::string> line = Fields(Body(CsvDataLine(time, values)));
    Require(header.size() == line.size());
    // Time and a blank, then four groups (the first without a separator before its title):
    // separator, title, one field per port; then three closing fields.
    const size_t n = enabled.size();
    Require(header.size() == 12 + 4 * n);
    for (size_t group = 0; group < 4; ++group) {
        for (size_t i = 0; i < n; ++i) {
            const size_t at = 3 + group * (n + 2) + i;
            Require(Trimmed(header[at]) == "port " + std::to_string(enabled[i]));
            const CsvPortValues& v = values[i];
            if (group == 0) {
                Require(Trimmed(line[at]) == (v.buttonOn == 1 ? "On" : "Off"));
                continue;
            }
            const int32_t expected = group == 1 ? v.snr : group == 2 ? v.rawCount : v.baseline;
            Require(line[at].size() >= 5);
            char* end = nullptr;
            const long long read = std::strtoll(line[at].c_str(), &end, 10);
            Require(*end == '\0' && read == expected);
        }
    }

    const std::string name = CsvFileName(time);
    Require(name.size() == 15 && name[4] == '_' && name.compare(11, 4, ".csv") == 0);
    for (size_t i = 0; i < 11; ++i) {
        Require(i == 4 || std::isdigit(static_cast<unsigned char>(name[i])));
    }
    return 0;
}
