#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The contents of one INI (private profile) file as the reader sees them: sections with their
// lines in file order. Lines end at a CR, an LF or both; a UTF-8 byte-order mark at the start
// is skipped. Section and key names compare without regard to ASCII letter case; a
// section named twice continues the first one, so the first occurrence of a key wins.
// The text is kept once and its lines looked at in place; sections are found through a hash
// of their names, and a section's keys through a hash made at its first lookup, so reading a
// whole file takes time in proportion to its length.
class ProfileText {
public:
    ProfileText() = default;
    explicit ProfileText(std::string_view contents) : ProfileText(std::string(contents)) {}
    explicit ProfileText(std::string&& contents);

    // Reads the file whole. A missing or unreadable file, a directory, or one longer than
    // kIniFileLimit gives no sections; reason, when given, then gets the path and why.
    static ProfileText Load(const std::string& path, std::string* reason = nullptr);

    // The value of a key, blanks around it removed; false when the section or key is absent.
    bool FindValue(std::string_view section, std::string_view key, std::string* value) const;
    // The section's lines as the file holds them (line ends and blank lines dropped); empty
    // when the section is absent.
    std::vector<std::string> SectionLines(std::string_view section) const;
    // The section's key names in file order, blanks around them removed; lines without an
    // equals sign or without a name before it are skipped. Empty when the section is absent.
    std::vector<std::string> KeyNames(std::string_view section) const;
    // Section names in file order, each once; a section without a name is not listed, as an
    // empty string would end a string list.
    std::vector<std::string> SectionNames() const;
    // Whether a section of that name exists.
    bool HasSection(std::string_view section) const;

private:
    // Names compared as EqualNoCase compares them.
    struct FoldedHash {
        size_t operator()(std::string_view text) const;
    };
    struct FoldedEqual {
        bool operator()(std::string_view a, std::string_view b) const;
    };
    using NameIndex = std::unordered_map<std::string_view, size_t, FoldedHash, FoldedEqual>;
    struct Line {
        std::string_view text;  // into text_
        size_t section;
    };
    static constexpr size_t kNoSection = static_cast<size_t>(-1);

    size_t Find(std::string_view name) const;
    // The section's keys to the index of their first line in lines_.
    const NameIndex& KeysOf(size_t section) const;

    // Shared so that its bytes, which the views point into, stay where they are when a text
    // is moved or copied.
    std::shared_ptr<const std::string> text_;
    std::vector<std::string_view> names_;  // sections in file order
    NameIndex index_;                      // section name to its place in names_
    std::vector<Line> lines_;              // every line of a section, in file order
    // Made at a section's first lookup, which changes nothing a reader sees.
    mutable std::unordered_map<size_t, NameIndex> keys_;
};

// The text without the spaces, tabs, CRs and LFs around it.
std::string_view Trimmed(std::string_view text);

// ASCII letter case folded; other bytes compare as they are, so multi-byte text stays intact.
bool EqualNoCase(std::string_view a, std::string_view b);
