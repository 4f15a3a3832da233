/*
 * Reads values, keys and section names from a profile file, with path_ as the only state kept
 * between calls. Lists travel as string lists: strings each closed by a NUL, with an empty string
 * as the end. Callers that need a whole list first ask for its size with a null buffer, then read
 * again into a buffer of that size. WalkStringList then hands the items to small visitors that
 * collect, count or compare them.
 */
#include "ini_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "profile_text.h"
#include "ui/unsigned_conversion.h"

namespace {

// The profile reads below follow the platform's private-profile calls, so that the operations
// of IniFile keep their documented buffer rules.

// Copies the value (or the default) cut to size - 1 characters and a NUL; returns the length.
int ReadProfileString(const std::string& path, const char* section, const char* key,
                      const char* defaultText, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    std::string value;
    if (!ProfileText::Load(path).FindValue(section, key, &value)) {
        value = defaultText != nullptr ? defaultText : "";
    }
    // One byte is kept back for the NUL, so a cut value returns size - 1; GetString relies on that
    // to notice the cut.
    const size_t length = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

// Packs strings as a string list into the buffer. When they do not fit, the list is cut, closed
// with two NULs and size - 2 is returned; otherwise the characters stored without the closing
// NUL.
int PackStringList(const std::vector<std::string>& items, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    size_t total = 0;
    for (const std::string& item : items) {
        total += item.size() + 1;
    }
    // The extra byte is the NUL that ends the list. "a=1" and "b=2" total 8 characters with their
    // own NULs, so they need a size of 9.
    if (total + 1 <= static_cast<size_t>(size)) {
        size_t at = 0;
        for (const std::string& item : items) {
            std::memcpy(buffer + at, item.c_str(), item.size() + 1);
            at += item.size() + 1;
        }
        buffer[at] = '\0';
        return static_cast<int>(total);
    }
    // With a size of 7 the same two strings leave room for 5 characters: "a=1", its NUL and "b".
    // The two closing NULs then end the cut string and the list.
    const size_t room = static_cast<size_t>(size) - 2;
    size_t at = 0;
    for (const std::string& item : items) {
        if (at >= room) {
            break;
        }
        const size_t n = std::min(item.size() + 1, room - at);
        std::memcpy(buffer + at, item.c_str(), n);
        at += n;
    }
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// Room needed for a list: try 512, 1024, ... until the list fits with room to spare.
template <typename Read>
int NeededListSize(Read read) {
    for (int room = 512;; room += 512) {
        std::vector<char> probe(static_cast<size_t>(room));
        const int count = read(probe.data(), room);
        // A cut list returns room - 2, so count + 2 equals room and a larger room is tried. The
        // result leaves space for the closing NUL; an empty list needs 2.
        if (count + 2 < room) {
            return count + 2;
        }
    }
}

bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

void IniFile::SetPath(const char* path) {
    path_ = path != nullptr ? path : "";
}

std::string IniFile::GetString(const char* section, const char* key,
                               const char* defaultText) const {
    if (section == nullptr || key == nullptr) {
        return defaultText != nullptr ? defaultText : "";
    }
    // A value cut to the room comes back with length room - 1: grow and read again.
    std::vector<char> buffer;
    for (int room = 512;; room += 512) {
        buffer.assign(static_cast<size_t>(room) + 1, '\0');
        const int length = ReadProfileString(path_, section, key, defaultText, buffer.data(), room);
        // A 600-character value first comes back as 511 characters, which fills the room of 512,
        // and is read whole with 1024.
        if (length + 1 < room) {
            return std::string(buffer.data(), static_cast<size_t>(length));
        }
    }
}

int IniFile::GetStringBuf(const char* section, const char* key, char* buffer, int n,
                          const char* defaultText) const {
    if (buffer == nullptr || n <= 0) {
        return 0;
    }
    buffer[0] = '\0';
    const std::string value = GetString(section, key, defaultText);
    const size_t length = std::min(value.size(), static_cast<size_t>(n));
    std::memcpy(buffer, value.data(), length);
    // A value of n characters or more fills the buffer and gets no NUL, so callers must use the
    // returned length or keep a spare zero byte of their own.
    if (length < static_cast<size_t>(n)) {
        buffer[length] = '\0';
    }
    return static_cast<int>(length);
}

int32_t IniFile::GetInt(const char* section, const char* key, int32_t defaultValue,
                        int base) const {
    char text[65] = {};
    // Only 64 of the 65 zeroed bytes are offered, so the text ends in a NUL even when the value
    // fills them. A missing key and an empty value both leave it empty and give the default.
    GetStringBuf(section, key, text, 64, nullptr);
    if (text[0] == '\0') {
        return defaultValue;
    }
    // The conversion is unsigned, so a result of 0xFFFFFFFF comes back as -1.
    return static_cast<int32_t>(ConvertUnsigned32(text, NormaliseBase(base), nullptr));
}

int IniFile::GetSection(const char* section, char* buffer, int size) const {
    if (section == nullptr) {
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    auto read = [&](char* into, int room) {
        return PackStringList(ProfileText::Load(path_).SectionLines(section), into, room);
    };
    // A null buffer asks for the size needed rather than for the lines.
    return buffer != nullptr ? read(buffer, size) : NeededListSize(read);
}

namespace {

struct KeyNameWalk {
    char* out;      // nullptr: count only
    int size;       // of out
    int total = 0;  // characters used, closing NUL not counted
};

// Visitor for WalkStringList: 1 goes on, 0 stops. Lines without '=' or with nothing before it are
// passed over. "Speed = 5" gives "Speed" and adds 6 to the total, its NUL included.
int CollectKeyName(const char* line, void* context) {
    KeyNameWalk& walk = *static_cast<KeyNameWalk*>(context);
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr || equals == line) {
        return 1;
    }
    std::string name(line, static_cast<size_t>(equals - line));
    TrimBlanks(name.data());
    // TrimBlanks shortens the characters but not the std::string, so the length is taken up to the
    // NUL.
    int length = static_cast<int>(std::strlen(name.c_str()));
    // A name of blanks only would be an empty string, which ends the list: the keys after it
    // would never be seen. Skip it instead.
    if (length == 0) {
        return 1;
    }
    if (walk.out != nullptr) {
        // One character stays for the NUL that closes the list.
        const int room = walk.size - 1 - walk.total;
        // A name needs at least one character and its NUL. With a size of 10 and 6 used, room is
        // 3: the name is cut to 2 characters, the total becomes 9, and index 9 is left for the
        // closing NUL.
        if (room < 2) {
            return 0;
        }
        length = std::min(length, room - 1);
        std::memcpy(walk.out + walk.total, name.c_str(), static_cast<size_t>(length));
        walk.out[walk.total + length] = '\0';
    }
    walk.total += length + 1;
    return 1;
}

int AppendToList(const char* item, void* context) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(item);
    return 1;
}

int MatchesName(const char* item, void* context) {
    // A match returns 0 to stop the walk, which is why HasSection looks for a result of 0.
    return EqualNoCase(item, static_cast<const char*>(context)) ? 0 : 1;
}

}  // namespace

int IniFile::GetKeyNames(const char* section, char* buffer, int size) const {
    const bool haveBuffer = buffer != nullptr && size > 0;
    if (haveBuffer) {
        buffer[0] = '\0';
    }
    if (section == nullptr) {
        return 0;
    }
    const int needed = GetSection(section, nullptr, 0);
    if (needed == 0) {
        return 0;
    }
    std::vector<char> lines(static_cast<size_t>(needed) + 1, '\0');
    GetSection(section, lines.data(), needed);
    KeyNameWalk walk{haveBuffer ? buffer : nullptr, size};
    WalkStringList(lines.data(), CollectKeyName, &walk);
    // Closes the list; CollectKeyName has kept this index inside the buffer.
    if (haveBuffer) {
        buffer[walk.total] = '\0';
    }
    return walk.total;
}

void IniFile::GetKeyList(const char* section, std::vector<std::string>& list) const {
    list.clear();
    const int needed = GetKeyNames(section, nullptr, 0);
    std::vector<char> names(static_cast<size_t>(needed) + 1, '\0');
    // The count leaves out the closing NUL, hence the extra one. Both passes read the profile, so
    // a list that grew in between is cut to the first count.
    GetKeyNames(section, names.data(), needed + 1);
    WalkStringList(names.data(), AppendToList, &list);
}

int IniFile::GetSectionNames(char* buffer, int size) const {
    auto read = [&](char* into, int room) {
        return PackStringList(ProfileText::Load(path_).SectionNames(), into, room);
    };
    return buffer != nullptr ? read(buffer, size) : NeededListSize(read);
}

bool IniFile::HasSection(const char* name) const {
    if (name == nullptr) {
        return false;
    }
    const int needed = GetSectionNames(nullptr, 0);
    std::vector<char> names(static_cast<size_t>(needed) + 1, '\0');
    GetSectionNames(names.data(), needed);
    return WalkStringList(names.data(), MatchesName, const_cast<char*>(name)) == 0;
}

int WalkStringList(const char* list, int (*visitor)(const char* item, void* context),
                   void* context) {
    if (list == nullptr || visitor == nullptr) {
        // Null arguments give the same 0 as a visitor that stopped the walk.
        return 0;
    }
    for (const char* item = list; *item != '\0'; item += std::strlen(item) + 1) {
        if (visitor(item, context) == 0) {
            return 0;
        }
    }
    return 1;
}

bool TrimBlanks(char* text) {
    if (text == nullptr) {
        return false;
    }
    size_t length = std::strlen(text);
    const size_t original = length;
    while (length > 0 && IsBlankChar(text[length - 1])) {
        --length;
    }
    text[length] = '\0';
    size_t start = 0;
    while (start < length && IsBlankChar(text[start])) {
        ++start;
    }
    if (start > 0) {
        // The ranges overlap, so memmove is needed; the extra character brings the NUL along.
        std::memmove(text, text + start, length - start + 1);
    }
    // True when the text changed. Text of blanks only ends up empty and counts as changed.
    return length != original || start > 0;
}

int NormaliseBase(int base) {
    return (base == 2 || base == 8 || base == 16) ? base : 10;
}
