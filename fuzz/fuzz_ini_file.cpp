// The INI reader over arbitrary file contents and buffer sizes. The buffers are exactly as
// large as the caller says, so a write past them is caught by AddressSanitizer.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shell/ini_file.h"

namespace {

const std::string& ScratchPath() {
    static const std::string path = [] {
        char name[] = "/tmp/pvtool-fuzz-ini-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) {
            std::abort();
        }
        close(fd);
        return std::string(name);
    }();
    return path;
}

// Walks a string list the reader handed out, never past size bytes.
std::vector<std::string> Strings(const std::vector<char>& buffer) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < buffer.size() && buffer[i] != '\0') {
        std::string item;
        while (i < buffer.size() && buffer[i] != '\0') {
            item += buffer[i++];
        }
        out.push_back(item);
        ++i;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte sets the room of the caller's buffers, 1 to 256 characters.
    const int room = data[0] + 1;
    {
        std::ofstream file(ScratchPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const IniFile ini(ScratchPath().c_str());

    std::vector<char> names(static_cast<size_t>(room));
    ini.GetSectionNames(names.data(), room);
    std::vector<std::string> sections = Strings(names);
    sections.push_back("Common");

    for (const std::string& section : sections) {
        ini.HasSection(section.c_str());
        std::vector<char> lines(static_cast<size_t>(room));
        ini.GetSection(section.c_str(), lines.data(), room);
        std::vector<char> keys(static_cast<size_t>(room));
        const int used = ini.GetKeyNames(section.c_str(), keys.data(), room);
        if (used < 0 || used > room) {
            std::abort();
        }
        std::vector<std::string> list;
        ini.GetKeyList(section.c_str(), list);
        for (const std::string& key : list) {
            ini.GetString(section.c_str(), key.c_str(), "");
            ini.GetInt(section.c_str(), key.c_str(), -1, 16);
            std::vector<char> value(static_cast<size_t>(room) + 1, '\0');
            const int length =
                ini.GetStringBuf(section.c_str(), key.c_str(), value.data(), room, "");
            if (length < 0 || length > room) {
                std::abort();
            }
        }
    }
    return 0;
}
