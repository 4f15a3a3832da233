/*
 * Answers reads of an INI file with strings, numbers and NUL-separated lists, on top of
 * ProfileText. A read gets its text from Contents, which hands out the text held in text_ or loads
 * the file at path_ into the caller's scratch. GetInt goes through GetStringBuf and GetString, so
 * a key's value takes one path. GetSection and GetSectionNames share PackStringList, while
 * GetKeyNames packs its list by limits of its own.
 */
#include "files/ini_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "files/profile_text.h"
#include "files/regular_file_reader.h"
#include "ui/unsigned_conversion.h"

namespace {

// The profile reads below follow the platform's private-profile calls, so that the operations
// of IniFile keep their documented buffer rules.

// Copies the value (or the default) cut to size - 1 characters and a NUL; returns the length.
int ReadProfileString(const ProfileText& contents, const char* section, const char* key,
                      const char* defaultText, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    std::string value;
    if (!contents.FindValue(section, key, &value)) {
        value = defaultText != nullptr ? defaultText : "";
    }
    // A size of 4 cuts "hello" to "hel" and returns 3, the same length a whole "abc" gives;
    // GetString takes such a length as a sign that its room may be too small.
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
    // One character cannot hold the two closing NULs, and size - 2 would be negative below.
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    size_t total = 0;
    for (const std::string& item : items) {
        // Counts each string with its NUL; the closing NUL comes on top. "ab" and "c" total 5 and
        // need a buffer of 6.
        total += item.size() + 1;
    }
    if (total + 1 <= static_cast<size_t>(size)) {
        size_t at = 0;
        for (const std::string& item : items) {
            std::memcpy(buffer + at, item.c_str(), item.size() + 1);
            at += item.size() + 1;
        }
        buffer[at] = '\0';
        return static_cast<int>(total);
    }
    // The last two characters are kept for the NULs. With "ab" and "c" in a size of 4, room is 2:
    // "ab" is stored without its own NUL, the two NULs follow, and 2 is returned.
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
        // A cut list returns room - 2, so count + 2 equals room and the loop goes on. A whole list
        // of 510 characters looks the same at 512 and is probed again at 1024, which gives 512.
        if (count + 2 < room) {
            return count + 2;
        }
    }
}

}  // namespace

void IniFile::SetPath(const char* path) {
    path_ = path != nullptr ? path : "";
    text_.reset();
}

void IniFile::SetText(std::string_view contents) {
    text_ = std::make_shared<const ProfileText>(contents);
}

IniFile IniFile::Snapshot(std::string* reason) const {
    IniFile copy = *this;
    // A text already held is shared with the copy, not loaded again, and reason stays untouched.
    if (copy.text_ == nullptr) {
        copy.text_ = std::make_shared<const ProfileText>(ProfileText::Load(path_, reason));
    }
    return copy;
}

bool IniFile::CanRead(std::string* reason) const {
    if (text_ != nullptr) {
        return true;
    }
    std::string contents;
    return ReadRegularFile(path_, &contents, kIniFileLimit, reason);
}

// The reference may point to scratch, so scratch has to outlive its use.
const ProfileText& IniFile::Contents(ProfileText& scratch) const {
    if (text_ != nullptr) {
        return *text_;
    }
    scratch = ProfileText::Load(path_);
    return scratch;
}

std::string IniFile::GetString(const char* section, const char* key,
                               const char* defaultText) const {
    if (section == nullptr || key == nullptr) {
        return defaultText != nullptr ? defaultText : "";
    }
    // A value cut to the room comes back with length room - 1: grow and read again.
    std::vector<char> buffer;
    ProfileText scratch;
    for (int room = 512;; room += 512) {
        buffer.assign(static_cast<size_t>(room) + 1, '\0');
        const int length =
            ReadProfileString(Contents(scratch), section, key, defaultText, buffer.data(), room);
        // With room 512 a length of 510 is known to be whole; 511 may be a cut value, so it is
        // read again with 1024.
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
    // With n of 3, "ab" gets its NUL but "abc" fills the count and gets none.
    if (length < static_cast<size_t>(n)) {
        buffer[length] = '\0';
    }
    return static_cast<int>(length);
}

int32_t IniFile::GetInt(const char* section, const char* key, int32_t defaultValue,
                        int base) const {
    // One character more than is asked for, all cleared, so that a value of 64 characters still
    // ends in a NUL.
    char text[65] = {};
    GetStringBuf(section, key, text, 64, nullptr);
    if (text[0] == '\0') {
        return defaultValue;
    }
    return static_cast<int32_t>(ConvertUnsigned32(text, NormaliseBase(base), nullptr));
}

int IniFile::GetSection(const char* section, char* buffer, int size) const {
    if (section == nullptr) {
        if (buffer != nullptr && size > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    // Each call loads the contents again unless a text is set, so measuring a long list can read
    // the file several times.
    auto read = [&](char* into, int room) {
        ProfileText scratch;
        return PackStringList(Contents(scratch).SectionLines(section), into, room);
    };
    return buffer != nullptr ? read(buffer, size) : NeededListSize(read);
}

namespace {

struct KeyNameWalk {
    char* out;      // nullptr: count only
    int size;       // of out
    int total = 0;  // characters used, closing NUL not counted
};

// Adds a name to the list; false when the buffer is full.
bool CollectKeyName(const std::string& name, KeyNameWalk& walk) {
    int length = static_cast<int>(name.size());
    if (walk.out != nullptr) {
        // One character stays for the NUL that closes the list.
        const int room = walk.size - 1 - walk.total;
        // A name takes at least one character and its NUL; with less room the walk ends. In a size
        // of 6 a long name is cut to 4 characters, total becomes 5, and the closing NUL goes to
        // index 5.
        if (room < 2) {
            return false;
        }
        length = std::min(length, room - 1);
        std::memcpy(walk.out + walk.total, name.c_str(), static_cast<size_t>(length));
        walk.out[walk.total + length] = '\0';
    }
    walk.total += length + 1;
    return true;
}

}  // namespace

int IniFile::GetKeyNames(const char* section, char* buffer, int size) const {
    // A buffer without a positive size is treated like none: names are counted, nothing is stored.
    const bool haveBuffer = buffer != nullptr && size > 0;
    if (haveBuffer) {
        buffer[0] = '\0';
    }
    if (section == nullptr) {
        return 0;
    }
    KeyNameWalk walk{haveBuffer ? buffer : nullptr, size};
    ProfileText scratch;
    for (const std::string& name : Contents(scratch).KeyNames(section)) {
        if (!CollectKeyName(name, walk)) {
            break;
        }
    }
    if (haveBuffer) {
        // The total never exceeds size - 1, so this stays inside the buffer.
        buffer[walk.total] = '\0';
    }
    return walk.total;
}

void IniFile::GetKeyList(const char* section, std::vector<std::string>& list) const {
    ProfileText scratch;
    list = section != nullptr ? Contents(scratch).KeyNames(section) : std::vector<std::string>();
}

int IniFile::GetSectionNames(char* buffer, int size) const {
    auto read = [&](char* into, int room) {
        ProfileText scratch;
        return PackStringList(Contents(scratch).SectionNames(), into, room);
    };
    return buffer != nullptr ? read(buffer, size) : NeededListSize(read);
}

bool IniFile::HasSection(const char* name) const {
    if (name == nullptr) {
        return false;
    }
    ProfileText scratch;
    return Contents(scratch).HasSection(name);
}

int WalkStringList(const char* list, int (*visitor)(const char* item, void* context),
                   void* context) {
    if (list == nullptr || visitor == nullptr) {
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
    const std::string_view all(text);
    const std::string_view kept = Trimmed(all);
    if (kept.size() == all.size()) {
        return false;
    }
    // The kept part lies inside text, so the ranges can overlap and memcpy would not do.
    std::memmove(text, kept.data(), kept.size());
    text[kept.size()] = '\0';
    return true;
}

int NormaliseBase(int base) {
    return (base == 2 || base == 8 || base == 16) ? base : 10;
}
