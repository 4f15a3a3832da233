#include "files/profile_text.h"

#include "files/regular_file_reader.h"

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

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        c = FoldCase(c);
    }
    return folded;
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

ProfileText::ProfileText(std::string_view contents) {
    // A UTF-8 byte-order mark, as editors on Windows write it, is no part of the first line.
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (contents.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        contents.remove_prefix(kUtf8Mark.size());
    }
    Section* current = nullptr;
    while (!contents.empty()) {
        // A line ends at a CR or an LF, so CR LF, LF alone and CR alone all end lines (a CR LF
        // leaves an empty line behind, which is skipped like any blank line).
        const size_t end = contents.find_first_of("\r\n");
        const std::string_view line = contents.substr(0, end);
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
        const std::string_view bare = Trimmed(line);
        if (bare.empty()) {
            continue;
        }
        if (bare.front() == '[') {
            std::string_view name = bare.substr(1);
            name = Trimmed(name.substr(0, name.find(']')));
            const auto [at, added] = index_.try_emplace(Folded(name), sections_.size());
            if (added) {
                sections_.push_back(Section{std::string(name), {}, {}, false});
            }
            current = &sections_[at->second];
            continue;
        }
        // Lines before the first section belong to none.
        if (current != nullptr) {
            current->lines.emplace_back(line);
        }
    }
}

ProfileText ProfileText::Load(const std::string& path, std::string* reason) {
    std::string contents;
    if (!ReadRegularFile(path, &contents, kIniFileLimit, reason)) {
        return ProfileText();
    }
    return ProfileText(contents);
}

const ProfileText::Section* ProfileText::Find(std::string_view name) const {
    const auto at = index_.find(Folded(name));
    return at == index_.end() ? nullptr : &sections_[at->second];
}

bool ProfileText::FindValue(std::string_view section, std::string_view key,
                            std::string* value) const {
    const Section* s = Find(section);
    if (s == nullptr) {
        return false;
    }
    if (!s->keyed) {
        s->keys.reserve(s->lines.size());
        for (size_t i = 0; i < s->lines.size(); ++i) {
            const std::string_view text(s->lines[i]);
            const size_t eq = text.find('=');
            if (eq != std::string_view::npos) {
                s->keys.try_emplace(Folded(Trimmed(text.substr(0, eq))), i);  // first one wins
            }
        }
        s->keyed = true;
    }
    const auto at = s->keys.find(Folded(Trimmed(key)));
    if (at == s->keys.end()) {
        return false;
    }
    const std::string_view text(s->lines[at->second]);
    *value = std::string(Trimmed(text.substr(text.find('=') + 1)));
    return true;
}

std::vector<std::string> ProfileText::SectionLines(std::string_view section) const {
    const Section* s = Find(section);
    return s != nullptr ? s->lines : std::vector<std::string>();
}

std::vector<std::string> ProfileText::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    const Section* s = Find(section);
    if (s == nullptr) {
        return names;
    }
    for (const std::string& line : s->lines) {
        // A NUL ends the line, as it ends a string of a string list.
        const std::string_view text(line.c_str());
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
    for (const Section& s : sections_) {
        if (!s.name.empty()) {
            names.push_back(s.name);
        }
    }
    return names;
}
