#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chip/chip_device.h"
#include "scan/chart_markers.h"

// A log read back for review: the scan page's CSV log (button status, SNR, raw count and
// baseline per port, of which the SNR and the button status are kept) or the chart's history
// CSV of "Save chart..." (SNR per port). Every
// sample holds a value slot for each of the kMaxPorts ports, CHART_NO_VALUE where the line
// carried none, and its time in milliseconds after the first sample.
//
// The reading is tolerant: a line that does not fit the header above it (cut short, fields
// missing, a foreign line or header) is skipped and remembered with its reason, and the rest is
// read. A scan log's lines carry whole seconds only: the lines of one second are spread evenly
// over it, the first second's towards its end, at most one log period apart (the period the
// file's full seconds show). In a scan log each header after the first sample begins a new run
// there, marked as a Start, as is the first sample; a chart history has no markers.
enum class ReviewLogKind {
    ScanLog,       // "  Time , ,  Btn Status , ..."
    ChartHistory,  // "sample,seconds,port 0,..."
};

enum class ReviewLogStatus {
    Ok,
    Unreadable,  // missing, unreadable or no regular file
    NotText,     // binary bytes: no log at all
    NotALog,     // no line is the header of either kind
    NoSamples,   // a header, but no line with a value of a port under it
};

// "Cannot be read", "Not a log: binary data", "Not a log: no scan log or chart history header",
// "No samples under the header".
const char* ReviewLogStatusText(ReviewLogStatus status);

// What a refused file is told with: "PATH: Not a log: binary data", the reason in brackets
// after it when there is one.
std::string ReviewLogRefusal(const std::string& path, ReviewLogStatus status,
                             const std::string& reason);

struct SkippedLine {
    int line;         // 1-based
    std::string why;  // "cut short", "2 fields missing", "not a log line", ...
};

class ReviewLog {
public:
    static constexpr int kWidth = kMaxPorts;
    // A button status the line did not carry.
    static constexpr uint8_t kNoButton = 2;

    ReviewLogKind kind() const { return kind_; }
    int Count() const { return static_cast<int>(timeMs_.size()); }
    int64_t TimeMs(int k) const { return timeMs_[static_cast<std::size_t>(k)]; }
    // kWidth values per sample.
    const int32_t* Signal(int k) const { return &signal_[Offset(k)]; }
    // The button status of a scan log (1 on, 0 off, kNoButton); a chart history has none.
    bool HasButtonStatus() const { return kind_ == ReviewLogKind::ScanLog; }
    const uint8_t* Button(int k) const { return &button_[Offset(k)]; }
    // The ports with a value in any sample, ascending.
    const std::vector<int>& ports() const { return ports_; }
    const ChartMarkers& markers() const { return markers_; }
    const std::vector<SkippedLine>& skipped() const { return skipped_; }
    // The lines of the file, the skipped ones and the headers among them.
    int lines() const { return lines_; }

    // Reads a file's text; on a status other than Ok the log is empty.
    ReviewLogStatus Read(std::string_view text);
    // Reads the file at path; reason gets the detail of a failure.
    ReviewLogStatus Load(const std::string& path, std::string* reason = nullptr);

private:
    friend class ReviewLogReader;
    std::size_t Offset(int k) const { return static_cast<std::size_t>(k) * kWidth; }
    void Clear();

    ReviewLogKind kind_ = ReviewLogKind::ScanLog;
    std::vector<int64_t> timeMs_;
    std::vector<int32_t> signal_;
    std::vector<uint8_t> button_;
    std::vector<int> ports_;
    ChartMarkers markers_;
    std::vector<SkippedLine> skipped_;
    int lines_ = 0;
};

// One line on what was skipped: "Skipped 2 of 1204 lines: line 3 not a log line; line 1204 cut
// short"; the first three, then "; and 5 more". Empty when nothing was skipped.
std::string SkippedLinesNote(const ReviewLog& log);
