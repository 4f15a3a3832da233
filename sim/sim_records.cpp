/*
 * Gathers counters and texts while the bench runs and hands them out on request. Without a trace
 * file, byte lines are kept raw in pendingLines_ and pendingBytes_, and become text in trace_ when
 * traceText() or the next traceLine() needs them. pendingTextSize_ holds the length that text will
 * have, so the cap works as if it were already written. Trace and bus log lose their older half at
 * the cap, while the violation lists stop storing texts and go on counting.
 */
#include "sim/sim_records.h"

#include <cstring>

SimRecords::~SimRecords() {
    if (traceFile_) {
        std::fclose(traceFile_);
    }
}

void SimRecords::clear() {
    // Entries stay in the list with a zero count, so their names and remembered addresses still
    // match on later calls.
    for (auto& entry : calls_) {
        entry.count = 0;
    }
    bytesWritten_ = bytesRead_ = 0;
    busTimeUs_ = lastWriteBusTimeUs_ = replyWaitUs_ = writeCpuUs_ = 0;
    trace_.clear();
    pendingLines_.clear();
    pendingBytes_.clear();
    pendingTextSize_ = 0;
    busLog_.clear();
    violations_.clear();
    violationCount_ = 0;
    timingViolations_.clear();
    timingViolationCount_ = 0;
}

void SimRecords::timingViolation(std::string text) {
    ++timingViolationCount_;
    // Past the cap only the count grows: after 1200 violations, index 1000 and above give nullptr.
    if (timingViolations_.size() < ViolationCap) {
        timingViolations_.push_back(std::move(text));
    }
}

const char* SimRecords::timingViolationText(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= timingViolations_.size()) {
        return nullptr;
    }
    return timingViolations_[static_cast<std::size_t>(index)].c_str();
}

void SimRecords::setTraceFile(const std::string& path) {
    if (traceFile_) {
        std::fclose(traceFile_);
        traceFile_ = nullptr;
    }
    if (!path.empty()) {
        // If the file can't be opened, traceFile_ is null and the trace goes on in memory only.
        traceFile_ = std::fopen(path.c_str(), "a");
    }
}

void SimRecords::countCall(const char* entryPoint) {
    for (auto& entry : calls_) {
        // Comparing addresses avoids a string compare. The same name at another address misses
        // here, is found by text below, and has its address remembered for next time.
        if (entry.lastSeen == entryPoint) {
            ++entry.count;
            return;
        }
    }
    for (auto& entry : calls_) {
        if (entry.name == entryPoint) {
            entry.lastSeen = entryPoint;
            ++entry.count;
            return;
        }
    }
    calls_.push_back({entryPoint, entryPoint, 1});
}

long SimRecords::calls(const char* entryPoint) const {
    for (const auto& entry : calls_) {
        if (entry.name == entryPoint) {
            return entry.count;
        }
    }
    return 0;
}

void SimRecords::addWriteBusTime(double us) {
    busTimeUs_ += us;
    lastWriteBusTimeUs_ = us;
}

void SimRecords::traceLine(const std::string& line) {
    if (traceFile_) {
        std::fputs(line.c_str(), traceFile_);
        std::fputc('\n', traceFile_);
        std::fflush(traceFile_);
    }
    // Earlier byte lines go into trace_ first, or this line would stand ahead of calls made before
    // it.
    formatPendingBytes();
    appendTraceLine(line);
}

void SimRecords::appendTraceLine(const std::string& line) {
    trace_ += line;
    trace_ += '\n';
    if (trace_.size() > TextCap) {
        trimTraceFront();
    }
}

// Drops the older half of the trace, up to the end of the line the middle falls in, so that
// the text kept starts with a whole line; the pending lines count as written out.
void SimRecords::trimTraceFront() {
    // With 10 characters in trace_ and two pending lines of 13, the total is 36 and the cut 18.
    // That lies past trace_, which is cleared, leaving 8 to cut; this falls inside the first
    // pending line, so that line goes whole and the second stays.
    std::size_t cut = (trace_.size() + pendingTextSize_) / 2;
    if (cut < trace_.size()) {
        trace_.erase(0, trace_.find('\n', cut) + 1);  // the text ends with a line end
        return;
    }
    cut -= trace_.size();
    trace_.clear();
    std::size_t dropped = 0;
    std::size_t bytes = 0;
    for (const PendingLine& line : pendingLines_) {
        const std::size_t size = 3 + 2 * line.count;
        ++dropped;
        bytes += line.count;
        pendingTextSize_ -= size;
        if (cut < size) {
            break;
        }
        cut -= size;
    }
    pendingLines_.erase(pendingLines_.begin(),
                        pendingLines_.begin() + static_cast<std::ptrdiff_t>(dropped));
    pendingBytes_.erase(pendingBytes_.begin(),
                        pendingBytes_.begin() + static_cast<std::ptrdiff_t>(bytes));
    // Offsets count from the start of pendingBytes_, which has just lost its first bytes.
    for (PendingLine& line : pendingLines_) {
        line.offset -= bytes;
    }
}

namespace {

std::string ByteLine(char kind, const std::uint8_t* data, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string line;
    line.reserve(2 + 2 * n);
    line += kind;
    line += ' ';
    for (std::size_t i = 0; i < n; ++i) {
        line += digits[data[i] >> 4];
        line += digits[data[i] & 15];
    }
    return line;
}

}  // namespace

void SimRecords::traceBytes(char kind, const std::uint8_t* data, std::size_t n) {
    if (traceFile_) {
        traceLine(ByteLine(kind, data, n));
        return;
    }
    pendingLines_.push_back({kind, pendingBytes_.size(), n});
    pendingBytes_.insert(pendingBytes_.end(), data, data + n);
    // Kind, space and line end take 3 characters and each byte takes 2 digits, so 4 bytes count as
    // 11.
    pendingTextSize_ += 3 + 2 * n;
    // Past the cap the older half goes, as it would from the text.
    if (trace_.size() + pendingTextSize_ > TextCap) {
        trimTraceFront();
    }
}

void SimRecords::formatPendingBytes() {
    std::vector<PendingLine> lines;
    std::vector<std::uint8_t> bytes;
    // Taking the lists out first matters because appendTraceLine() may trim, which edits the
    // pending members and counts their size. The loop then walks its own copy, and no line is
    // counted twice.
    lines.swap(pendingLines_);
    bytes.swap(pendingBytes_);
    pendingTextSize_ = 0;
    for (const PendingLine& line : lines) {
        appendTraceLine(ByteLine(line.kind, bytes.data() + line.offset, line.count));
    }
}

const std::string& SimRecords::traceText() {
    formatPendingBytes();
    return trace_;
}

void SimRecords::busEvent(const char* text) {
    if (!busLog_.empty()) {
        busLog_ += ' ';
    }
    busLog_ += text;
    if (busLog_.size() > TextCap) {
        trimFront(busLog_);
    }
}

void SimRecords::busByte(std::uint8_t b, bool read, bool acked) {
    static const char digits[] = "0123456789ABCDEF";
    // Room for the longest form and its terminator: a read of 0x3A without an acknowledge gives
    // "r3A~".
    char text[5];
    int i = 0;
    if (read) {
        text[i++] = 'r';
    }
    text[i++] = digits[b >> 4];
    text[i++] = digits[b & 15];
    if (!acked) {
        text[i++] = '~';
    }
    text[i] = '\0';
    busEvent(text);
}

void SimRecords::violation(std::string text) {
    ++violationCount_;
    if (violations_.size() < ViolationCap) {
        violations_.push_back(std::move(text));
    }
}

// The pointer leads into the stored string, so it may not outlive the next stored violation or
// clear().
const char* SimRecords::violationText(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= violations_.size()) {
        return nullptr;
    }
    return violations_[static_cast<std::size_t>(index)].c_str();
}

// Drops the older half, cut at an item boundary so the rest still parses.
void SimRecords::trimFront(std::string& text) {
    std::size_t cut = text.size() / 2;
    while (cut < text.size() && text[cut] != '\n' && text[cut] != ' ') {
        ++cut;
    }
    // The separator goes too, so the text starts with an item; if none follows the middle,
    // everything is erased.
    text.erase(0, cut < text.size() ? cut + 1 : cut);
}
