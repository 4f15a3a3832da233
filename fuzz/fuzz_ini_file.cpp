// The INI reader over arbitrary file contents and buffer sizes. The buffers are exactly as
// large as the caller says, so a write past them is caught by AddressSanitizer. The reads go
// to the contents as a text already read; the file of the same contents, read through its
// path, must give the same section names and keys.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/ini_file.h"
#include "fuzz/scratch_file.h"

namespace {

const std::string& ScratchPath() {
    static const ScratchFile file("pvtool-fuzz-ini");
    return file.path();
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
    const std::string_view contents(reinterpret_cast<const char*>(data + 1), size - 1);
    IniFile ini;
    ini.SetText(contents);

    std::vector<char> names(static_cast<size_t>(room));
    ini.GetSectionNames(names.data(), room);
    std::vector<std::string> sections = Strings(names);
    sections.push_back("Common");

    // One input in eight also goes through a file of the same contents, which must read alike:
    // often enough to fuzz the path, rarely enough to keep the pace of the reads in memory.
    if (room % 8 == 0) {
        {
            std::ofstream file(ScratchPath(), std::ios::binary | std::ios::trunc);
            file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        }
        const IniFile fromFile(ScratchPath().c_str());
        std::vector<char> fileNames(static_cast<size_t>(room));
        fromFile.GetSectionNames(fileNames.data(), room);
        if (Strings(fileNames) != Strings(names)) {
            std::abort();
        }
        std::vector<std::string> textKeys;
        std::vector<std::string> fileKeys;
        ini.GetKeyList(sections.front().c_str(), textKeys);
        fromFile.GetKeyList(sections.front().c_str(), fileKeys);
        if (textKeys != fileKeys) {
            std::abort();
        }
    }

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
