#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Which action of a chip window wrote a register.
enum class WriteOrigin {
    User,      // a cell typed on a register page
    DumpFile,  // "Load all reg..."
    IniFile,   // "Load reg from ini ..."
    Startup,   // the [LoadReg0]/[LoadReg1] loading when the window opened
};

// One register write as the chip window asked for it: the pair rule's write-back of a high byte
// with its current value changes nothing and is not a record of its own.
struct JournalEntry {
    std::chrono::system_clock::time_point time;
    uint16_t address;
    uint8_t value;
    WriteOrigin origin;
    // false: the write was sent, but the adapter failed before its reply, so the chip may or
    // may not hold the value.
    bool confirmed = true;
};

// Every register write of one chip window that the chip took, in order, and those it may have
// taken (not confirmed). Exported as a [LoadReg] section that "Load reg from ini ..." replays.
class WriteJournal {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit WriteJournal(Clock clock = std::chrono::system_clock::now);

    void Record(uint16_t address, uint8_t value, WriteOrigin origin, bool confirmed = true);
    // count consecutive registers from first, one record each.
    void RecordBlock(int first, const uint8_t* values, int count, WriteOrigin origin,
                     bool confirmed = true);

    const std::vector<JournalEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    // The text of an INI file with one [LoadReg] section: each register written once, with the
    // last value it was given, in the order of those last writes, a comment line before each
    // with that write's local time and origin. Only the last value: a key that stands twice
    // reads its first value both times, so a replay would end on a stale one. heading goes into
    // the first comment line. A last write not confirmed has the comment kNotConfirmed after
    // its time, and its key line as a key (unconfirmedAsKeys) or commented out.
    std::string ExportLoadReg(const std::string& heading, bool unconfirmedAsKeys = true) const;
    // Some register's last write was not confirmed.
    bool HasUnconfirmed() const;

private:
    Clock clock_;
    std::vector<JournalEntry> entries_;
};

// The comment of a write not confirmed, in the journal's export.
inline constexpr const char* kNotConfirmed = "; not confirmed: the adapter failed before its reply";

// "by user", "from a dump file", "from an INI file", "at start-up".
const char* WriteOriginText(WriteOrigin origin);
