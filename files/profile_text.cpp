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
            int index = IndexOf(name);
            if (index < 0) {
                sections_.push_back(Section{std::string(name), {}});
                index = static_cast<int>(sections_.size()) - 1;
            }
            current = &sections_[static_cast<size_t>(index)];
            continue;
        }
        // Lines before the first section belong to none.
        if (current != nullptr) {
            current->lines.emplace_back(line);
        }
    }
}

ProfileText ProfileText::Load(const std::string& path) {
    std::string contents;
    if (!ReadRegularFile(path, &contents)) {
        return ProfileText();
    }
    return ProfileText(contents);
}

int ProfileText::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (EqualNoCase(sections_[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const ProfileText::Section* ProfileText::Find(std::string_view name) const {
    const int index = IndexOf(name);
    return index < 0 ? nullptr : &sections_[static_cast<size_t>(index)];
}

bool ProfileText::FindValue(std::string_view section, std::string_view key,
                            std::string* value) const {
    const Section* s = Find(section);
    if (s == nullptr) {
        return false;
    }
    const std::string_view wanted = Trimmed(key);
    for (const std::string& line : s->lines) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string_view text(line);
        if (EqualNoCase(Trimmed(text.substr(0, eq)), wanted)) {
            *value = std::string(Trimmed(text.substr(eq + 1)));
            return true;
        }
    }
    return false;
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
