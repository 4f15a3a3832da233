/*
 * Keeps register writes in memory and turns them into INI text. Recording only appends, so entries
 * stand in the order of the calls and repeated writes to a register stay separate. The export and
 * the check for unconfirmed writes both reduce the list through LastWrites, so they agree on which
 * write of a register counts.
 */
#include "regedit/write_journal.h"

#include <algorithm>

#include "link/format_text.h"

namespace {

std::string LocalStamp(std::chrono::system_clock::time_point when) {
    return FormatLocalTime(std::chrono::system_clock::to_time_t(when), "%Y-%m-%d %H:%M:%S");
}

}  // namespace

const char* WriteOriginText(WriteOrigin origin) {
    switch (origin) {
        case WriteOrigin::User:
            return "by user";
        case WriteOrigin::DumpFile:
            return "from a dump file";
        case WriteOrigin::IniFile:
            return "from an INI file";
        case WriteOrigin::Startup:
            return "at start-up";
    }
    return "";
}

WriteJournal::WriteJournal(Clock clock) : clock_(std::move(clock)) {}

void WriteJournal::Record(uint16_t address, uint8_t value, WriteOrigin origin, bool confirmed) {
    entries_.push_back({clock_(), address, value, origin, confirmed});
}

void WriteJournal::RecordBlock(int first, const uint8_t* values, int count, WriteOrigin origin,
                               bool confirmed) {
    // One clock reading for the whole block, so its entries share a time.
    const auto now = clock_();
    for (int i = 0; i < count; ++i) {
        entries_.push_back({now, static_cast<uint16_t>(first + i), values[i], origin, confirmed});
    }
}

namespace {

// The last write of each register, in the order of those writes.
std::vector<const JournalEntry*> LastWrites(const std::vector<JournalEntry>& entries) {
    // Walking backwards, the first entry met for an address is its last write: writes to 10, 20,
    // 10 collect 10, 20, which the reverse below turns into 20, 10. The pointers refer into
    // entries, so they must not be kept across a later Record.
    std::vector<const JournalEntry*> last;
    // One flag for each uint16_t address, so the index cannot overrun.
    std::vector<bool> seen(0x10000, false);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (!seen[it->address]) {
            seen[it->address] = true;
            last.push_back(&*it);
        }
    }
    std::reverse(last.begin(), last.end());
    return last;
}

}  // namespace

bool WriteJournal::HasUnconfirmed() const {
    // An unconfirmed write followed by a confirmed one to the same register does not count.
    for (const JournalEntry* entry : LastWrites(entries_)) {
        if (!entry->confirmed) {
            return true;
        }
    }
    return false;
}

std::string WriteJournal::ExportLoadReg(const std::string& heading, bool unconfirmedAsKeys) const {
    const std::vector<const JournalEntry*> last = LastWrites(entries_);

    // A comment line holding '=' would be read as a key.
    std::string title = heading;
    std::replace(title.begin(), title.end(), '=', ' ');
    std::string text = "; " + title + ", exported " + LocalStamp(clock_()) + "\n";
    text += "; " + std::to_string(entries_.size()) + " writes, " + std::to_string(last.size()) +
            " registers, each with its last value\n";
    text += "[LoadReg]\n";
    for (const JournalEntry* entry : last) {
        text += "; " + LocalStamp(entry->time) + " " + WriteOriginText(entry->origin) + "\n";
        if (!entry->confirmed) {
            text += std::string(kNotConfirmed) + "\n";
        }
        // Address 0x1A with value 5 becomes 1A=05, or the same text behind a semicolon when it is
        // unconfirmed and unconfirmedAsKeys is false.
        text +=
            FormatText("%s%X=%02X\n", entry->confirmed || unconfirmedAsKeys ? "" : "; ",
                       static_cast<unsigned>(entry->address), static_cast<unsigned>(entry->value));
    }
    return text;
}
