#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ProfileText;

// Typed reads of one INI file. Every read goes to the file again, so a value edited while the
// program runs is seen the next time it is read. The reader never writes and reports no
// errors: a missing or unreadable file reads as an empty one. Given a text instead (SetText),
// it reads that text by the same rules and never touches a file.
//
// String lists are passed in one buffer: each string ends with a NUL and the list ends with an
// empty string (a second NUL).
class IniFile {
public:
    IniFile() = default;
    explicit IniFile(const char* path) { SetPath(path); }

    // nullptr empties the path. Reads go to the file again, whatever text was set.
    void SetPath(const char* path);
    const std::string& GetPath() const { return path_; }
    // The contents of a file already read: every later read takes them instead of the file
    // at the path (which stays as it was, for GetPath), until SetPath.
    void SetText(std::string_view contents);
    // A reader over the file as it is now, under the same path: read once, so a run of reads
    // (every key of a section) costs one read of the file rather than one per key. A file that
    // does not read gives an empty text, and reason (when given) the path and why.
    IniFile Snapshot(std::string* reason = nullptr) const;
    // Whether the file at the path reads whole (a regular file, at most kIniFileLimit bytes);
    // false with the path and why in *reason. A reader given a text always reads.
    bool CanRead(std::string* reason) const;

    // The value, or the default (empty when none) when the key is absent; with no section or
    // no key, the default itself. Values of any length.
    std::string GetString(const char* section, const char* key,
                          const char* defaultText = nullptr) const;
    // Copies at most n characters of the value and returns the length copied. buffer[0] is
    // cleared first; there is no terminator when the value has n characters or more, so
    // callers pass a cleared buffer of n + 1 characters.
    int GetStringBuf(const char* section, const char* key, char* buffer, int n,
                     const char* defaultText) const;
    // The first 64 characters of the value converted as an unsigned 32-bit number in the base
    // (2, 8, 16, anything else 10) and returned as signed: too large a value gives -1. The
    // default when the value is absent or empty.
    int32_t GetInt(const char* section, const char* key, int32_t defaultValue, int base) const;

    // With a buffer: the section's raw lines as a string list, and the number of characters
    // stored (size - 2 when the buffer was too small). Without: the buffer size needed.
    int GetSection(const char* section, char* buffer, int size) const;
    // The trimmed key names of the section as a string list and the characters used (each
    // name and its NUL; the closing NUL not counted). Without a buffer: the number needed.
    // Lines without an equals sign, or without a name before it, are skipped.
    int GetKeyNames(const char* section, char* buffer, int size) const;
    // The section's key names in file order.
    void GetKeyList(const char* section, std::vector<std::string>& list) const;
    // The names of all sections, as GetSection hands out lines.
    int GetSectionNames(char* buffer, int size) const;
    // Whether a section of that name exists, letter case ignored.
    bool HasSection(const char* name) const;

private:
    // The text set, or the file read afresh into scratch.
    const ProfileText& Contents(ProfileText& scratch) const;

    std::string path_;
    std::shared_ptr<const ProfileText> text_;
};

// Calls visitor with each string of a string list in order. Returns 0 as soon as the visitor
// returns 0, 1 at the end of the list, and 0 when the list or the visitor is missing.
int WalkStringList(const char* list, int (*visitor)(const char* item, void* context),
                   void* context);

// Removes spaces, tabs, CRs and LFs from the end and then from the start of text, in place.
// Returns true when anything was removed.
bool TrimBlanks(char* text);

// 2, 8 and 16 stay; any other base gives 10.
int NormaliseBase(int base);
