#pragma once

#include <string>
#include <utility>
#include <vector>

// What a marker on the chart stands for.
enum ChartMarkerKind : int {
    MARKER_START = 0,
    MARKER_REBASELINE = 1,
    MARKER_REGISTER_WRITE = 2,
};

// An event between two samples: `sample` is the index of the first sample taken after it.
struct ChartMarker {
    int sample;
    ChartMarkerKind kind;
};

// The chart's markers in the order of their samples. They keep to the history: dropping the
// oldest samples drops the markers of those samples and moves the rest with the data.
class ChartMarkers {
public:
    // Markers come in time order, so the list stays sorted by sample.
    void Add(int sample, ChartMarkerKind kind);
    // The oldest k samples are gone: their markers go, the others' indices move down by k.
    void RemoveFirst(int k);
    void Clear() { markers_.clear(); }

    const std::vector<ChartMarker>& all() const { return markers_; }
    // The markers of samples first .. first + count - 1: [begin, end) indices into all().
    std::pair<std::size_t, std::size_t> InRange(int first, int count) const;

private:
    std::vector<ChartMarker> markers_;
};

// "Start", "Re-baseline", "Register write".
const char* MarkerName(ChartMarkerKind kind);
// The log line of a marker: "Marker at sample 1234: Re-baseline", with the origin of a
// register write in brackets when there is one ("Register write (edit)").
std::string MarkerLogLine(const ChartMarker& marker, const std::string& origin = std::string());
