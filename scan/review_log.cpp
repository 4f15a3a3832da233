/*
 * Turns the text of a CSV log into rows of port values with their times, and words what was
 * refused or skipped. Load fetches the file and hands its text to Read, which empties the log and
 * lets a ReviewLogReader fill it line by line. The reader needs a header first, then holds the
 * data lines against it and stores a sample once its line has been checked to the end. Relative
 * times, run markers and the list of ports in use come last, as they need the complete data. A
 * refused text leaves the skipped lines and the line count behind, but no samples.
 */
#include "scan/review_log.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "files/regular_file_reader.h"
#include "link/format_text.h"
#include "scan/chart_history.h"

namespace {

// A day of scanning 21 ports at 50 Hz is about 1.3 GB; a log is read whole, so far longer ones
// are refused before reading rather than taking the memory.
constexpr int64_t kReviewLogLimit = int64_t{2} << 30;

// Lines quoted with their reason in SkippedLinesNote; the rest are given as a number.
constexpr int kSkippedShown = 3;
// Added to a stamp, as often as needed, when it is earlier than the one before it.
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

// Strips spaces and tabs alone, so a carriage return has to be removed before. The result is a
// view into the same characters and lives no longer than they do.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// A line with n commas gives n + 1 fields: "a,,b," becomes "a", "", "b" and "". Quotes have no
// special meaning. The fields are views into the line, so the text must outlive them.
void SplitFields(std::string_view line, std::vector<std::string_view>* fields) {
    fields->clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields->push_back(line.substr(start));
            return;
        }
        fields->push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

// The whole field must be one number that fits 32 bits: "12x" fails because the conversion stops
// at the x. It may have written the 12 by then, so the value counts only after a true result.
bool ParseInt(std::string_view text, int32_t* value) {
    text = Trim(text);
    // from_chars accepts a minus sign but no plus sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// Gives whole milliseconds, rounded to the nearest: "1.2346" becomes 1235. The value is written on
// success only.
bool ParseSeconds(std::string_view text, int64_t* ms) {
    text = Trim(text);
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, seconds);
    // Written as !(seconds >= 0) so that a NaN, which from_chars can read, fails like a negative
    // number. The upper bound also stops infinity and keeps the product far inside 64 bits.
    if (text.empty() || ec != std::errc() || ptr != end || !(seconds >= 0) || seconds > 1e9) {
        return false;
    }
    *ms = static_cast<int64_t>(seconds * 1000.0 + 0.5);
    return true;
}

// "HH:MM:SS" as milliseconds of the day.
bool ParseClock(std::string_view text, int64_t* ms) {
    text = Trim(text);
    // The positions are fixed, so hours need their leading zero: "9:05:07" has seven characters
    // and is refused.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') {
        return false;
    }
    int parts[3];
    // The tens digits stand at 0, 3 and 6, each with its units digit right after it.
    for (int i = 0; i < 3; ++i) {
        const char high = text[static_cast<std::size_t>(i * 3)];
        const char low = text[static_cast<std::size_t>(i * 3 + 1)];
        if (high < '0' || high > '9' || low < '0' || low > '9') {
            return false;
        }
        parts[i] = (high - '0') * 10 + (low - '0');
    }
    // The largest stamp, 23:59:59, gives 86399000, so a result is always below kDayMs. A leap
    // second of 60 is refused.
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return false;
    }
    *ms = ((parts[0] * 60LL + parts[1]) * 60 + parts[2]) * 1000;
    return true;
}

// "port %d" naming a port the chips have.
bool ParsePortTitle(std::string_view text, int* port) {
    text = Trim(text);
    if (text.substr(0, 5) != "port ") {
        return false;
    }
    int32_t value = 0;
    // The number becomes an index into the kWidth slots of a sample, so one outside them makes the
    // whole header unfit. Further spaces before the number are accepted, as ParseInt trims again.
    if (!ParseInt(text.substr(5), &value) || value < 0 || value >= ReviewLog::kWidth) {
        return false;
    }
    *port = value;
    return true;
}

bool Blank(std::string_view text) {
    return Trim(text).empty();
}

}  // namespace

// The texts are string literals, so the pointer stays valid. The return after the switch serves a
// value outside the enum.
const char* ReviewLogStatusText(ReviewLogStatus status) {
    switch (status) {
        case ReviewLogStatus::Ok:
            return "";
        case ReviewLogStatus::Unreadable:
            return "Cannot be read";
        case ReviewLogStatus::NotText:
            return "Not a log: binary data";
        case ReviewLogStatus::NotALog:
            return "Not a log: no scan log or chart history header";
        case ReviewLogStatus::NoSamples:
            return "No samples under the header";
    }
    return "";
}

// With a reason the text reads "a.csv: Not a log: no scan log or chart history header (none of its
// 12 lines is one)"; an empty reason leaves out the brackets.
std::string ReviewLogRefusal(const std::string& path, ReviewLogStatus status,
                             const std::string& reason) {
    std::string text = path + ": " + ReviewLogStatusText(status);
    if (!reason.empty()) {
        text += " (" + reason + ")";
    }
    return text;
}

// Reads the lines one by one against the header in force.
class ReviewLogReader {
public:
    // Serves one reading: the header, stamps and run starts gather in the members, and nothing
    // sets them back for a second text.
    explicit ReviewLogReader(ReviewLog& log) : log_(log) {}

    ReviewLogStatus Read(std::string_view text);

private:
    // A header of the kind given (or of either kind before the first): its ports into ports_.
    bool ReadHeader(const std::vector<std::string_view>& fields, bool any);
    // Both header readers replace ports_ only after the whole line has fitted, so a failed try
    // leaves the header in force as it was.
    bool ReadScanHeader(const std::vector<std::string_view>& fields);
    bool ReadHistoryHeader(const std::vector<std::string_view>& fields);
    // A data line under the present header; empty when it was taken, else why not.
    std::string ReadData(const std::vector<std::string_view>& fields);
    // Both data readers add exactly one sample when they return an empty string, and none when
    // they return a reason.
    std::string ReadScanData(const std::vector<std::string_view>& fields);
    std::string ReadHistoryData(const std::vector<std::string_view>& fields);
    std::string FieldCountProblem(std::size_t have, std::size_t want) const;
    void Skip(int line, std::string why) { log_.skipped_.push_back({line, std::move(why)}); }
    void NewSample();
    void SpreadClockTimes();

    ReviewLog& log_;
    // Stays true once the first header is found; a later header replaces ports_ and keeps the
    // kind.
    bool haveHeader_ = false;
    std::vector<int> ports_;        // the present header's ports
    std::vector<int64_t> clockMs_;  // a scan log's time stamps, days counted on
    // The sample count at each header after the first sample. It can hold the same number twice,
    // or one equal to the final count; Read sorts these out when it sets the markers.
    std::vector<int> runStarts_;
    bool lastLine_ = false;  // the line has no line end after it
};

ReviewLogStatus ReviewLogReader::Read(std::string_view text) {
    // A zero byte within the first 65536 bytes settles that this is no text, without searching a
    // huge file to its end. One further on makes the data line it stands in fail its checks.
    const std::size_t probe = std::min<std::size_t>(text.size(), 65536);
    if (std::memchr(text.data(), '\0', probe) != nullptr) {
        return ReviewLogStatus::NotText;
    }
    std::vector<std::string_view> fields;
    // A scan line of n ports has 12 + 4n fields, so one of kWidth ports fits without growing the
    // vector. It is reused from line to line.
    fields.reserve(16 + 4 * ReviewLog::kWidth);
    std::size_t at = 0;
    int line = 0;
    bool sawHeader = false;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        lastLine_ = end == std::string_view::npos;
        if (lastLine_) {
            end = text.size();
        }
        std::string_view content = text.substr(at, end - at);
        // For the last line without a line end this goes past the text and ends the loop. A text
        // that ends with a line end gives no extra empty line: "a\nb\n" has two.
        at = end + 1;
        // Counted before blank lines are passed over, so the numbers match those an editor shows.
        ++line;
        // Files with CR LF line ends leave the carriage return here, where it would spoil the last
        // field.
        if (!content.empty() && content.back() == '\r') {
            content.remove_suffix(1);
        }
        if (Blank(content)) {
            continue;
        }
        SplitFields(content, &fields);
        // Every line is written whole with its line end: one without was cut, whatever its
        // fields (a cut inside the last number leaves a number).
        if (haveHeader_ && lastLine_) {
            Skip(line, "cut short");
            continue;
        }
        // Data is tried before a header because nearly every line is data. The two can't be
        // confused: a header starts with "Time" or "sample", which is neither a clock time nor a
        // number.
        if (haveHeader_) {
            const std::string why = ReadData(fields);
            if (why.empty()) {
                continue;
            }
            // Asks for a header of the kind already chosen, so a chart history header inside a
            // scan log is skipped. The reason reported is then the one ReadData gave.
            if (ReadHeader(fields, false)) {
                // A header before the first sample adds nothing, as sample 0 gets its marker in
                // any case.
                if (log_.Count() > 0) {
                    runStarts_.push_back(log_.Count());
                }
                continue;
            }
            Skip(line, why);
            continue;
        }
        if (ReadHeader(fields, true)) {
            haveHeader_ = true;
            sawHeader = true;
            continue;
        }
        Skip(line, "not a log line");
    }
    // Set ahead of the early returns, since the refusal text also states the number of lines.
    log_.lines_ = line;
    if (!sawHeader) {
        return ReviewLogStatus::NotALog;
    }
    if (log_.Count() == 0) {
        return ReviewLogStatus::NoSamples;
    }
    // Has to come before the first time is subtracted: it writes times of day, made from clockMs_,
    // over timeMs_.
    if (log_.kind_ == ReviewLogKind::ScanLog) {
        SpreadClockTimes();
    }
    // A copy, because the loop sets the front element itself to 0. With 14:25:01.980 as the first
    // sample, one at 14:25:02.000 ends up at 20.
    const int64_t first = log_.timeMs_.front();
    for (int64_t& t : log_.timeMs_) {
        t -= first;
    }
    if (log_.kind_ == ReviewLogKind::ScanLog) {
        log_.markers_.Add(0, MARKER_START);
        // A run without a sample of its own (a header the file ends with, or one straight
        // after another) marks nothing.
        int marked = 0;
        for (int start : runStarts_) {
            // With 900 samples and run starts 500, 500 and 900, just 500 is marked: the second 500
            // is not above the last mark, and 900 has no sample.
            if (start > marked && start < log_.Count()) {
                log_.markers_.Add(start, MARKER_START);
                marked = start;
            }
        }
    }
    bool present[ReviewLog::kWidth] = {};
    const std::size_t values = log_.signal_.size();
    for (std::size_t i = 0; i < values; ++i) {
        // The slots lie sample after sample, so the remainder is the port: slot kWidth + 3 is port
        // 3 of sample 1.
        if (log_.signal_[i] != CHART_NO_VALUE) {
            present[i % ReviewLog::kWidth] = true;
        }
    }
    for (int port = 0; port < ReviewLog::kWidth; ++port) {
        if (present[port]) {
            log_.ports_.push_back(port);
        }
    }
    // Lines without a value of any port (no row ticked) leave nothing to review.
    return log_.ports_.empty() ? ReviewLogStatus::NoSamples : ReviewLogStatus::Ok;
}

// For the first header both kinds are tried, and the one that fits sets kind_, which from then on
// decides how data lines are read.
bool ReviewLogReader::ReadHeader(const std::vector<std::string_view>& fields, bool any) {
    if ((any || log_.kind_ == ReviewLogKind::ScanLog) && ReadScanHeader(fields)) {
        log_.kind_ = ReviewLogKind::ScanLog;
        return true;
    }
    if ((any || log_.kind_ == ReviewLogKind::ChartHistory) && ReadHistoryHeader(fields)) {
        log_.kind_ = ReviewLogKind::ChartHistory;
        return true;
    }
    return false;
}

// Four groups of the same ports, each after a blank field and its title:
// "  Time , ,  Btn Status , P ,   SNR  , P ,   Real Raw Counts  , P ,   BaseLine  , P ,,".
bool ReviewLogReader::ReadScanHeader(const std::vector<std::string_view>& fields) {
    static const char* const kTitles[4] = {"Btn Status", "SNR", "Real Raw Counts", "BaseLine"};
    // The size is tested first because the subtraction is unsigned and would wrap below 12. The 12
    // are the time, a blank and a title for each of four groups, and three blanks at the end; each
    // port adds four.
    if (fields.size() < 12 || (fields.size() - 12) % 4 != 0 || Trim(fields[0]) != "Time") {
        return false;
    }
    const std::size_t n = (fields.size() - 12) / 4;
    std::vector<int> ports(n);
    for (std::size_t g = 0; g < 4; ++g) {
        // With two ports a line has 20 fields: titles at 2, 6, 10 and 14, ports in the two fields
        // after each, and blanks at 17 to 19.
        const std::size_t title = 2 + g * (n + 2);
        if (!Blank(fields[title - 1]) || Trim(fields[title]) != kTitles[g]) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            int port = 0;
            // The first group sets the ports and the others must repeat them in the same order,
            // since ReadScanData takes value i of every group for the same port.
            if (!ParsePortTitle(fields[title + 1 + i], &port) || (g > 0 && port != ports[i])) {
                return false;
            }
            ports[i] = port;
        }
    }
    for (std::size_t i = fields.size() - 3; i < fields.size(); ++i) {
        if (!Blank(fields[i])) {
            return false;
        }
    }
    ports_ = std::move(ports);
    return true;
}

bool ReviewLogReader::ReadHistoryHeader(const std::vector<std::string_view>& fields) {
    // The size test comes first, as the two names after it read fields 0 and 1.
    if (fields.size() < 2 || Trim(fields[0]) != "sample" || Trim(fields[1]) != "seconds") {
        return false;
    }
    std::vector<int> ports(fields.size() - 2);
    for (std::size_t i = 2; i < fields.size(); ++i) {
        if (!ParsePortTitle(fields[i], &ports[i - 2])) {
            return false;
        }
    }
    ports_ = std::move(ports);
    return true;
}

std::string ReviewLogReader::ReadData(const std::vector<std::string_view>& fields) {
    return log_.kind_ == ReviewLogKind::ScanLog ? ReadScanData(fields) : ReadHistoryData(fields);
}

// Call it with two different numbers only. The larger is found first because the difference of the
// unsigned sizes would wrap the other way round.
std::string ReviewLogReader::FieldCountProblem(std::size_t have, std::size_t want) const {
    if (have < want) {
        if (lastLine_) {
            return "cut short";
        }
        return want - have == 1 ? std::string("1 field missing")
                                : FormatText("%d fields missing", static_cast<int>(want - have));
    }
    return have - want == 1 ? std::string("1 field too many")
                            : FormatText("%d fields too many", static_cast<int>(have - want));
}

// Adds a row of empty slots, so ports the present header doesn't name keep "no value". Count()
// goes by timeMs_, so the caller must add one time for every call or rows and times drift apart.
void ReviewLogReader::NewSample() {
    log_.signal_.resize(log_.signal_.size() + ReviewLog::kWidth, CHART_NO_VALUE);
    if (log_.kind_ == ReviewLogKind::ScanLog) {
        log_.button_.resize(log_.button_.size() + ReviewLog::kWidth, ReviewLog::kNoButton);
    }
}

// "14:25:01, ,, B ,, , S ,, , R ,, , L ,,," with B, S, R, L the groups' values.
std::string ReviewLogReader::ReadScanData(const std::vector<std::string_view>& fields) {
    int64_t clock = 0;
    if (!ParseClock(fields[0], &clock)) {
        return lastLine_ && fields.size() == 1 ? "cut short" : "not a log line";
    }
    const std::size_t n = ports_.size();
    // The same sum as in ReadScanHeader, with the ports of the header in force.
    const std::size_t want = 12 + 4 * n;
    if (fields.size() != want) {
        return FieldCountProblem(fields.size(), want);
    }
    // Checked whole before the sample is made, so a bad line leaves nothing behind.
    int32_t values[4][ReviewLog::kWidth];
    for (std::size_t g = 0; g < 4; ++g) {
        const std::size_t first = 3 + g * (n + 2);
        // Messages count fields from 1 while the indexes start at 0. For the SNR group of two
        // ports, first is 7: the blank at index 5 is reported as field 6, the title's place at
        // index 6 as field 7.
        if (!Blank(fields[first - 2]) || !Blank(fields[first - 1])) {
            return FormatText("bad value in field %d",
                              static_cast<int>(Blank(fields[first - 2]) ? first : first - 1));
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view field = fields[first + i];
            bool ok = true;
            if (g == 0) {
                const std::string_view word = Trim(field);
                // The words must match in case. Any other word stores 0 as well, but ok is false
                // then and the line is dropped.
                ok = word == "On" || word == "Off";
                values[g][i] = word == "On" ? 1 : 0;
            } else {
                // Raw counts and baselines are parsed just to test the line; the sample takes over
                // groups 0 and 1.
                ok = ParseInt(field, &values[g][i]);
            }
            if (!ok) {
                return lastLine_ && first + i + 1 == fields.size()
                           ? std::string("cut short")
                           : FormatText("bad value in field %d", static_cast<int>(first + i + 1));
            }
        }
    }
    for (std::size_t i = fields.size() - 3; i < fields.size(); ++i) {
        if (!Blank(fields[i])) {
            return FormatText("bad value in field %d", static_cast<int>(i + 1));
        }
    }
    const int k = log_.Count();
    NewSample();
    // Taken after NewSample, because growing the vectors can move their storage.
    int32_t* signal = &log_.signal_[log_.Offset(k)];
    uint8_t* button = &log_.button_[log_.Offset(k)];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t port = static_cast<std::size_t>(ports_[i]);
        button[port] = static_cast<uint8_t>(values[0][i]);
        signal[port] = values[1][i];
    }
    // Stamps run on past midnight.
    if (!clockMs_.empty()) {
        // A stamp earlier than the last one is taken to be of a following day: 00:00:02 after
        // 23:59:58 becomes 86402000. It is a loop because the last stamp may already lie several
        // days on. So clockMs_ never decreases, which SpreadClockTimes relies on.
        while (clock < clockMs_.back()) {
            clock += kDayMs;
        }
    }
    clockMs_.push_back(clock);
    // Holds the place for now, so that Count() rises; SpreadClockTimes replaces it by a finer
    // time.
    log_.timeMs_.push_back(clock);
    return std::string();
}

// "k,seconds,v,v,..." with a value empty where the port had none.
std::string ReviewLogReader::ReadHistoryData(const std::vector<std::string_view>& fields) {
    int32_t index = 0;
    // The running number only shows that this is a data line. It is neither stored nor compared
    // with the count.
    if (!ParseInt(fields[0], &index)) {
        return lastLine_ && fields.size() == 1 ? "cut short" : "not a log line";
    }
    const std::size_t want = 2 + ports_.size();
    if (fields.size() != want) {
        return FieldCountProblem(fields.size(), want);
    }
    int64_t timeMs = 0;
    if (!ParseSeconds(fields[1], &timeMs)) {
        return "bad value in field 2";
    }
    int32_t values[ReviewLog::kWidth];
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        const std::string_view field = fields[2 + i];
        values[i] = CHART_NO_VALUE;
        // A blank field means no value and is fine. A written number equal to CHART_NO_VALUE is
        // refused, as it could not be told from a blank afterwards.
        if (!Blank(field) && (!ParseInt(field, &values[i]) || values[i] == CHART_NO_VALUE)) {
            return lastLine_ && i + 3 == fields.size()
                       ? std::string("cut short")
                       : FormatText("bad value in field %d", static_cast<int>(i + 3));
        }
    }
    const int k = log_.Count();
    NewSample();
    int32_t* signal = &log_.signal_[log_.Offset(k)];
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        signal[ports_[i]] = values[i];
    }
    // Taken as the file gives it; the times of a chart history are not spread.
    log_.timeMs_.push_back(timeMs);
    return std::string();
}

// Groups of 10, 50 and 20 lines give a period of 1000 / 50 = 20 ms. The first group then lies at
// 800 to 980 ms of its second, the middle one at 0 to 980, and the last at 0 to 380.
void ReviewLogReader::SpreadClockTimes() {
    // Groups of lines with one stamp; the period is what the fullest group shows, the first
    // and last group of a log being only parts of their seconds.
    struct Group {
        std::size_t first;
        std::size_t count;
    };
    std::vector<Group> groups;
    for (std::size_t k = 0; k < clockMs_.size(); ++k) {
        // Equal stamps are neighbours, as the stamps never go down, so comparing with the newest
        // group is enough.
        if (groups.empty() || clockMs_[k] != clockMs_[groups.back().first]) {
            groups.push_back({k, 0});
        }
        ++groups.back().count;
    }
    std::size_t fullest = 1;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // With one or two groups there is none in between, so those at the edges have to count.
        if (groups.size() <= 2 || (g > 0 && g + 1 < groups.size())) {
            fullest = std::max(fullest, groups[g].count);
        }
    }
    const double period = 1000.0 / static_cast<double>(fullest);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        // An edge group can be fuller than those between: 60 lines against a period of 20 ms would
        // need 1200 ms, so they go 16.7 ms apart and stay within their second.
        const double step = std::min(period, 1000.0 / static_cast<double>(group.count));
        // A log of one second only starts at its stamp instead.
        const bool towardsEnd = g == 0 && groups.size() > 1;
        for (std::size_t j = 0; j < group.count; ++j) {
            const double offset = towardsEnd ? 1000.0 - static_cast<double>(group.count - j) * step
                                             : static_cast<double>(j) * step;
            log_.timeMs_[group.first + j] =
                clockMs_[group.first] + static_cast<int64_t>(offset + 0.5);
        }
    }
}

// Leaves kind_ alone; Read sets it before each reading.
void ReviewLog::Clear() {
    timeMs_.clear();
    signal_.clear();
    button_.clear();
    ports_.clear();
    markers_.Clear();
    skipped_.clear();
    lines_ = 0;
}

// The fields are views into the text, but the log keeps numbers and strings of its own, so the
// text may go once this returns.
ReviewLogStatus ReviewLog::Read(std::string_view text) {
    Clear();
    kind_ = ReviewLogKind::ScanLog;
    ReviewLogReader reader(*this);
    const ReviewLogStatus status = reader.Read(text);
    if (status != ReviewLogStatus::Ok) {
        // Taken out before Clear, which would empty them, and put back after it, so a refused log
        // can still say which lines did not fit.
        const std::vector<SkippedLine> skipped = std::move(skipped_);
        const int lines = lines_;
        Clear();
        skipped_ = skipped;
        lines_ = lines;
    }
    return status;
}

// The reason may be null. It is written when the file can't be read and when no header was found;
// for the other results it keeps what it held.
ReviewLogStatus ReviewLog::Load(const std::string& path, std::string* reason) {
    std::string text;
    std::string why;
    if (!ReadRegularFile(path, &text, kReviewLogLimit, &why)) {
        // Drops the samples of an earlier load, so a failure doesn't leave them looking like this
        // file's.
        Clear();
        if (reason != nullptr) {
            // The refusal names the file itself: the system's words alone.
            const std::string prefix = path + ": ";
            *reason = why.rfind(prefix, 0) == 0 ? why.substr(prefix.size()) : why;
        }
        return ReviewLogStatus::Unreadable;
    }
    const ReviewLogStatus status = Read(text);
    if (status == ReviewLogStatus::NotALog && reason != nullptr) {
        *reason = FormatText("none of its %d lines is one", lines_);
    }
    return status;
}

// Also works on a refused log, as Read keeps the skipped lines and the line count.
std::string SkippedLinesNote(const ReviewLog& log) {
    const std::vector<SkippedLine>& skipped = log.skipped();
    if (skipped.empty()) {
        return std::string();
    }
    std::string note =
        FormatText("Skipped %d of %d lines: ", static_cast<int>(skipped.size()), log.lines());
    const std::size_t shown = std::min<std::size_t>(skipped.size(), kSkippedShown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            note += "; ";
        }
        note += FormatText("line %d %s", skipped[i].line, skipped[i].why.c_str());
    }
    // Five skipped lines are shown as three with their reasons, then "; and 2 more".
    if (skipped.size() > shown) {
        note += FormatText("; and %d more", static_cast<int>(skipped.size() - shown));
    }
    return note;
}
