/*
 * Parses INI text once and answers lookups from views into it. The constructor splits the text
 * into lines, numbers each section name at its first appearance and stores the lines below it with
 * that number. Find turns a name into the number; FindValue then uses the key index that KeysOf
 * builds on demand, while SectionLines and KeyNames walk lines_ in file order.
 */
#include "files/profile_text.h"

#include "files/regular_file_reader.h"

#include <cstdint>
#include <utility>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

size_t ProfileText::FoldedHash::operator()(std::string_view text) const {
    // FNV-1a over the folded bytes.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        // Folding has to match FoldedEqual: names that compare equal must hash equal, or the map
        // would miss them.
        hash = (hash ^ static_cast<unsigned char>(FoldCase(c))) * 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

bool ProfileText::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
    return EqualNoCase(a, b);
}

ProfileText::ProfileText(std::string&& contents)
    : text_(std::make_shared<const std::string>(std::move(contents))) {
    std::string_view rest(*text_);
    // A UTF-8 byte-order mark, as editors on Windows write it, is no part of the first line.
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (rest.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        rest.remove_prefix(kUtf8Mark.size());
    }
    size_t current = kNoSection;
    while (!rest.empty()) {
        // A line ends at a CR or an LF, so CR LF, LF alone and CR alone all end lines (a CR LF
        // leaves an empty line behind, which is skipped like any blank line).
        const size_t end = rest.find_first_of("\r\n");
        const std::string_view line = rest.substr(0, end);
        // Without a line end, end is npos and end + 1 would wrap to 0: nothing would be removed
        // and the loop would not finish.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const std::string_view bare = Trimmed(line);
        if (bare.empty()) {
            continue;
        }
        if (bare.front() == '[') {
            std::string_view name = bare.substr(1);
            // "[ Main ] x" gives "Main". Without a closing bracket find returns npos and the rest
            // of the line is the name.
            name = Trimmed(name.substr(0, name.find(']')));
            // The new number is the place the name takes in names_ just below. A name seen before
            // keeps its first number, so later lines join that section.
            const auto [at, added] = index_.try_emplace(name, names_.size());
            if (added) {
                names_.push_back(name);
            }
            current = at->second;
            continue;
        }
        // Lines before the first section belong to none.
        if (current != kNoSection) {
            // Stored untrimmed, as SectionLines returns it. No comment mark is known here: ";a=1"
            // is kept as a line with the key ";a".
            lines_.push_back(Line{line, current});
        }
    }
}

ProfileText ProfileText::Load(const std::string& path, std::string* reason) {
    std::string contents;
    if (!ReadRegularFile(path, &contents, kIniFileLimit, reason)) {
        // An empty object has no sections, so lookups on it find nothing.
        return ProfileText();
    }
    return ProfileText(std::move(contents));
}

size_t ProfileText::Find(std::string_view name) const {
    const auto at = index_.find(name);
    return at == index_.end() ? kNoSection : at->second;
}

const ProfileText::NameIndex& ProfileText::KeysOf(size_t section) const {
    // The entry made here marks the section as indexed even when it has no keys, so the lines are
    // scanned once for it. References into an unordered_map survive later insertions, so the
    // result stays valid when other sections are added.
    const auto [at, added] = keys_.try_emplace(section);
    if (added) {
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].section != section) {
                continue;
            }
            const std::string_view text = lines_[i].text;
            const size_t eq = text.find('=');
            if (eq != std::string_view::npos) {
                at->second.try_emplace(Trimmed(text.substr(0, eq)), i);  // the first one wins
            }
        }
    }
    return at->second;
}

bool ProfileText::FindValue(std::string_view section, std::string_view key,
                            std::string* value) const {
    const size_t s = Find(section);
    if (s == kNoSection) {
        return false;
    }
    const NameIndex& keys = KeysOf(s);
    const auto at = keys.find(Trimmed(key));
    if (at == keys.end()) {
        return false;
    }
    // Splits at the first equals sign, as KeysOf did: "a=b=c" has the key "a" and the value "b=c".
    const std::string_view text = lines_[at->second].text;
    *value = std::string(Trimmed(text.substr(text.find('=') + 1)));
    return true;
}

std::vector<std::string> ProfileText::SectionLines(std::string_view section) const {
    std::vector<std::string> lines;
    const size_t s = Find(section);
    if (s == kNoSection) {
        return lines;
    }
    for (const Line& line : lines_) {
        if (line.section == s) {
            lines.emplace_back(line.text);
        }
    }
    return lines;
}

std::vector<std::string> ProfileText::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const size_t s = Find(section);
    if (s == kNoSection) {
        return names;
    }
    // A key given twice is listed twice, though FindValue returns the value of the first.
    for (const Line& line : lines_) {
        if (line.section != s) {
            continue;
        }
        // A NUL ends the line, as it ends a string of a string list.
        const std::string_view text = line.text.substr(0, line.text.find('\0'));
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const std::string_view name = Trimmed(text.substr(0, eq));
        if (!name.empty()) {
            names.emplace_back(name);
        }
    }
    return names;
}

std::vector<std::string> ProfileText::SectionNames() const {
    std::vector<std::string> names;
    // A nameless section keeps its place in names_, as places there must match the numbers in
    // index_; it is dropped on the way out.
    for (const std::string_view name : names_) {
        if (!name.empty()) {
            names.emplace_back(name);
        }
    }
    return names;
}

bool ProfileText::HasSection(std::string_view section) const {
    // A section without a name is not listed (SectionNames), so not found either.
    return !section.empty() && Find(section) != kNoSection;
}
